#include <chrono>
#include <cstring>
#include <ctime>
#include <map>

#include "admin/admin.h"
#include "admin/commands.h"
#include "admin/league_commands.h"
#include "admin/record_text.h"
#include "base/clock.h"
#include "base/cp437.h"
#include "base/format.h"
#include "league/keys.h"
#include "league/league.h"
#include "league/league_bulletin.h"
#include "league/league_config.h"
#include "storage/atomic_file.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"

namespace fm::admin {

using namespace fm::league;

Moment Now() {
  Moment moment;
  moment.seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count();
  moment.today = TheClock().Today();
  return moment;
}

namespace {

// Who speaks in the league's complaints.
constexpr std::string_view kLeagueSpeaker = "flintmarlin-admin league";

std::string Left(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string When(long long seconds) {
  if (seconds <= 0) return "never";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

// A run that fails says why in the door's log too: a run started by the
// mailer has no one to read its error.
void LogFailedRun(std::string_view error) { LogToDoorLog("League: the run failed: " + std::string(error)); }

}  // namespace

std::string MonthText(const Month& m) {
  if (m.month < 1 || m.month > 12) return "-";
  return std::string(kMonthNames[static_cast<std::size_t>(m.month - 1)]) + " " + std::to_string(m.year);
}

bool LoadConfig(const CommandContext& io, LeagueConfig& config, int& code, bool logFailure) {
  std::string error;
  std::optional<LeagueConfig> loaded = LoadLeagueConfig(error);
  if (!loaded) {
    if (error.empty()) error = std::string("no ") + kConfigFileName + " here: this board is in no league (league init writes one)";
    if (logFailure) LogFailedRun(error);
    code = io.Problem(error);
    return false;
  }
  config = *loaded;
  return true;
}

int ChangeConfig(const CommandContext& io, const std::string& line, const std::string& replacing) {
  std::string text;
  bool opened = false;
  if (int failed = ReadTextFile(kConfigFileName, text, opened, 1 << 20); failed != 0) {
    return io.Problem(std::string(kConfigFileName) + ": cannot be read (" + std::strerror(failed) + ")");
  }
  std::string changed;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view one = std::string_view(text).substr(start, end - start);
    if (replacing.empty() || !(one.starts_with(replacing + " ") || one.starts_with(replacing + "\t"))) {
      changed.append(one);
      changed.push_back('\n');
    }
    start = end + 1;
  }
  if (!line.empty()) changed += line + "\n";
  LeagueConfig check;
  std::string error;
  if (!ParseLeagueConfig(changed, check, error)) return io.Problem(error + "; " + kConfigFileName + " was not changed");
  if (int failed = WriteFileAtomicallyKeepingOwner(kConfigFileName, changed); failed != 0) {
    return io.Problem(std::string(kConfigFileName) + ": cannot be written (" + std::strerror(failed) + ")");
  }
  return kExitDone;
}

namespace {

// ---- init ---------------------------------------------------------------------

int Init(const CommandContext& io) {
  std::map<std::string, std::string> given;
  static const char* const kOptions[] = {"--role", "--league", "--tag", "--address", "--hub", "--outbound", "--inbound"};
  // Options in pairs: --name value.
  for (std::size_t i = 0; i < io.args.size(); i += 2) {
    bool known = false;
    for (const char* option : kOptions) known = known || io.args[i] == option;
    if (!known) return io.Refuse("init does not take \"" + io.args[i] + "\"");
    if (i + 1 == io.args.size()) return io.Refuse(io.args[i] + " needs a value");
    if (given.count(io.args[i])) return io.Refuse(io.args[i] + " is given twice");
    given[io.args[i]] = io.args[i + 1];
  }
  for (const char* required : {"--role", "--league", "--tag", "--address", "--outbound", "--inbound"}) {
    if (!given.count(required)) {
      return io.Refuse(std::string("init needs ") + required +
                       " (init --role hub|member --league ID --tag TAG --address ADDR [--hub ADDR] "
                       "--outbound DIR --inbound DIR)");
    }
  }
  if (given["--role"] != "hub" && given["--role"] != "member") return io.Refuse("--role is hub or member");
  LeagueConfig config;
  config.role = given["--role"] == "hub" ? Role::Hub : Role::Member;
  if (config.role == Role::Member && !given.count("--hub")) return io.Refuse("a member needs --hub ADDR");
  if (config.role == Role::Hub && given.count("--hub") && given["--hub"] != given["--address"]) {
    return io.Refuse("the hub's --hub is its own --address; leave it out");
  }
  config.league = given["--league"];
  config.tag = given["--tag"];
  config.address = given["--address"];
  config.hub = config.role == Role::Hub ? config.address : given["--hub"];
  config.outbound = given["--outbound"];
  config.inbound = given["--inbound"];
  // The written file is checked as the door will read it: one set of rules.
  const std::string text = StartingConfigText(config);
  LeagueConfig check;
  std::string error;
  if (!ParseLeagueConfig(text, check, error)) return io.Refuse(error + "; nothing was written");
  if (FileExistsOnDisk(kConfigFileName)) {
    return io.Problem(std::string(kConfigFileName) + " exists already; nothing was written");
  }
  for (const std::string& folder : {std::string(kQuarantineFolder), config.outbound, config.inbound}) {
    if (int failed = MakeDirectories(folder); failed != 0) {
      return io.Problem(folder + ": cannot be made (" + std::strerror(failed) + ")");
    }
  }
  if (int failed = WriteFileAtomically(kConfigFileName, text); failed != 0) {
    return io.Problem(std::string(kConfigFileName) + ": cannot be written (" + std::strerror(failed) + ")");
  }
  if (io.json) {
    io.Put(Json{{"written", kConfigFileName}, {"role", given["--role"]}});
  } else {
    io.out << "Wrote " << kConfigFileName << " for " << (config.role == Role::Hub ? "the hub" : "a member")
           << " of league " << config.league << ".\nNext: league keygen, then "
           << (config.role == Role::Hub ? "league add-member ADDR TAG PUBFILE for each member"
                                        : "league trust-hub PUBFILE with the hub's board.pub")
           << ".\n";
  }
  return kExitDone;
}

// ---- keys -----------------------------------------------------------------------

int Keygen(const CommandContext& io) {
  if (!io.args.empty()) return io.Refuse("keygen takes no arguments");
  std::string error;
  if (!MakeBoardKeys(error)) return io.Problem(error);
  if (io.json) {
    io.Put(Json{{"secret_key", kSecretKeyFile}, {"public_key", kPublicKeyFile}});
  } else {
    io.out << "Wrote " << kSecretKeyFile << " (mode 600, keep it here) and " << kPublicKeyFile
           << " (give it to the " << "other side: the hub's to every member, a member's to the hub).\n";
  }
  return kExitDone;
}

int AddMember(const CommandContext& io) {
  if (io.args.size() != 3) return io.Refuse("add-member takes ADDR TAG PUBFILE");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code)) return code;
  if (config.role != Role::Hub) return io.Problem("add-member belongs on the hub; this board is a member");
  PublicKey key{};
  std::string error;
  if (!LoadPublicKeyFile(io.args[2], key, error)) return io.Problem(error);
  if (PublicKey own{}; FileExistsOnDisk(kPublicKeyFile) && LoadPublicKeyFile(kPublicKeyFile, own, error) && own == key) {
    return io.Problem(io.args[2] + ": this is the hub's own public key (" + kPublicKeyFile + "), not a member's");
  }
  code = ChangeConfig(io, "member " + io.args[0] + " " + io.args[1] + " " + KeyHex(key), "");
  if (code != kExitDone) return code;
  const std::string box = config.outbound + "/" + io.args[1];
  if (int failed = MakeDirectories(box); failed != 0) {
    return io.Problem(box + ": cannot be made (" + std::strerror(failed) + ")");
  }
  if (io.json) {
    io.Put(Json{{"added", io.args[0]}, {"tag", io.args[1]}, {"outbox", box}});
  } else {
    io.out << "Added member " << io.args[0] << " (" << io.args[1] << "); its files go out through " << box
           << "/ (the obox of its node line in binkd.conf).\n";
  }
  return kExitDone;
}

int TrustHub(const CommandContext& io) {
  if (io.args.size() != 1) return io.Refuse("trust-hub takes PUBFILE, the hub's board.pub");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code)) return code;
  if (config.role != Role::Member) return io.Problem("trust-hub belongs on a member; this board is the hub");
  PublicKey key{};
  std::string error;
  if (!LoadPublicKeyFile(io.args[0], key, error)) return io.Problem(error);
  code = ChangeConfig(io, "hub-key " + KeyHex(key), "hub-key");
  if (code != kExitDone) return code;
  if (io.json) {
    io.Put(Json{{"hub", config.hub}, {"hub_key", KeyHex(key)}});
  } else {
    io.out << "This board now takes standings signed by the hub " << config.hub << " with that key.\n";
  }
  return kExitDone;
}

