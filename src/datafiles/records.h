// The four fixed-size records of the data directory and their byte layout.
// Texts are kept as std::string within their capacity; Encode writes the
// exact file bytes (reserved bytes and bytes behind a text as zero), Decode
// reads them back and never reads past the given bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/six_byte_real.h"

namespace fm {

constexpr std::size_t kPlayerRecordSize = 160;
constexpr std::size_t kHighScoreTableSize = 470;
constexpr std::size_t kHallOfFameSize = 548;
constexpr std::size_t kGameSettingsSize = 1263;

constexpr std::size_t kPlayerNameCapacity = 30;
constexpr std::size_t kDateCapacity = 8;
constexpr int kHighScorePlaces = 10;
constexpr int kMonths = 12;
constexpr std::int32_t kMaxPlayers = 32767;

struct PlayerRecord {
  std::int16_t RecordNumber = 0;
  std::string PlayerName;  // at most 30
  SixByteReal TotalScore;
  SixByteReal TodayScore;
  std::int16_t RollsToday = 0;
  std::int16_t RollsAllowed = 0;
  std::int16_t MinutesLeft = 0;
  std::string LastPlayed;  // at most 8

  using Bytes = std::array<std::uint8_t, kPlayerRecordSize>;
  Bytes Encode() const;
  static PlayerRecord Decode(std::span<const std::uint8_t, kPlayerRecordSize> bytes);
};

// Two fields read straight from a player record's bytes, so that a pass over
// every player decodes only the records it wants: the name as Decode gives
// it (a length byte above 30 reads as 30) and the total score.
constexpr std::size_t kPlayerNameOffset = 2;
constexpr std::size_t kTotalScoreOffset = 33;

inline std::string_view PlayerNameField(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  const std::size_t length = std::min<std::size_t>(bytes[kPlayerNameOffset], kPlayerNameCapacity);
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + kPlayerNameOffset + 1), length);
}

inline std::span<const std::uint8_t, 6> PlayerTotalScoreBytes(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  return bytes.subspan<kTotalScoreOffset, 6>();
}

inline SixByteReal PlayerTotalScoreField(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  std::array<std::uint8_t, 6> score;
  std::copy_n(bytes.begin() + kTotalScoreOffset, score.size(), score.begin());
  return SixByteReal::FromBytes(score);
}

struct HighScoreTable {
  std::array<std::string, kHighScorePlaces> Names;  // each at most 30
  std::array<SixByteReal, kHighScorePlaces> Scores;

  using Bytes = std::array<std::uint8_t, kHighScoreTableSize>;
  Bytes Encode() const;
  static HighScoreTable Decode(std::span<const std::uint8_t, kHighScoreTableSize> bytes);
};

struct HallOfFame {
  std::string Month;  // at most 3
  std::array<std::string, kMonths> ChampionNames;  // each at most 30, January first
  std::array<SixByteReal, kMonths> ChampionScores;

  using Bytes = std::array<std::uint8_t, kHallOfFameSize>;
  Bytes Encode() const;
  static HallOfFame Decode(std::span<const std::uint8_t, kHallOfFameSize> bytes);
};

struct SpareHolder {
  std::string Name;  // at most 30
  SixByteReal Score;
  std::string Date;  // at most 10
};

struct GameSettings {
  bool BellsOn = false;
  std::int32_t SysopLevel = 0;
  std::int16_t RollsPerDay = 0;
  SixByteReal TodayHighScore;
  std::string TodayHighName;  // at most 255
  std::string CreatedMonth;   // at most 10
  std::string TodayHighDate;  // at most 10
  std::int16_t DataVersion = 0;
  SpareHolder SpareHolder1;
  SpareHolder SpareHolder2;
  SixByteReal JackpotAmount;

  using Bytes = std::array<std::uint8_t, kGameSettingsSize>;
  Bytes Encode() const;
  static GameSettings Decode(std::span<const std::uint8_t, kGameSettingsSize> bytes);
};

// Where each field lies in its record's bytes, for reading a damaged file
// field by field. Arrays are listed element by element ("Names[0]").
enum class FieldKind { Int16, Int32, Boolean, Real, Text };
struct FieldLayout {
  std::string name;
  std::size_t offset = 0;
  FieldKind kind = FieldKind::Int16;
  std::size_t capacity = 0;  // texts: the most characters; the field is capacity + 1 bytes
  std::size_t Size() const;
};
const std::vector<FieldLayout>& PlayerRecordLayout();
const std::vector<FieldLayout>& HighScoreTableLayout();
const std::vector<FieldLayout>& HallOfFameLayout();
const std::vector<FieldLayout>& GameSettingsLayout();

// Creation values. Text fields that take the caller's name or today's month
// are given as arguments so the records stay free of the door's state.
PlayerRecord NewPlayerRecordFor(std::int16_t number, const std::string& name);
HighScoreTable ClearedHighScoreTable();
HallOfFame NewHallOfFameFor(const std::string& month);
GameSettings NewGameSettingsFor(const std::string& month);

}  // namespace fm
