// flintmarlin-admin purge: players who never rolled, or who have not
// played for a number of days, removed with their web accounts. Meant for
// web boards, where every visitor who reaches the title is a player.
#include <nlohmann/json.hpp>

#include <charconv>
#include <ctime>
#include <optional>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/web_accounts.h"
#include "admin/admin.h"
#include "base/clock.h"
#include "base/cp437.h"
#include "admin/commands.h"
#include "datafiles/datafiles.h"
#include "datafiles/store.h"
#include "datafiles/maintenance.h"
#include "datafiles/records.h"
#include "datafiles/rules.h"

namespace fm::admin {

namespace {

constexpr int kMostIdleDays = 36500;
// An account whose visitor never reached the game is kept this long, so
// that a name claimed a moment ago is not taken from its visitor.
constexpr std::int64_t kAccountGraceSeconds = 24 * 60 * 60;

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
long DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "mm/dd/yy" as the game writes it; years from 80 are 19yy.
std::optional<long> GameDateDays(const std::string& text) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return std::nullopt;
  auto number = [&](std::size_t at) -> std::optional<int> {
    int value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 2, value);
    if (error != std::errc{} || end != text.data() + at + 2) return std::nullopt;
    return value;
  };
  const auto month = number(0), day = number(3), year = number(6);
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return DaysFromCivil(*year >= 80 ? 1900 + *year : 2000 + *year, *month, *day);
}

// A record still as a new player's: no roll on its last day, the starting
// points. (Rolls of an earlier day leave no mark but the points.)
bool NeverPlayed(const PlayerRecord& p) {
  return p.RollsToday == 0 && p.TotalScore.ToDouble() == kStartingScore && p.TodayScore == SixByteReal{};
}

// A refusal with the command's usage after it.
int RefuseWithUsage(const CommandContext& io, const std::string& text) {
  io.Refuse(text);
  if (!io.json) io.err << "usage: " << kProgram << " " << kPurgeSynopsis << "\n";
  return kExitUsage;
}

}  // namespace

int PurgeCommand(const CommandContext& io) {
  bool neverPlayed = false;
  std::optional<int> idleDays;
  for (std::size_t i = 0; i < io.args.size(); ++i) {
    const std::string& arg = io.args[i];
    if (arg == "--never-played") {
      neverPlayed = true;
    } else if (arg == "--idle-days" || arg.starts_with("--idle-days=")) {
      std::string value = arg.size() > 11 ? arg.substr(12) : (i + 1 < io.args.size() ? io.args[++i] : "");
      int days = -1;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), days);
      if (value.empty() || error != std::errc{} || end != value.data() + value.size() || days < 1 || days > kMostIdleDays)
        return RefuseWithUsage(io, "--idle-days takes a number of days from 1 to " + std::to_string(kMostIdleDays));
      idleDays = days;
    } else {
      return RefuseWithUsage(io, "purge does not know \"" + arg + "\"");
    }
  }
  if (neverPlayed == idleDays.has_value())
    return RefuseWithUsage(io, "purge takes one of --never-played and --idle-days N");

  // Nothing is changed when the accounts file is damaged.
  const accounts::Loaded before = accounts::ReadAccountsFile(".");
  if (!before.problem.empty()) {
    return io.Problem(before.problem + kNothingChanged);
  }

  const CalendarDate today = TheClock().Today();
  const long todayDays = DaysFromCivil(today.year, today.month, today.day);
  const auto remove = [&](const PlayerRecord& p) {
    if (neverPlayed) return NeverPlayed(p);
    const std::optional<long> last = GameDateDays(p.LastPlayed);
    return !last || todayDays - *last >= *idleDays;  // kNeverPlayed has not played either
  };
  const RemovedPlayers removed = RemovePlayers(io.store, remove);

  // Their web accounts go too, but not the sysop's links; with
  // --never-played also the accounts of visitors who never reached the
  // game at all.
  std::vector<std::string> accountsGone;
  std::vector<std::string> players;
  if (neverPlayed) {
    ScanPlayers(io.store, [&](std::int16_t, const PlayerRecord& p) {
      players.push_back(p.PlayerName);
      return true;
    });
  }
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::string problem = accounts::ChangeAccounts(".", [&](accounts::Accounts& list, accounts::Limits&) {
    std::vector<accounts::Account> kept;
    for (const accounts::Account& a : list.list) {
      bool gone = false;
      if (!a.linked) {
        for (const PlayerRecord& p : removed.removed) gone = gone || SamePlayerName(p.PlayerName, a.name);
        if (neverPlayed && !gone && now - a.claimed > kAccountGraceSeconds) {
          bool isPlayer = false;
          for (const std::string& name : players) isPlayer = isPlayer || SamePlayerName(name, a.name);
          gone = !isPlayer;
        }
      }
      if (gone) {
        accountsGone.push_back(a.name);
      } else {
        kept.push_back(a);
      }
    }
    const bool changed = kept.size() != list.list.size();
    list.list = kept;
    return changed;
  });
  if (!problem.empty()) io.Problem(problem + " (the web accounts were left as they were)");

  if (io.json) {
    Json names = Json::array();
    for (const PlayerRecord& p : removed.removed) names.push_back(Cp437GlyphsToUtf8(p.PlayerName));
    io.Put(Json{{"removed", names}, {"players_left", removed.playersLeft}, {"web_accounts_removed", accountsGone}});
  } else {
    for (const PlayerRecord& p : removed.removed) io.out << "Removed " << Cp437GlyphsToUtf8(p.PlayerName) << "\n";
    io.out << removed.removed.size() << (removed.removed.size() == 1 ? " player" : " players") << " removed, "
           << removed.playersLeft << " left"
           << (removed.removed.empty() ? "" : "; later records renumbered, the high-score table rebuilt") << "; "
           << accountsGone.size() << (accountsGone.size() == 1 ? " web account" : " web accounts") << " removed.\n";
  }
  return problem.empty() ? kExitDone : kExitProblem;
}

}  // namespace fm::admin
