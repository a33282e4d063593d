/*
 * Separates door options from the remaining words in one pass over the arguments. Accepted values
 * go straight into the caller's DoorOptions, so a repeated option overrides the earlier one. A bad
 * option does not stop the scan, but `error` keeps only the first message.
 */
#include "door/options.h"

#include "base/ascii.h"

namespace fm {

namespace {

constexpr std::string_view kCharsetOption = "--charset=";
constexpr std::string_view kDirectoryOption = "--dir=";

}  // namespace

std::optional<Charset> CharsetFromName(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  if (upper == "AUTO") return Charset::Auto;
  if (upper == "CP437") return Charset::Cp437;
  if (upper == "UTF-8" || upper == "UTF8") return Charset::Utf8;
  return std::nullopt;
}

std::vector<std::string> TakeDoorOptions(const std::vector<std::string>& args, DoorOptions& options,
                                         std::string& error) {
  std::vector<std::string> rest;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // The first two words stay in `rest` even when they begin with "--", so their positions hold.
    if (i < 2 || word.rfind("--", 0) != 0) {
      rest.push_back(word);
      continue;
    }
    if (AsciiUpper(word.substr(0, kCharsetOption.size())) == AsciiUpper(kCharsetOption)) {
      // The prefix matched, so the word is long enough for substr; "--CHARSET=utf8" leaves "utf8",
      // which CharsetFromName compares in upper case.
      const std::string value = word.substr(kCharsetOption.size());
      if (std::optional<Charset> charset = CharsetFromName(value)) {
        options.charset = *charset;
        continue;
      }
      if (error.empty()) error = " ERROR: Invalid character set '" + value + "' (auto, cp437 or utf-8)!";
      continue;
    }
    if (AsciiUpper(word.substr(0, kDirectoryOption.size())) == AsciiUpper(kDirectoryOption)) {
      options.directory = word.substr(kDirectoryOption.size());
      if (options.directory.empty() && error.empty()) error = " ERROR: Option '--dir=' names no directory!";
      continue;
    }
    if (error.empty()) error = " ERROR: Unknown option '" + word + "'!";
  }
  return rest;
}

}  // namespace fm