// ---- run, status, reset ------------------------------------------------------

int Run(const CommandContext& io) {
  if (!io.args.empty()) return io.Refuse("run takes no arguments");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code, true)) return code;
  RunReport report;
  std::string error;
  const bool ran = RunLeague(config, Now(), LogToDoorLog, report, error);
  // A bulletin that cannot be written is no reason to fail the run.
  if (ran) WriteLeagueBulletin();
  if (io.json) {
    auto list = [](const std::vector<std::string>& lines) {
      Json array = Json::array();
      for (const std::string& line : lines) array.push_back(Utf8(line));
      return array;
    };
    io.Put(Json{{"done", ran},
                {"error", ran ? Json() : Json(error)},
                {"taken", list(report.taken)},
                {"unchanged", list(report.unchanged)},
                {"quarantined", list(report.quarantined)},
                {"sent", list(report.sent)},
                {"left_for_other_leagues", list(report.otherLeague)},
                {"refused_by_hub", list(report.refusedByHub)},
                {"published", report.merged}});
  } else {
    for (const std::string& line : report.taken) io.out << "Taken: " << Utf8(line) << "\n";
    for (const std::string& line : report.unchanged) io.out << "Changed nothing: " << Utf8(line) << "\n";
    for (const std::string& line : report.quarantined) io.out << "Quarantined: " << Utf8(line) << "\n";
    for (const std::string& line : report.otherLeague) io.out << "Left for its own league: " << Utf8(line) << "\n";
    for (const std::string& line : report.refusedByHub) io.out << "The hub refused: " << Utf8(line) << "\n";
    if (report.merged) io.out << "Published new standings.\n";
    for (const std::string& line : report.sent) io.out << "Sent: " << line << "\n";
    if (ran && report.taken.empty() && report.quarantined.empty() && report.sent.empty() && report.unchanged.empty() &&
        report.otherLeague.empty()) {
      io.out << "Nothing arrived and nothing to send.\n";
    }
  }
  if (!ran) {
    LogFailedRun(error);
    return io.Problem(error);
  }
  return kExitDone;
}

