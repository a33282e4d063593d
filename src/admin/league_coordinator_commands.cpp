// The league coordinator's tools on the hub: suspend, resume and remove a
// member, disqualify a player, correct the hall of fame, empty the
// quarantine and state the league's game settings.
#include <optional>
#include <string>

#include "admin/admin.h"
#include "admin/league_commands.h"
#include "admin/record_text.h"
#include "base/cp437.h"
#include "datafiles/rules.h"
#include "league/league_coordinator.h"

namespace fm::admin {
namespace {

using namespace fm::league;

// A board of the league by its tag or its address: the hub itself, when
// `hubToo`, or a member.
bool FindBoard(const LeagueConfig& config, const std::string& word, bool hubToo, std::string& address,
               std::string& tag) {
  if (hubToo && (word == config.tag || word == config.address)) {
    address = config.address;
    tag = config.tag;
    return true;
  }
  for (const MemberBoard& m : config.members) {
    if (word == m.tag || word == m.address) {
      address = m.address;
      tag = m.tag;
      return true;
    }
  }
  return false;
}

// The hub's league.cfg, for a command that only the hub has.
bool LoadHubConfig(const CommandContext& io, const char* command, LeagueConfig& config, int& code) {
  if (!LoadConfig(io, config, code)) return false;
  if (config.role != Role::Hub) {
    code = io.Problem(std::string(command) + " belongs on the hub; this board is a member");
    return false;
  }
  return true;
}

int ChangeOneMember(const CommandContext& io, const char* command, MemberChange change, const char* done) {
  if (io.args.size() != 1) return io.Refuse(std::string(command) + " takes one member, by its tag or address");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadHubConfig(io, command, config, code)) return code;
  std::string address, tag;
  if (!FindBoard(config, io.args[0], false, address, tag)) {
    return io.Problem("\"" + io.args[0] + "\" is no member of this league");
  }
  if (change == MemberChange::Remove) {
    code = ChangeConfig(io, "", "member " + address);
    if (code != kExitDone) return code;
    LeagueConfig left;
    std::string addressLeft, tagLeft;
    if (!LoadConfig(io, left, code)) return code;
    if (FindBoard(left, address, false, addressLeft, tagLeft)) {
      return io.Problem("the line of " + address + " in " + kConfigFileName +
                        " is not written as add-member writes it; take it out by hand");
    }
  }
  std::string error;
  if (!ChangeMember(config, address, change, LogToDoorLog, error)) return io.Problem(error);
  if (io.json) {
    io.Put(Json{{done, address}, {"tag", tag}});
  } else if (change == MemberChange::Suspend) {
    io.out << "Suspended " << tag << " (" << address
           << "): its files are refused, its sysop is told why, and its players are left out of the standings "
              "from the next league run.\n";
  } else if (change == MemberChange::Resume) {
    io.out << "Resumed " << tag << " (" << address << "): its next snapshot counts again.\n";
  } else {
    io.out << "Removed " << tag << " (" << address << ") from " << kConfigFileName
           << " and the league; the next league run publishes the standings without it. Its outbox "
           << config.outbound << "/" << tag << "/ is left as it is.\n";
  }
  return kExitDone;
}

// A month written YYYY-MM.
bool ParseMonth(const std::string& text, Month& month) {
  if (text.size() != 7 || text[4] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  month = Month{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2))};
  return month.year >= 1980 && month.month >= 1 && month.month <= 12;
}

// A whole number of points, a minus before a negative one, within what a
// board can reach.
bool ParsePoints(const std::string& text, SixByteReal& points) {
  const std::size_t digits = text.starts_with("-") ? 1 : 0;
  if (text.size() == digits || text.size() - digits > 19) return false;
  for (std::size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const double value = std::stod(text);
  if (value > kLargestAmount || value < -kLargestAmount) return false;
  points = SixByteReal::FromDouble(value);
  return true;
}

}  // namespace

int LeagueSuspend(const CommandContext& io) { return ChangeOneMember(io, "suspend", MemberChange::Suspend, "suspended"); }
int LeagueResume(const CommandContext& io) { return ChangeOneMember(io, "resume", MemberChange::Resume, "resumed"); }
int LeagueRemoveMember(const CommandContext& io) {
  return ChangeOneMember(io, "remove-member", MemberChange::Remove, "removed");
}

