// The start of a day on the data files: the records loaded with start-up's
// mends, the clock-behind test, the month's step and the day's-high bonus.
// The door takes it around its caller at every start; the sysop's tool
// takes it without one (flintmarlin-admin daily). Each gives its own hooks
// for what it shows, logs and saves. Each step holds its node lock; the
// rules are those of rules.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "datafiles/records.h"

namespace fm {

struct DataStore;  // datafiles/store.h

// True when today, by this process's clock, is before the settings'
// TodayHighDate (a date that does not read as mm/dd/yy is no evidence):
// then neither step may run.
bool ClockIsBehindTheData(const GameSettings& settings);

// What start-up changes in the settings in memory only, kept up in every
// later save: the data version raised, and an empty TodayHighDate given
// the date start-up found it empty on (`startHighDate`, empty otherwise).
void KeepStartUpFixes(GameSettings& settings, const std::string& startHighDate);

struct MonthStep {
  bool rolledOver = false;     // this process ended the month
  bool doneElsewhere = false;  // another process had, since `hall` was loaded
  std::string backup;          // the folder of the copies made before
};

// When `hall` (as loaded) names another month than today's, and the clock
// is not behind the data: under the hall-of-fame lock, unless the stored
// hall names today's month by now, ranks every player but
// the newcomer (the record at `newcomer` when it bears `newcomerName`:
// start-up added it for a month it did not play), copies the files into a
// rollover backup, enters the ending month's champion, stores today's
// month and erases the players and the high scores. `hall` becomes the
// stored hall and, when the month changed, `table` the high scores as
// stored now. A month that names none of the twelve is a run-time error.
// Nothing here waits on a caller: what the caller is shown of it is drawn
// with the lock free (a caller who holds output would hold every node).
MonthStep RollOverMonthIfDue(DataStore& store, HallOfFame& hall, HighScoreTable& table, bool clockBehind, std::int16_t newcomer,
                             const std::string& newcomerName);

struct BonusStep {
  bool due = false;    // a later day than the day's high's, with players
  std::string paid;    // the holder who got the bonus, empty when none
};

// Saves a change of the settings the way the caller keeps them (the door
// with its pending changes); `settings` is then the merged record.
using SettingsSave = std::function<void(const std::function<void(GameSettings&)>& change)>;

// On a later day than the settings' TodayHighDate (`startHighDate` standing
// in for an empty one on file), with players: under the settings lock,
// unless another process paid it since (then `settings` becomes the stored
// record), gives the holder of the day's high the bonus and starts the
// day's high anew through `save`.
BonusStep PayDaysHighBonus(DataStore& store, GameSettings& settings, const std::string& startHighDate, const SettingsSave& save);

// Where the start of the day keeps the records it loads: the caller's own.
struct DayRecords {
  DataStore& store;
  GameSettings& settings;
  HighScoreTable& table;
  HallOfFame& hall;
  // The date given an empty TodayHighDate at this start (else empty), to
  // reach the file with the next save of the settings.
  std::string& startHighDate;
  bool& clockBehind;
};

// The record this start added for its caller: the ending month's ranking
// leaves it out (it did not play that month).
struct Newcomer {
  std::int16_t record = -1;
  std::string name;
};

// What the start of the day leaves to its caller; each may be empty.
struct DayHooks {
  // After the settings are loaded (the door finds or adds its caller).
  std::function<void()> settingsLoaded;
  // The clock is behind the data: neither step runs.
  std::function<void()> clockBehind;
  // Before the month's step (the door shows its title).
  std::function<void()> beforeMonth;
  std::function<Newcomer()> newcomer;
  // The month rolled over; called with the node lock free.
  std::function<void()> monthRolledOver;
  // The player file changed under the caller: a new month, or a bonus paid.
  std::function<void()> playersChanged;
  // How a change of the settings is saved; by default with start-up's
  // mends kept (KeepStartUpFixes).
  SettingsSave save;
  // Runs a step that writes; gives false when the caller went on without
  // saving (the door on a full disk). By default the step just runs.
  std::function<bool(const std::function<void()>&)> trySaving;
};

struct DayStart {
  std::string endingMonth;  // the hall of fame's month as loaded
  std::string champion;     // the ending month's champion, when it rolled over
  MonthStep month;
  BonusStep bonus;
};

// The whole start of the day: the settings loaded (and `settingsLoaded`),
// start-up's mends, the high scores and the hall of fame loaded, the clock
// test, then MonthOfTheDay and BonusOfTheDay.
DayStart StartTheDay(const DayRecords& day, const DayHooks& hooks);

// The month's step on records loaded as StartTheDay loads them.
MonthStep MonthOfTheDay(const DayRecords& day, const DayHooks& hooks);

// The day's-high bonus on records loaded as StartTheDay loads them, unless
// the month rolled over in this start or the clock is behind.
BonusStep BonusOfTheDay(const DayRecords& day, bool monthRolledOver, const DayHooks& hooks);

}  // namespace fm
