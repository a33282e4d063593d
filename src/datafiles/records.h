// The four fixed-size records of the data directory and their byte layout.
// Texts are kept as std::string within their capacity; Encode writes the
// exact file bytes (reserved bytes and bytes behind a text as zero), Decode
// reads them back and never reads past the given bytes.
//
// Each record states its layout once, in its Fields: every field's name,
// offset, capacity (texts) and the sysop's tool's JSON key, with the member
// that holds it (whose type gives the field's kind). Encode, Decode, the
// layouts data_check reads a damaged file by, and the tool's JSON all
// follow that one table.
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

// One field of a record, as its Fields gives it to a visitor together with
// the member that holds it: visit(const FieldSpec&, member).
struct FieldSpec {
  std::string_view name;        // "PlayerName"; an array's elements share it
  int index = -1;               // the element of an array ("Names[3]"), else -1
  std::size_t offset = 0;       // in the record's bytes
  std::size_t capacity = 0;     // texts: the most characters (capacity + 1 bytes)
  std::string_view json = {};   // the sysop's tool's key; empty: not shown
};

// Two fields read straight from a player record's bytes, so that a pass over
// every player decodes only the records it wants: the name as Decode gives
// it (a length byte above 30 reads as 30) and the total score.
constexpr std::size_t kPlayerNameOffset = 2;
constexpr std::size_t kTotalScoreOffset = 33;

// An array of names of 30 characters one after another from `namesAt`, and
// an array of their scores from `scoresAt`: the high scores' and the hall
// of fame's layout.
template <class Names, class Scores, class Visit>
void NameAndScoreFields(std::string_view namesField, std::size_t namesAt, Names& names, std::string_view scoresField,
                        std::size_t scoresAt, Scores& scores, Visit& field) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    field(FieldSpec{namesField, static_cast<int>(i), namesAt + (kPlayerNameCapacity + 1) * i, kPlayerNameCapacity},
          names[i]);
  }
  for (std::size_t i = 0; i < scores.size(); ++i) {
    field(FieldSpec{scoresField, static_cast<int>(i), scoresAt + 6 * i}, scores[i]);
  }
}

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

  template <class Record, class Visit>
  static void Fields(Record& r, Visit&& field) {
    field(FieldSpec{"RecordNumber", -1, 0}, r.RecordNumber);
    field(FieldSpec{"PlayerName", -1, kPlayerNameOffset, kPlayerNameCapacity, "name"}, r.PlayerName);
    field(FieldSpec{"TotalScore", -1, kTotalScoreOffset, 0, "total_score"}, r.TotalScore);
    field(FieldSpec{"TodayScore", -1, 39, 0, "today_score"}, r.TodayScore);
    field(FieldSpec{"RollsToday", -1, 45, 0, "rolls_today"}, r.RollsToday);
    field(FieldSpec{"RollsAllowed", -1, 47, 0, "rolls_allowed"}, r.RollsAllowed);
    field(FieldSpec{"MinutesLeft", -1, 49, 0, "minutes_left"}, r.MinutesLeft);
    field(FieldSpec{"LastPlayed", -1, 51, kDateCapacity, "last_played"}, r.LastPlayed);
  }
};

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

  template <class Record, class Visit>
  static void Fields(Record& r, Visit&& field) {
    NameAndScoreFields("Names", 0, r.Names, "Scores", 310, r.Scores, field);
  }
};

struct HallOfFame {
  std::string Month;  // at most 3
  std::array<std::string, kMonths> ChampionNames;  // each at most 30, January first
  std::array<SixByteReal, kMonths> ChampionScores;

  using Bytes = std::array<std::uint8_t, kHallOfFameSize>;
  Bytes Encode() const;
  static HallOfFame Decode(std::span<const std::uint8_t, kHallOfFameSize> bytes);

  template <class Record, class Visit>
  static void Fields(Record& r, Visit&& field) {
    field(FieldSpec{"Month", -1, 0, 3}, r.Month);
    NameAndScoreFields("ChampionNames", 4, r.ChampionNames, "ChampionScores", 376, r.ChampionScores, field);
  }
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

  template <class Record, class Visit>
  static void Fields(Record& r, Visit&& field) {
    field(FieldSpec{"BellsOn", -1, 768, 0, "bells_on"}, r.BellsOn);
    field(FieldSpec{"SysopLevel", -1, 769, 0, "sysop_level"}, r.SysopLevel);
    field(FieldSpec{"RollsPerDay", -1, 773, 0, "rolls_per_day"}, r.RollsPerDay);
    field(FieldSpec{"TodayHighScore", -1, 775, 0, "today_high_score"}, r.TodayHighScore);
    field(FieldSpec{"TodayHighName", -1, 781, 255, "today_high_name"}, r.TodayHighName);
    field(FieldSpec{"CreatedMonth", -1, 1037, 10}, r.CreatedMonth);
    field(FieldSpec{"TodayHighDate", -1, 1048, 10, "today_high_date"}, r.TodayHighDate);
    field(FieldSpec{"DataVersion", -1, 1059, 0, "data_version"}, r.DataVersion);
    field(FieldSpec{"SpareHolder1.Name", -1, 1061, kPlayerNameCapacity}, r.SpareHolder1.Name);
    field(FieldSpec{"SpareHolder1.Score", -1, 1092}, r.SpareHolder1.Score);
    field(FieldSpec{"SpareHolder1.Date", -1, 1098, 10}, r.SpareHolder1.Date);
    field(FieldSpec{"SpareHolder2.Name", -1, 1109, kPlayerNameCapacity}, r.SpareHolder2.Name);
    field(FieldSpec{"SpareHolder2.Score", -1, 1140}, r.SpareHolder2.Score);
    field(FieldSpec{"SpareHolder2.Date", -1, 1146, 10}, r.SpareHolder2.Date);
    field(FieldSpec{"JackpotAmount", -1, 1157, 0, "jackpot"}, r.JackpotAmount);
  }
};

// Where each field lies in its record's bytes, for reading a damaged file
// field by field: the records' Fields as a list. Arrays are listed element
// by element ("Names[0]").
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
