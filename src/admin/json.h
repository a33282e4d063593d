// Just enough JSON to write the tool's answers: strings escaped as the
// format demands, numbers, and objects and arrays built up in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fm::admin {

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view utf8);
// The shortest text that reads back as the same double.
std::string JsonNumber(double value);

class JsonObject {
 public:
  JsonObject& Raw(std::string_view key, std::string_view json);
  JsonObject& Text(std::string_view key, std::string_view utf8) { return Raw(key, JsonString(utf8)); }
  JsonObject& Number(std::string_view key, double value) { return Raw(key, JsonNumber(value)); }
  JsonObject& Integer(std::string_view key, std::int64_t value) { return Raw(key, std::to_string(value)); }
  JsonObject& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

class JsonArray {
 public:
  JsonArray& Add(std::string_view json);
  std::string str() const { return "[" + body_ + "]"; }

 private:
  std::string body_;
};

}  // namespace fm::admin
