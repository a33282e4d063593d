// The month's and the day's steps on the data files, as the first start of
// a day takes them. The door's calendar runs them around its caller; the
// sysop's tool runs them without one (flintmarlin-admin daily). Each step
// holds its node lock; the rules are those of rules.h.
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

}  // namespace fm
