#include "league/league_coordinator.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/format.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/league_state.h"

namespace fm::league {
namespace {

void ForgetBoard(const std::string& address, State& state) {
  state.boards.erase(address);
  std::erase(state.suspended, address);
  std::erase_if(state.disqualified, [&](const Disqualified& d) { return d.board == address; });
  std::vector<std::string> names;
  (void)ListFiles(kBoardsFolder, names);  // one left behind belongs to no member and is never merged
  const std::string stem = BoardFileStem(address) + ".";
  for (const std::string& name : names) {
    if (name.starts_with(stem)) (void)DeleteFile(std::string(kBoardsFolder) + "/" + name);
  }
}

}  // namespace

bool ChangeMember(const LeagueConfig& config, const std::string& address, MemberChange change, const LogLine& log,
                  std::string& error) {
  const char* work = change == MemberChange::Suspend ? "suspends a member"
                     : change == MemberChange::Resume ? "resumes a member"
                                                      : "removes a member";
  return ChangeState(config, work, [&](State& state, std::string& why) {
    const std::string board = TagOf(config, address) + " (" + address + ")";
    switch (change) {
      case MemberChange::Suspend:
        if (Suspended(state, address)) {
          why = board + " is suspended already";
          return false;
        }
        state.suspended.push_back(address);
        log("League: the coordinator suspended " + board +
            ": its files are refused and its players left out of the standings");
        break;
      case MemberChange::Resume:
        if (!Suspended(state, address)) {
          why = board + " is not suspended";
          return false;
        }
        std::erase(state.suspended, address);
        log("League: the coordinator resumed " + board + ": its next snapshot counts again");
        break;
      case MemberChange::Remove:
        ForgetBoard(address, state);
        log("League: the coordinator removed the member " + address + " from the league");
        break;
    }
    state.standingsDigest.clear();  // the next run publishes the change
    return true;
  }, error);
}

bool DisqualifyPlayer(const LeagueConfig& config, const std::string& address, const std::string& name, bool undo,
                      const LogLine& log, bool& inStandings, std::string& error) {
  inStandings = false;
  Standings standings;
  if (LoadStandings(standings)) {
    inStandings = std::any_of(standings.players.begin(), standings.players.end(), [&](const LeaguePlayer& p) {
      return standings.boards[p.board].address == address && UpperText(p.player.name) == UpperText(name);
    });
  }
  return ChangeState(config, undo ? "takes a player in again" : "disqualifies a player", [&](State& state, std::string& why) {
    const std::string who = "\"" + name + "\" of " + TagOf(config, address);
    if (IsDisqualified(state, address, name) != undo) {
      why = who + (undo ? " is not disqualified" : " is disqualified already");
      return false;
    }
    if (undo) {
      std::erase_if(state.disqualified, [&](const Disqualified& d) {
        return d.board == address && UpperText(d.name) == UpperText(name);
      });
      log("League: the coordinator took " + who + " into the standings again");
    } else {
      state.disqualified.push_back({address, name});
      log("League: the coordinator disqualified " + who + ": left out of the standings and the month's champion");
    }
    state.standingsDigest.clear();
    return true;
  }, error);
}

bool CorrectHallOfFame(const LeagueConfig& config, const Month& month, const std::optional<Champion>& champion,
                       const LogLine& log, std::string& note, std::string& error) {
  return ChangeState(config, "keeps the hall of fame", [&](State& state, std::string& why) {
    auto& hall = state.hallOfFame;
    const auto held = std::find_if(hall.begin(), hall.end(), [&](const Champion& c) { return c.month == month; });
    note = "the champion of " + MonthText(month);
    if (!champion) {
      if (held == hall.end()) {
        why = "the hall of fame has no champion of " + MonthText(month);
        return false;
      }
      note += ", " + ChampionText(*held) + ", was cleared";
      hall.erase(held);
    } else if (held != hall.end()) {
      note += " is now " + ChampionText(*champion) + " in place of " + ChampionText(*held);
      *held = *champion;
    } else {
      note += " is now " + ChampionText(*champion);
      hall.insert(std::find_if(hall.begin(), hall.end(), [&](const Champion& c) { return c.month > month; }),
                  *champion);
    }
    note += ", by the coordinator";
    log("League: " + note);
    AddNote(state, note);
    state.standingsDigest.clear();
    return true;
  }, error);
}

bool PurgeQuarantine(const LeagueConfig& config, const LogLine& log, std::size_t& removed, std::string& error) {
  removed = 0;
  return ChangeState(config, nullptr, [&](State&, std::string& why) {
    std::vector<std::string> names;
    if (int failed = ListFiles(kQuarantineFolder, names); failed != 0) {
      why = std::string(kQuarantineFolder) + ": cannot be listed (" + std::strerror(failed) + ")";
      return false;
    }
    for (const std::string& name : names) {
      if (EndsWithIgnoringAsciiCase(name, ".WHY")) continue;
      if (DeleteFile(std::string(kQuarantineFolder) + "/" + name) == 0) ++removed;
      (void)DeleteFile(std::string(kQuarantineFolder) + "/" + name + ".why");  // a reason alone is only text
    }
    // Reasons whose file is gone already.
    for (const std::string& name : names) {
      if (EndsWithIgnoringAsciiCase(name, ".WHY")) (void)DeleteFile(std::string(kQuarantineFolder) + "/" + name);
    }
    log("League: the quarantine was emptied: " + std::to_string(removed) + " files removed with their reasons");
    return true;
  }, error);
}

}  // namespace fm::league