Json BoardJson(const BoardStatus& b) {
  return Json{{"address", b.line.address},
              {"tag", b.line.tag},
              {"this_board", b.self},
              {"last_heard", b.heardOf && b.line.heard > 0 ? Json(When(b.line.heard)) : Json()},
              {"last_sequence", b.line.sequence},
              {"version", b.line.version},
              {"players", b.line.players},
              {"points", JsonNumber(b.line.points.ToDouble())},
              {"not_heard_from", b.quiet},
              {"settings", b.hasRules ? Json{{"rolls_per_day", b.rules.rollsPerDay},
                                             {"jackpot", JsonNumber(b.rules.jackpot.ToDouble())}}
                                      : Json()}};
}

int Status(const CommandContext& io) {
  if (!io.args.empty()) return io.Refuse("status takes no arguments");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code)) return code;
  LeagueStatus status;
  std::string error;
  if (!ReadLeagueStatus(config, Now(), status, error)) return io.Problem(error);
  const Standings& s = status.standings;
  auto tagOf = [&](const LeaguePlayer& p) { return s.boards[p.board].tag; };
  if (io.json) {
    Json boards = Json::array(), players = Json::array(), quarantined = Json::array(), hall = Json::array();
    for (const BoardStatus& b : status.boards) boards.push_back(BoardJson(b));
    int place = 0;
    for (const LeaguePlayer& p : s.players) {
      players.push_back(Json{{"place", ++place},
                             {"name", Utf8(p.player.name)},
                             {"tag", tagOf(p)},
                             {"score", JsonNumber(p.player.total.ToDouble())},
                             {"today", JsonNumber(p.player.today.ToDouble())},
                             {"turns", p.player.turns},
                             {"last_day", Utf8(p.player.lastDay)}});
    }
    for (const Champion& c : s.hallOfFame) {
      hall.push_back(Json{{"month", MonthText(c.month)},
                          {"name", Utf8(c.name)},
                          {"tag", c.tag},
                          {"score", JsonNumber(c.score.ToDouble())}});
    }
    Json strays = Json::array();
    for (const QuarantinedFile& q : status.strays) strays.push_back(Json{{"file", Utf8(q.name)}, {"kind", q.reason}});
    Json corrections = Json::array();
    for (const std::string& note : status.notes) corrections.push_back(Utf8(note));
    for (const QuarantinedFile& q : status.quarantined) {
      quarantined.push_back(Json{{"file", Utf8(q.name)}, {"reason", Utf8(q.reason)}});
    }
    Json suspended = Json::array(), disqualified = Json::array(), notices = Json::array(), others = Json::array();
    for (const std::string& tag : status.suspended) suspended.push_back(tag);
    for (const auto& [tag, name] : status.disqualified) disqualified.push_back(Json{{"tag", tag}, {"name", Utf8(name)}});
    for (const std::string& line : status.notices) notices.push_back(Utf8(line));
    for (const QuarantinedFile& q : status.otherLeague) others.push_back(Json{{"file", Utf8(q.name)}, {"league", q.reason}});
    const LeagueRules& rules = status.leagueRules;
    io.Put(Json{{"league", config.league},
                {"role", config.role == Role::Hub ? "hub" : "member"},
                {"tag", config.tag},
                {"address", config.address},
                {"epoch", status.epoch},
                {"standings_sequence", status.haveStandings ? Json(s.header.sequence) : Json()},
                {"month", status.haveStandings ? Json(MonthText(s.header.month)) : Json()},
                {"boards", boards},
                {"standings", players},
                {"hall_of_fame", hall},
                {"hall_of_fame_corrections", corrections},
                {"publish_failed", status.publishFailure.empty() ? Json() : Json(Utf8(status.publishFailure))},
                {"inbound_not_plain_files", strays},
                {"quarantined", quarantined},
                {"suspended", suspended},
                {"disqualified", disqualified},
                {"league_settings", Json{{"rolls_per_day", rules.rollsPerDay != 0 ? Json(rules.rollsPerDay) : Json()},
                                         {"jackpot_limit", rules.jackpotLimit.ToDouble() != 0
                                                               ? JsonNumber(rules.jackpotLimit.ToDouble())
                                                               : Json()}}},
                {"board_settings", Json{{"rolls_per_day", status.ownRules.rollsPerDay},
                                        {"jackpot", JsonNumber(status.ownRules.jackpot.ToDouble())},
                                        {"jackpot_start", JsonNumber(status.ownRules.jackpotStart.ToDouble())}}},
                {"board_settings_differ", status.ownRulesDiffer.empty() ? Json() : Json(Utf8(status.ownRulesDiffer))},
                {"hub_notice", status.noticeTime > 0 ? Json{{"time", When(status.noticeTime)}, {"refused", notices}}
                                                      : Json()},
                {"left_for_other_leagues", others}});
    return kExitDone;
  }
  io.out << "League " << config.league << ", epoch " << status.epoch << "; this board " << config.tag << " ("
         << config.address << "), " << (config.role == Role::Hub ? "the hub" : "a member of hub " + config.hub) << ".\n";
  if (!status.publishFailure.empty()) {
    io.out << "\nSTANDINGS NOT PUBLISHED: the last try, " << When(status.publishFailedAt) << ", failed: "
           << Utf8(status.publishFailure) << "\nThe members hold older standings until a league run publishes.\n";
  }
  io.out << "\nBoards:\n";
  for (const BoardStatus& b : status.boards) {
    io.out << "  " << Left(b.line.tag, 8) << " " << Left(b.line.address, 14) << " last heard "
           << (b.self ? std::string("(this board)") : b.heardOf ? When(b.line.heard) : std::string("never"))
           << ", sequence " << b.line.sequence << ", version " << (b.line.version.empty() ? "-" : b.line.version)
           << (b.hasRules ? ", " + std::to_string(b.rules.rollsPerDay) + " rolls a day, jackpot " +
                                PointsText(b.rules.jackpot)
                          : std::string())
           << (b.quiet ? "  NOT HEARD FROM for three days or more" : "") << "\n";
  }
  if (!status.haveStandings) {
    io.out << "\nNo standings yet.\n";
  } else {
    io.out << "\nStandings of " << MonthText(s.header.month) << " (sequence " << s.header.sequence << "), the best "
           << s.players.size() << " of " << s.leaguePlayers << " players:\n";
    int place = 0;
    for (const LeaguePlayer& p : s.players) {
      io.out << "  " << Right(std::to_string(++place), 4) << "  " << Column(p.player.name, 30) << " "
             << Left(tagOf(p), 8) << Right(SignedPointsText(p.player.total), 16) << "\n";
    }
    if (s.players.empty()) io.out << "  (no players yet)\n";
    io.out << "\nLeague hall of fame:\n";
    for (const Champion& c : s.hallOfFame) {
      io.out << "  " << Left(MonthText(c.month), 9) << " " << Column(c.name, 30) << " " << Left(c.tag, 8)
             << Right(SignedPointsText(c.score), 16) << "\n";
    }
    if (s.hallOfFame.empty()) io.out << "  (no month closed yet)\n";
  }
  for (const std::string& note : status.notes) io.out << "Corrected: " << Utf8(note) << "\n";
  const LeagueRules& rules = status.leagueRules;
  io.out << "\nGame settings: the league plays "
         << (rules.rollsPerDay != 0 ? std::to_string(rules.rollsPerDay) + " rolls a day" : std::string("any rolls a day"))
         << ", "
         << (rules.jackpotLimit.ToDouble() != 0 ? "a jackpot of at most " + PointsText(rules.jackpotLimit)
                                                : std::string("any jackpot"))
         << "; this board " << status.ownRules.rollsPerDay << " rolls a day, its jackpot at "
         << PointsText(status.ownRules.jackpot) << ".\n";
  if (!status.ownRulesDiffer.empty()) {
    io.out << "  THESE DIFFER: " << Utf8(status.ownRulesDiffer) << "; the hub refuses this board's snapshots.\n";
  }
  if (!status.suspended.empty() || !status.disqualified.empty()) io.out << "\nThe coordinator's decisions:\n";
  for (const std::string& tag : status.suspended) io.out << "  " << tag << " is suspended\n";
  for (const auto& [tag, name] : status.disqualified) io.out << "  " << Utf8(name) << " of " << tag << " is disqualified\n";
  if (status.noticeTime > 0) {
    io.out << "\nThe hub refused this board's files (its notice of " << When(status.noticeTime) << "):\n";
    for (const std::string& line : status.notices) io.out << "  " << Utf8(line) << "\n";
  }
  if (!status.otherLeague.empty()) io.out << "\nIn the inbound for other leagues' runs:\n";
  for (const QuarantinedFile& q : status.otherLeague) io.out << "  " << Utf8(q.name) << ": " << q.reason << "\n";
  if (!status.strays.empty()) io.out << "\nIn the inbound (" << config.inbound << "/), not plain files:\n";
  for (const QuarantinedFile& q : status.strays) io.out << "  " << Utf8(q.name) << ": " << q.reason << "\n";
  io.out << "\nQuarantined files (" << kQuarantineFolder << "/):\n";
  for (const QuarantinedFile& q : status.quarantined) io.out << "  " << q.name << ": " << Utf8(q.reason) << "\n";
  if (status.quarantined.empty()) io.out << "  none\n";
  return kExitDone;
}

