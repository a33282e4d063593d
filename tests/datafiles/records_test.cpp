/*
 * Checks the encoders and decoders of the four record types against the file layout. New records
 * are compared with the byte images from expected_bytes.h, changed ones go through Encode and
 * Decode and back, and some encoded bytes are altered by hand to see how damaged texts are read.
 * The last test walks the field tables and compares them with the same layout.
 */
#include "datafiles/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "expected_bytes.h"

namespace fm {
namespace {

// Copies an encoded record into a vector, the type the expected images have, so that the two can
// be compared.
template <class Array>
std::vector<std::uint8_t> Vec(const Array& a) {
  return std::vector<std::uint8_t>(a.begin(), a.end());
}

SixByteReal R(double v) { return SixByteReal::FromDouble(v); }

TEST(RecordLayout, CreationValuesAreTheFileBytes) {
  EXPECT_EQ(Vec(NewPlayerRecordFor(0, "John Smith").Encode()), test::NewPlayerBytes(0, "John Smith"));
  // 258 has different low and high bytes, 2 and 1, so swapped bytes would show; with 0 they would
  // not.
  EXPECT_EQ(Vec(NewPlayerRecordFor(258, "A").Encode()), test::NewPlayerBytes(258, "A"));
  EXPECT_EQ(Vec(NewGameSettingsFor("Mar").Encode()), test::NewSettingsBytes("Mar"));
  EXPECT_EQ(Vec(ClearedHighScoreTable().Encode()), test::ClearedHighScoreBytes());
  EXPECT_EQ(Vec(NewHallOfFameFor("Dec").Encode()), test::NewHallOfFameBytes("Dec"));
}

TEST(RecordLayout, NewPlayerNameIsCutToThirty) {
  std::string name(40, 'x');
  EXPECT_EQ(NewPlayerRecordFor(1, name).PlayerName, std::string(30, 'x'));
}

TEST(RecordLayout, EveryFieldSurvivesEncodeAndDecode) {
  PlayerRecord p;
  p.RecordNumber = -2;
  p.PlayerName = "Zed";
  p.TotalScore = R(1234567);
  p.TodayScore = R(-250);
  p.RollsToday = 7;
  p.RollsAllowed = 500;
  // Negative values check that the sign survives, and -70000 further down also needs more than 16
  // bits.
  p.MinutesLeft = -1;
  p.LastPlayed = "12/09/05";
  PlayerRecord q = PlayerRecord::Decode(p.Encode());
  EXPECT_EQ(Vec(q.Encode()), Vec(p.Encode()));
  // Equal bytes alone could hide a field that Encode leaves out both times, so some values are
  // also checked one by one.
  EXPECT_EQ(q.RecordNumber, -2);
  EXPECT_EQ(q.TodayScore.ToDouble(), -250);
  EXPECT_EQ(q.MinutesLeft, -1);

  GameSettings s = NewGameSettingsFor("Jan");
  s.BellsOn = false;
  s.SysopLevel = -70000;
  s.RollsPerDay = 321;
  s.TodayHighScore = R(777);
  // 255 is the longest text that a single length byte can describe.
  s.TodayHighName = std::string(255, 'n');
  s.TodayHighDate = "01/02/03";
  s.JackpotAmount = R(98765);
  GameSettings t = GameSettings::Decode(s.Encode());
  EXPECT_EQ(Vec(t.Encode()), Vec(s.Encode()));
  EXPECT_EQ(t.SysopLevel, -70000);
  EXPECT_EQ(t.TodayHighName.size(), 255u);

  HighScoreTable h = ClearedHighScoreTable();
  // The last slot is used because a wrong stride or base offset shifts it the furthest.
  h.Names[9] = "Last";
  h.Scores[9] = R(5);
  EXPECT_EQ(HighScoreTable::Decode(h.Encode()).Names[9], "Last");
  EXPECT_EQ(HighScoreTable::Decode(h.Encode()).Scores[9].ToDouble(), 5);

  HallOfFame f = NewHallOfFameFor("Feb");
  f.ChampionNames[11] = "December";
  f.ChampionScores[11] = R(42);
  EXPECT_EQ(HallOfFame::Decode(f.Encode()).ChampionNames[11], "December");
  EXPECT_EQ(HallOfFame::Decode(f.Encode()).ChampionScores[11].ToDouble(), 42);
}

// A damaged length byte reads as the field's capacity, never past it.
TEST(RecordLayout, LengthByteAboveCapacityReadsAsCapacity) {
  auto player = NewPlayerRecordFor(0, "John").Encode();
  player[2] = 255;        // name, capacity 30
  player[51] = 200;       // last played, capacity 8
  // Offsets 3 to 32 are the whole room for the name; once filled, a read cut to capacity gives
  // exactly thirty letters.
  for (int i = 3; i < 33; ++i) player[i] = 'N';
  PlayerRecord p = PlayerRecord::Decode(player);
  EXPECT_EQ(p.PlayerName, std::string(30, 'N'));
  EXPECT_EQ(p.LastPlayed.size(), 8u);
  EXPECT_EQ(p.TotalScore.ToDouble(), 1000);  // the next field is untouched

  auto hall = NewHallOfFameFor("Mar").Encode();
  hall[0] = 9;  // month, capacity 3
  EXPECT_EQ(HallOfFame::Decode(hall).Month, "Mar");

  auto table = ClearedHighScoreTable().Encode();
  // The last name has its length byte at 279 and its text up to 309, so a length of 31 would reach
  // the score at 310.
  table[31 * 9] = 31;  // last name: capacity 30, next byte is the first score
  EXPECT_EQ(HighScoreTable::Decode(table).Names[9].size(), 30u);
}

TEST(RecordLayout, BytesBehindATextAreNotRead) {
  auto bytes = NewPlayerRecordFor(0, "Al").Encode();
  // The length is at 2 and the letters at 3 and 4, which makes 5 the first byte past the text.
  bytes[5] = 'Z';  // behind "Al"
  EXPECT_EQ(PlayerRecord::Decode(bytes).PlayerName, "Al");
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

// The field tables lay the fields end to end between the reserved areas,
// as the encoders write them.
TEST(RecordLayout, FieldsLieEndToEndBetweenTheReservedAreas) {
  struct Case {
    const std::vector<FieldLayout>& fields;
    std::size_t first, end;
  };
  // Each end lies 100 bytes before the end of its record, for example 60 of 160; the settings
  // fields also start only at 768.
  const Case cases[] = {{PlayerRecordLayout(), 0, 60},
                        {HighScoreTableLayout(), 0, 370},
                        {HallOfFameLayout(), 0, 448},
                        {GameSettingsLayout(), 768, 1163}};
  for (const Case& c : cases) {
    // Sorted in a copy, so the tables may list their fields in any order.
    std::vector<FieldLayout> sorted = c.fields;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::size_t at = c.first;
    for (const FieldLayout& f : sorted) {
      // A gap or an overlap shows at the field after it: the player name at 2 takes 31 bytes, so
      // the next field must start at 33.
      EXPECT_EQ(f.offset, at) << f.name;
      at = f.offset + f.Size();
    }
    EXPECT_EQ(at, c.end);
  }
  const auto settings = NewGameSettingsFor("Mar").Encode();
  for (const FieldLayout& f : GameSettingsLayout()) {
    if (f.name == "TodayHighName") {
      // The table's offset must point at the length byte that the encoder wrote, which ties the
      // two together.
      EXPECT_EQ(settings[f.offset], 6);  // "No-One"
    }
  }
}

}  // namespace
}  // namespace fm
