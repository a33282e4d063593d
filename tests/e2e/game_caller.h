// A caller driving the real program through a local logon on a pseudo-
// terminal: it answers each screen as it appears, plays a number of turns
// and keeps its own account of every turn from the dice and the total on
// the play board. Several of them can be driven side by side.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "game/game.h"
#include "support/pty_session.h"

namespace fm::test {

inline const char* kPipGlyph = "\xE2\x96\xA0";  // 0xFE as the terminal shows it

inline std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline SessionOptions GameOptions(const std::string& dir, const std::string& faketime) {
  SessionOptions options;
  options.program = FM_BINARY;
  options.args = {"game.cfg", "/L"};
  options.workingDirectory = dir;
  if (HaveFaketime()) options.faketime = faketime;
  return options;
}

inline void WriteGameConfig(const TempDir& dir) {
  dir.Write("game.cfg", "GAP\r\n.\\\r\nLOCAL\r\ne2e game\r\n0\r\n");
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<PlayerRecord> ReadPlayers(const TempDir& dir) {
  auto bytes = ReadAll(dir.File("data/FltMRLIN.Dat"));
  std::vector<PlayerRecord> players;
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    players.push_back(PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize>(bytes.data() + at, kPlayerRecordSize)));
  }
  return players;
}

template <class Record, std::size_t Size>
Record ReadSingle(const TempDir& dir, const char* name) {
  auto bytes = ReadAll(dir.File(name));
  std::array<std::uint8_t, Size> record{};
  EXPECT_EQ(bytes.size(), Size) << name;
  std::copy_n(bytes.begin(), std::min(bytes.size(), Size), record.begin());
  return Record::Decode(record);
}

inline GameSettings ReadSettings(const TempDir& dir) {
  return ReadSingle<GameSettings, kGameSettingsSize>(dir, "data/Stats.Dat");
}
inline HallOfFame ReadHall(const TempDir& dir) { return ReadSingle<HallOfFame, kHallOfFameSize>(dir, "data/HallFame.Dat"); }
inline HighScoreTable ReadScores(const TempDir& dir) {
  return ReadSingle<HighScoreTable, kHighScoreTableSize>(dir, "data/HighScor.Dat");
}

class GameCaller {
 public:
  enum class State { Name, Title, MainMenu, TodaysHigh, Choice, Bet, Closing, Exiting, Exited, Failed };

  GameCaller(const SessionOptions& options, std::string name, int turns, std::uint32_t seed, bool play = true)
      : session(options), name_(std::move(name)), turnsWanted_(turns), play_(play), random_(seed) {}

  // Answers what the screen shows now; gives true when something was sent.
  bool Poll() {
    session.Pump(0);
    const std::string text = session.ScreenDump();
    auto has = [&](const char* what) { return text.find(what) != std::string::npos; };
    switch (state_) {
      case State::Name:
        if (!has("Please enter your name: ")) return false;
        Send(name_ + "\r", State::Title);
        return true;
      case State::Title:
        if (!has("PAUSE")) return false;
        Send(" ", State::MainMenu);
        return true;
      case State::MainMenu:
        if (!has("Play Marlin")) return false;
        if (play_) {
          Send("P", State::TodaysHigh);
        } else {
          Send("Q", State::Closing);
        }
        return true;
      case State::TodaysHigh:
        if (!has("Today's High")) return false;
        Send(" ", State::Choice);
        return true;
      case State::Choice:
        return AtChoice(has("You're out of"));
      case State::Bet:
        if (session.ScreenText(16).find("Enter bet, ") == std::string::npos) return false;
        Send(std::to_string(bet_) + "\r", State::Choice);
        betPending_ = true;
        return true;
      case State::Closing:
        if (!has("Quit to BBS")) return false;
        Send("Q", State::Exiting);
        return true;
      case State::Exiting:
        if (auto code = session.WaitForExit(0)) {
          exitCode = *code;
          state_ = State::Exited;
        }
        return false;
      case State::Exited:
      case State::Failed:
        return false;
    }
    return false;
  }

