// flintmarlin-admin set: one setting changed.
#include <charconv>

#include "admin/commands.h"
#include "admin/record_text.h"
#include "admin/setting_table.h"
#include "base/ascii.h"
#include "base/run_time_error.h"
#include "datafiles/datafiles.h"

namespace fm::admin {
namespace {

// A whole number written in digits only, within [low, high]; grouped by
// commas as the tool writes numbers ("25,000") it is taken too.
bool ParseWhole(const std::string& written, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != ',') {
      text.push_back(written[i]);
      continue;
    }
    // Each comma closes a group: 1 to 3 digits before the first, 3 after each.
    const std::size_t next = written.find(',', i + 1);
    const std::size_t group = (next == std::string::npos ? written.size() : next) - i - 1;
    if (text.empty() || (text.size() > 3 && written.find(',') == i) || group != 3) return false;
  }
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

int SetCommand(const CommandContext& io) {
  const auto& args = io.args;
  if (args.size() != 2)
    return io.Refuse(std::string("set takes a setting and a value: set sysop-level|rolls-per-day|bells|jackpot VALUE") +
                     kNothingChanged);
  const Setting* setting = nullptr;
  for (const Setting& s : SettingsTable()) {
    if (s.name == args[0]) setting = &s;
  }
  if (setting == nullptr) {
    return io.Refuse("unknown setting \"" + args[0] +
                     "\"; the settings are sysop-level, rolls-per-day, bells and jackpot" + kNothingChanged);
  }
  std::int64_t value = 0;
  const std::string word = AsciiUpper(args[1]);  // on and off in any letter case
  const bool good = setting->name == "bells" ? (word == "ON" || word == "OFF")
                                             : ParseWhole(args[1], setting->low, setting->high, value);
  if (setting->name == "bells") value = word == "ON";
  if (!good) {
    return io.Refuse(std::string(setting->name) + " must be " + std::string(setting->values) + ", not \"" + args[1] +
                     "\"" + kNothingChanged);
  }
  std::string before;
  Json beforeJson;
  ForgetLostWrites(io.store);
  const GameSettings stored = NamingFile(Name(io.store, DataFile::Settings), [&] {
    GameSettings merged = UpdateGameSettings(io.store, LoadGameSettings(io.store), [&](GameSettings& s) {
      before = setting->show(s);
      beforeJson = setting->json(s);
      setting->apply(s, value);
    });
    // The door goes on when a settings write fails; the tool, asked for
    // the change, ends with the error instead of saying it was made.
    if (int error = LastLostWrite(io.store); error != 0) FileRunTimeError(error, Name(io.store, DataFile::Settings), true);
    return merged;
  });
  const std::string after = setting->show(stored);
  if (io.json) {
    io.Put(Json{{"setting", std::string(setting->name)}, {"was", beforeJson}, {"now", setting->json(stored)}});
  } else {
    io.out << setting->name << ": " << before << " -> " << after << "\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
