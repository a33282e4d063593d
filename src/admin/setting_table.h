// The settings the tool shows and sets: each one's name, field, range and
// forms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin.h"
#include "datafiles/records.h"

namespace fm::admin {

struct Setting {
  std::string_view name;
  std::string_view field;   // the record's name of the field
  std::string_view values;  // for the refusal
  std::int64_t low, high;
  std::function<std::string(const GameSettings&)> show;
  std::function<void(GameSettings&, std::int64_t)> apply;
  // The value under --json: a number as a number, the bells as their word.
  std::function<Json(const GameSettings&)> json;
};

const std::vector<Setting>& SettingsTable();

}  // namespace fm::admin