int LeagueDisqualify(const CommandContext& io) {
  std::vector<std::string> args = io.args;
  const bool undo = !args.empty() && args[0] == "--undo";
  if (undo) args.erase(args.begin());
  if (args.size() != 2) return io.Refuse("disqualify takes [--undo] BOARD NAME (a name with blanks in quotes)");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadHubConfig(io, "disqualify", config, code)) return code;
  std::string address, tag;
  if (!FindBoard(config, args[0], true, address, tag)) return io.Problem("\"" + args[0] + "\" is no board of this league");
  const std::string name = Utf8ToCp437(args[1]);
  bool shown = false;
  std::string error;
  if (!DisqualifyPlayer(config, address, name, undo, LogToDoorLog, shown, error)) return io.Problem(Utf8(error));
  if (io.json) {
    io.Put(Json{{undo ? "taken_in_again" : "disqualified", Utf8(name)}, {"tag", tag}, {"in_the_standings", shown}});
  } else {
    io.out << (undo ? "Took " : "Disqualified ") << Utf8(name) << " of " << tag
           << (undo ? " into the standings again" : ": left out of the standings and the month's champion")
           << " from the next league run." << (shown ? "" : " (No player of that name is in the standings now.)")
           << "\n";
  }
  return kExitDone;
}

int LeagueHallOfFame(const CommandContext& io) {
  const auto& args = io.args;
  const bool set = args.size() == 5 && args[0] == "set";
  const bool clear = args.size() == 2 && args[0] == "clear";
  if (!set && !clear) return io.Refuse("hall-of-fame takes set YYYY-MM TAG NAME SCORE, or clear YYYY-MM");
  Month month;
  if (!ParseMonth(args[1], month)) return io.Refuse("\"" + args[1] + "\" is no month written YYYY-MM");
  std::optional<Champion> champion;
  if (set) {
    champion = Champion{month, Utf8ToCp437(args[3]), args[2], {}};
    if (!IsTag(args[2])) return io.Refuse("\"" + args[2] + "\" is not a board tag (1 to 8 capital letters or digits)");
    if (champion->name.empty() || champion->name.size() > kNameCapacity || !IsPrintable(champion->name)) {
      return io.Refuse("a champion's name is 1 to " + std::to_string(kNameCapacity) + " printable characters");
    }
    if (!ParsePoints(args[4], champion->score)) {
      return io.Refuse("\"" + args[4] + "\" is no whole number of points a board can reach");
    }
  }
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadHubConfig(io, "hall-of-fame", config, code)) return code;
  std::string note, error;
  if (!CorrectHallOfFame(config, month, champion, LogToDoorLog, note, error)) return io.Problem(Utf8(error));
  if (io.json) {
    io.Put(Json{{"month", MonthText(month)}, {"corrected", Utf8(note)}});
  } else {
    io.out << "Corrected: " << Utf8(note) << ". The next league run publishes it.\n";
  }
  return kExitDone;
}

int LeagueQuarantine(const CommandContext& io) {
  if (io.args.size() != 1 || io.args[0] != "purge") return io.Refuse("quarantine takes purge");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code)) return code;
  std::size_t removed = 0;
  std::string error;
  if (!PurgeQuarantine(config, LogToDoorLog, removed, error)) return io.Problem(error);
  if (io.json) {
    io.Put(Json{{"removed", removed}});
  } else {
    io.out << "Removed " << removed << (removed == 1 ? " file" : " files") << " with their reasons from "
           << kQuarantineFolder << "/.\n";
  }
  return kExitDone;
}

int LeagueSet(const CommandContext& io) {
  const auto& args = io.args;
  if (args.size() != 2 || (args[0] != "rolls-per-day" && args[0] != "jackpot-limit")) {
    return io.Refuse("set takes rolls-per-day N or jackpot-limit N, or any in place of N");
  }
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadHubConfig(io, "set", config, code)) return code;
  // league.cfg's own rules check the value.
  code = ChangeConfig(io, args[1] == "any" ? std::string() : args[0] + " " + args[1], args[0]);
  if (code != kExitDone) return code;
  if (io.json) {
    io.Put(Json{{"setting", args[0]}, {"value", args[1]}});
  } else if (args[1] == "any") {
    io.out << "The league states no " << args[0] << " from the next league run: boards' snapshots are not checked for it.\n";
  } else {
    io.out << "The league plays with " << args[0] << " " << args[1]
           << " from the next league run: a snapshot of a board that differs is refused, and its sysop is told why.\n";
  }
  return kExitDone;
}

}  // namespace fm::admin
