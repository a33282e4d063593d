// How the tool shows the door's records and the data check's findings:
// CP437 texts as UTF-8 in columns, scores and counts in the game's forms,
// the records' fields under their JSON keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin.h"
#include "base/run_time_error.h"
#include "base/six_byte_real.h"
#include "datafiles/data_check.h"
#include "datafiles/datafiles.h"
#include "datafiles/records.h"

namespace fm::admin {

std::string Utf8(std::string_view cp437);

// A whole number with its thousands grouped, a minus before a negative one.
std::string Count(std::int32_t value);

// CP437 text left-aligned in `width` columns, as UTF-8.
std::string Column(std::string_view cp437, std::size_t width);
std::string Right(const std::string& text, std::size_t width);

// A data file as the sysop finds it on disk.
std::string Name(const DataStore& store, DataFile file);

// "1 player", "3 players".
std::string PlayersText(std::int64_t count);

// A field of a record as the tool shows it: texts as UTF-8, scores as
// numbers, counts as integers.
inline Json FieldJson(const std::string& cp437) { return Utf8(cp437); }
inline Json FieldJson(SixByteReal value) { return JsonNumber(value.ToDouble()); }
inline Json FieldJson(bool value) { return value; }
inline Json FieldJson(std::int16_t value) { return value; }
inline Json FieldJson(std::int32_t value) { return value; }

// The record's fields that have a JSON key, in the record's order, after
// what `object` holds already.
template <class Record>
Json WithFields(Json object, const Record& record) {
  Record::Fields(record, [&](const FieldSpec& f, const auto& member) {
    if (!f.json.empty()) object[std::string(f.json)] = FieldJson(member);
  });
  return object;
}

// A single-record file that could not be read: too short, or the error of
// opening it.
[[noreturn]] void FailedRead(const DataStore& store, DataFile file);

// The stored settings record, which a command has just seen exist.
GameSettings StoredSettings(const DataStore& store);

std::string FindingText(const Finding& f);
Json FindingsJson(const std::vector<Finding>& findings);

}  // namespace fm::admin
