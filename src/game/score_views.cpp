#include <string>

#include "datafiles/datafiles.h"
#include "datafiles/rules.h"
#include "door/output.h"
#include "game/game.h"
#include "screens/screens.h"
#include "base/format.h"
#include "text/say.h"

namespace fm {
namespace {

std::string ScoreField(SixByteReal value) { return PadLeft(PointsText(value), 16); }

void SayAt(int column, int row, const std::string& text) {
  DoorGotoXY(column, row);
  Say(text);
}

}  // namespace

void ShowYourInfo(const GameState& game) {
  const PlayerRecord& player = game.CurrentPlayer;
  ShowYourInfoFrame();
  DoorSetColor(kLightBlue, kBlack);
  SayAt(33, 10, player.PlayerName);
  SayAt(33, 12, PointsText(player.TodayScore));
  SayAt(33, 14, PointsText(player.TotalScore));
  SayAt(33, 16, IntegerText(player.RollsToday) + " of " + IntegerText(player.RollsAllowed));
  SayAt(33, 18, player.LastPlayed);
  DoorGotoXY(33, 22);
  PauseKey();
}

void ShowHighScores(GameState& game) {
  ScreenReset();
  // On a disk that takes no writes the table shown is the one last read.
  TrySaving(game, [&] { game.HighScoreTable = RebuildHighScores(game.Store); });
  ShowHighScoresFrame();
  const HighScoreTable& table = game.HighScoreTable;
  for (int place = 1; place <= kHighScorePlaces; ++place) {
    const std::string& name = table.Names[place - 1];
    if (name == kNoHolderName) {
      DoorSetColor(kDarkGrey, kBlack);
    } else {
      DoorSetColor(place == 1 ? kWhite : kLightBlue, kBlack);
    }
    SayAt(17, 11 + place, name);
    SayAt(50, 11 + place, ScoreField(table.Scores[place - 1]));
  }
  DoorGotoXY(34, 22);
  PauseKey();
}

void ShowMonthlyChamps(const GameState& game) {
  ScreenReset();
  ShowMonthlyChampsFrame();
  const HallOfFame& hall = game.HallOfFame;
  for (int month = 1; month <= kMonths; ++month) {
    const std::string& name = hall.ChampionNames[month - 1];
    DoorSetColor(name == kNoChampionName ? kDarkGrey : kLightBlue, kBlack);
    SayAt(18, 9 + month, name);
    SayAt(50, 9 + month, ScoreField(hall.ChampionScores[month - 1]));
  }
  DoorGotoXY(34, 22);
  PauseKey();
}

}  // namespace fm