int Reset(const CommandContext& io) {
  if (!io.args.empty()) return io.Refuse("reset takes no arguments");
  LeagueConfig config;
  int code = kExitDone;
  if (!LoadConfig(io, config, code)) return code;
  std::uint32_t epoch = 0;
  std::string error;
  if (!ResetLeague(config, LogToDoorLog, epoch, error)) return io.Problem(error);
  if (io.json) {
    io.Put(Json{{"epoch", epoch}});
  } else {
    io.out << "The league starts epoch " << epoch
           << "; the next league run publishes it, and files of older epochs are set aside.\n";
  }
  return kExitDone;
}

struct Subcommand {
  std::string_view name;
  Command* run;
};

constexpr Subcommand kSubcommands[] = {
    {"init", Init},
    {"keygen", Keygen},
    {"add-member", AddMember},
    {"trust-hub", TrustHub},
    {"run", Run},
    {"status", Status},
    {"reset", Reset},
    {"suspend", LeagueSuspend},
    {"resume", LeagueResume},
    {"remove-member", LeagueRemoveMember},
    {"disqualify", LeagueDisqualify},
    {"hall-of-fame", LeagueHallOfFame},
    {"quarantine", LeagueQuarantine},
    {"set", LeagueSet},
};

// "init, keygen, ... or set" (`last` between the last two).
std::string SubcommandNames(const char* last) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
    if (i > 0) names += i + 1 == std::size(kSubcommands) ? std::string(" ") + last + " " : std::string(", ");
    names += kSubcommands[i].name;
  }
  return names;
}

}  // namespace

int LeagueCommand(const CommandContext& io) {
  const std::vector<std::string> rest(io.args.empty() ? io.args.end() : io.args.begin() + 1, io.args.end());
  const CommandContext league{rest, io.json, io.yes, io.out, io.err, io.store, kLeagueSpeaker};
  if (io.args.empty()) return league.Refuse("which? " + SubcommandNames("or"));
  for (const Subcommand& s : kSubcommands) {
    if (s.name == io.args[0]) return s.run(league);
  }
  return league.Refuse("unknown league command \"" + io.args[0] + "\"; the league commands are " +
                       SubcommandNames("and"));
}

}  // namespace fm::admin