  // SIGKILL to the program at whatever it is doing.
  void Kill() {
    session.Kill(9);
    if (auto code = session.WaitForExit(5000)) exitCode = *code;
    state_ = State::Exited;
  }

  bool Finished() const { return state_ == State::Exited || state_ == State::Failed; }
  State state() const { return state_; }

  PtySession session;
  // The caller's own account.
  int turnsPlayed = 0;
  double wins = 0;     // created by won bets
  double losses = 0;   // moved into the jackpot
  int jackpots = 0;    // each pays the jackpot and makes 10,000 anew
  double jackpotsPaid = 0;
  double lastTotal = 1000;
  int exitCode = -1;
  std::string failure;

 private:
  void Send(const std::string& keys, State next) {
    session.Send(keys);
    state_ = next;
  }

  void Fail(const std::string& why) {
    failure = name_ + ": " + why + "\n" + session.ScreenDump();
    state_ = State::Failed;
  }

  double TotalOnBoard() {
    std::string digits;
    for (char c : session.ScreenText(12)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    return digits.empty() ? -1 : std::stod(digits);
  }

  Dice DiceOnBoard() {
    Dice dice{};
    for (int n = 0; n < 6; ++n) {
      int pips = 0;
      for (int row = 5; row <= 9; ++row) {
        for (int column = 2 + 13 * n; column < 2 + 13 * n + 13; ++column) {
          pips += session.CellAt(column, row).text == kPipGlyph;
        }
      }
      dice[n] = static_cast<std::uint8_t>(pips);
    }
    return dice;
  }

  bool AtChoice(bool outOfSomething) {
    if (outOfSomething) {
      Send(" ", State::Closing);
      return true;
    }
    const std::string prompt = session.ScreenText(16);
    if (prompt.find("Your choice : ") == std::string::npos || prompt.find("Selection") != std::string::npos) {
      return false;
    }
    session.Pump(20);  // the rest of the same screen update
    const double total = TotalOnBoard();
    if (betPending_) {
      betPending_ = false;
      const Dice dice = DiceOnBoard();
      const double delta = total - lastTotal;
      if (IsJackpot(dice)) {
        ++jackpots;
        jackpotsPaid += delta;
        if (delta < 10000) Fail("jackpot paid " + std::to_string(delta));
      } else if (BetWins(key_, dice)) {
        wins += bet_ * PayoffFactor(key_);
        if (delta != bet_ * PayoffFactor(key_)) Fail("win of " + std::to_string(delta));
      } else {
        losses += bet_;
        if (delta != -bet_) Fail("loss of " + std::to_string(delta));
      }
    }
    lastTotal = total;
    if (state_ == State::Failed) return false;
    if (turnsPlayed == turnsWanted_ || total < 1) {
      Send("Q", State::Closing);
      return true;
    }
    static const char kKeys[] = "ABCDEFGHIJPS";
    key_ = kKeys[random_() % 12];
    bet_ = std::min<int>(static_cast<int>(total), 1 + static_cast<int>(random_() % 30));
    ++turnsPlayed;
    Send(std::string(1, key_), State::Bet);
    return true;
  }

  State state_ = State::Name;
  std::string name_;
  int turnsWanted_;
  bool play_;
  std::mt19937 random_;
  char key_ = 'A';
  int bet_ = 0;
  bool betPending_ = false;
};

// Drives the callers side by side until all are done or time runs out.
inline bool DriveAll(std::vector<std::unique_ptr<GameCaller>>& callers, int timeoutMilliseconds,
                     const std::function<void()>& eachRound = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    bool any = false, all = true;
    for (auto& caller : callers) {
      any |= caller->Poll();
      all &= caller->Finished();
    }
    if (eachRound) eachRound();
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!any) ::usleep(2000);
  }
}

}  // namespace fm::test
