#include "admin/record_text.h"

#include "base/cp437.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "storage/file_maintenance.h"

namespace fm::admin {

std::string Utf8(std::string_view cp437) { return Cp437GlyphsToUtf8(cp437); }

std::string Count(std::int32_t value) {
  return value < 0 ? "-" + GroupThousands(IntegerText(-value)) : GroupThousands(IntegerText(value));
}

std::string Column(std::string_view cp437, std::size_t width) {
  std::string text(cp437);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return Utf8(text);
}
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Name(const DataStore& store, DataFile file) { return ShownPath(store, DataFilePath(store, file)); }

std::string PlayersText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " player" : " players"); }

[[noreturn]] void FailedRead(const DataStore& store, DataFile file) {
  std::vector<std::uint8_t> bytes;
  const int error = ReadWholeFile(DataFilePath(store, file), bytes);
  if (error != 0) FileRunTimeError(error, Name(store, file), true);
  RunTimeError(kReadPastEnd);
}

std::string FindingText(const Finding& f) {
  std::string text = f.file;
  if (f.record >= 0) text += ", record " + std::to_string(f.record);
  if (!f.field.empty()) text += ", " + f.field;
  return text + ": " + Utf8(f.problem);
}

namespace {

Json FindingJson(const Finding& f) {
  return Json{{"file", f.file},
              {"record", f.record >= 0 ? Json(f.record) : Json(nullptr)},
              {"field", f.field.empty() ? Json(nullptr) : Json(f.field)},
              {"problem", Utf8(f.problem)},
              {"mendable", f.mendable}};
}

}  // namespace

Json FindingsJson(const std::vector<Finding>& findings) {
  Json array = Json::array();
  for (const Finding& f : findings) array.push_back(FindingJson(f));
  return array;
}

GameSettings StoredSettings(const DataStore& store) {
  return NamingFile(Name(store, DataFile::Settings), [&] {
    GameSettings settings;
    if (!ReadGameSettings(store, 1, settings)) FailedRead(store, DataFile::Settings);
    return settings;
  });
}

}  // namespace fm::admin
