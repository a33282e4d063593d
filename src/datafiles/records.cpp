#include "datafiles/records.h"

#include <algorithm>

#include "datafiles/rules.h"

namespace fm {
namespace {

class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}
  void Int16(std::size_t at, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    out_[at] = static_cast<std::uint8_t>(u & 0xFF);
    out_[at + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  void Int32(std::size_t at, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
  }
  void Bool(std::size_t at, bool v) { out_[at] = v ? 1 : 0; }
  void Real(std::size_t at, SixByteReal v) { std::copy(v.bytes().begin(), v.bytes().end(), out_.begin() + static_cast<std::ptrdiff_t>(at)); }
  // Length byte and text; the rest of the field stays as it is (zero).
  void Text(std::size_t at, std::size_t capacity, const std::string& text) {
    std::size_t n = std::min(text.size(), capacity);
    out_[at] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) out_[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }

 private:
  std::span<std::uint8_t> out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::int16_t Int16(std::size_t at) const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(in_[at] | (in_[at + 1] << 8)));
  }
  std::int32_t Int32(std::size_t at) const {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in_[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
  }
  bool Bool(std::size_t at) const { return in_[at] != 0; }
  SixByteReal Real(std::size_t at) const {
    std::array<std::uint8_t, 6> b{};
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(at), 6, b.begin());
    return SixByteReal::FromBytes(b);
  }
  // A length byte above the capacity (a damaged file) reads as the capacity.
  std::string Text(std::size_t at, std::size_t capacity) const {
    std::size_t n = std::min<std::size_t>(in_[at], capacity);
    return std::string(reinterpret_cast<const char*>(in_.data() + at + 1), n);
  }

 private:
  std::span<const std::uint8_t> in_;
};

// PlayerRecord
constexpr std::size_t kPlRecordNumber = 0, kPlName = kPlayerNameOffset, kPlTotal = kTotalScoreOffset, kPlToday = 39, kPlRollsToday = 45,
                      kPlRollsAllowed = 47, kPlMinutes = 49, kPlLastPlayed = 51;
// HighScoreTable
constexpr std::size_t kHsNames = 0, kHsScores = 310;
// HallOfFame
constexpr std::size_t kHfMonth = 0, kHfNames = 4, kHfScores = 376;
// GameSettings
constexpr std::size_t kGsBells = 768, kGsSysopLevel = 769, kGsRollsPerDay = 773, kGsTodayHighScore = 775,
                      kGsTodayHighName = 781, kGsCreatedMonth = 1037, kGsTodayHighDate = 1048, kGsDataVersion = 1059,
                      kGsSpare1 = 1061, kGsSpare2 = 1109, kGsJackpot = 1157;
constexpr std::size_t kNameField = kPlayerNameCapacity + 1;

void WriteSpare(Writer& w, std::size_t at, const SpareHolder& s) {
  w.Text(at, kPlayerNameCapacity, s.Name);
  w.Real(at + 31, s.Score);
  w.Text(at + 37, 10, s.Date);
}

SpareHolder ReadSpare(const Reader& r, std::size_t at) {
  return SpareHolder{r.Text(at, kPlayerNameCapacity), r.Real(at + 31), r.Text(at + 37, 10)};
}

SixByteReal Real(double v) { return SixByteReal::FromDouble(v); }

}  // namespace

PlayerRecord::Bytes PlayerRecord::Encode() const {
  Bytes b{};
  Writer w(b);
  w.Int16(kPlRecordNumber, RecordNumber);
  w.Text(kPlName, kPlayerNameCapacity, PlayerName);
  w.Real(kPlTotal, TotalScore);
  w.Real(kPlToday, TodayScore);
  w.Int16(kPlRollsToday, RollsToday);
  w.Int16(kPlRollsAllowed, RollsAllowed);
  w.Int16(kPlMinutes, MinutesLeft);
  w.Text(kPlLastPlayed, kDateCapacity, LastPlayed);
  return b;
}

PlayerRecord PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  Reader r(bytes);
  PlayerRecord p;
  p.RecordNumber = r.Int16(kPlRecordNumber);
  p.PlayerName = r.Text(kPlName, kPlayerNameCapacity);
  p.TotalScore = r.Real(kPlTotal);
  p.TodayScore = r.Real(kPlToday);
  p.RollsToday = r.Int16(kPlRollsToday);
  p.RollsAllowed = r.Int16(kPlRollsAllowed);
  p.MinutesLeft = r.Int16(kPlMinutes);
  p.LastPlayed = r.Text(kPlLastPlayed, kDateCapacity);
  return p;
}

HighScoreTable::Bytes HighScoreTable::Encode() const {
  Bytes b{};
  Writer w(b);
  for (std::size_t k = 0; k < kHighScorePlaces; ++k) {
    w.Text(kHsNames + kNameField * k, kPlayerNameCapacity, Names[k]);
    w.Real(kHsScores + 6 * k, Scores[k]);
  }
  return b;
}

HighScoreTable HighScoreTable::Decode(std::span<const std::uint8_t, kHighScoreTableSize> bytes) {
  Reader r(bytes);
  HighScoreTable t;
  for (std::size_t k = 0; k < kHighScorePlaces; ++k) {
    t.Names[k] = r.Text(kHsNames + kNameField * k, kPlayerNameCapacity);
    t.Scores[k] = r.Real(kHsScores + 6 * k);
  }
  return t;
}

HallOfFame::Bytes HallOfFame::Encode() const {
  Bytes b{};
  Writer w(b);
  w.Text(kHfMonth, 3, Month);
  for (std::size_t m = 0; m < kMonths; ++m) {
    w.Text(kHfNames + kNameField * m, kPlayerNameCapacity, ChampionNames[m]);
    w.Real(kHfScores + 6 * m, ChampionScores[m]);
  }
  return b;
}

HallOfFame HallOfFame::Decode(std::span<const std::uint8_t, kHallOfFameSize> bytes) {
  Reader r(bytes);
  HallOfFame h;
  h.Month = r.Text(kHfMonth, 3);
  for (std::size_t m = 0; m < kMonths; ++m) {
    h.ChampionNames[m] = r.Text(kHfNames + kNameField * m, kPlayerNameCapacity);
    h.ChampionScores[m] = r.Real(kHfScores + 6 * m);
  }
  return h;
}

GameSettings::Bytes GameSettings::Encode() const {
  Bytes b{};
  Writer w(b);
  w.Bool(kGsBells, BellsOn);
  w.Int32(kGsSysopLevel, SysopLevel);
  w.Int16(kGsRollsPerDay, RollsPerDay);
  w.Real(kGsTodayHighScore, TodayHighScore);
  w.Text(kGsTodayHighName, 255, TodayHighName);
  w.Text(kGsCreatedMonth, 10, CreatedMonth);
  w.Text(kGsTodayHighDate, 10, TodayHighDate);
  w.Int16(kGsDataVersion, DataVersion);
  WriteSpare(w, kGsSpare1, SpareHolder1);
  WriteSpare(w, kGsSpare2, SpareHolder2);
  w.Real(kGsJackpot, JackpotAmount);
  return b;
}

GameSettings GameSettings::Decode(std::span<const std::uint8_t, kGameSettingsSize> bytes) {
  Reader r(bytes);
  GameSettings s;
  s.BellsOn = r.Bool(kGsBells);
  s.SysopLevel = r.Int32(kGsSysopLevel);
  s.RollsPerDay = r.Int16(kGsRollsPerDay);
  s.TodayHighScore = r.Real(kGsTodayHighScore);
  s.TodayHighName = r.Text(kGsTodayHighName, 255);
  s.CreatedMonth = r.Text(kGsCreatedMonth, 10);
  s.TodayHighDate = r.Text(kGsTodayHighDate, 10);
  s.DataVersion = r.Int16(kGsDataVersion);
  s.SpareHolder1 = ReadSpare(r, kGsSpare1);
  s.SpareHolder2 = ReadSpare(r, kGsSpare2);
  s.JackpotAmount = r.Real(kGsJackpot);
  return s;
}

std::size_t FieldLayout::Size() const {
  switch (kind) {
    case FieldKind::Int16:
      return 2;
    case FieldKind::Int32:
      return 4;
    case FieldKind::Boolean:
      return 1;
    case FieldKind::Real:
      return 6;
    case FieldKind::Text:
      return capacity + 1;
  }
  return 0;
}

namespace {

FieldLayout Text(std::string name, std::size_t at, std::size_t capacity) {
  return FieldLayout{std::move(name), at, FieldKind::Text, capacity};
}
FieldLayout Number(std::string name, std::size_t at, FieldKind kind) { return FieldLayout{std::move(name), at, kind, 0}; }
std::string Element(const char* name, std::size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

// `count` names of 30 characters one after another, and their scores.
void AddNamesAndScores(std::vector<FieldLayout>& fields, const char* names, std::size_t namesAt, const char* scores,
                       std::size_t scoresAt, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) fields.push_back(Text(Element(names, i), namesAt + kNameField * i, kPlayerNameCapacity));
  for (std::size_t i = 0; i < count; ++i) fields.push_back(Number(Element(scores, i), scoresAt + 6 * i, FieldKind::Real));
}

void AddSpare(std::vector<FieldLayout>& fields, const char* name, std::size_t at) {
  fields.push_back(Text(std::string(name) + ".Name", at, kPlayerNameCapacity));
  fields.push_back(Number(std::string(name) + ".Score", at + 31, FieldKind::Real));
  fields.push_back(Text(std::string(name) + ".Date", at + 37, 10));
}

}  // namespace

const std::vector<FieldLayout>& PlayerRecordLayout() {
  static const std::vector<FieldLayout> fields = {
      Number("RecordNumber", kPlRecordNumber, FieldKind::Int16), Text("PlayerName", kPlName, kPlayerNameCapacity),
      Number("TotalScore", kPlTotal, FieldKind::Real),          Number("TodayScore", kPlToday, FieldKind::Real),
      Number("RollsToday", kPlRollsToday, FieldKind::Int16),    Number("RollsAllowed", kPlRollsAllowed, FieldKind::Int16),
      Number("MinutesLeft", kPlMinutes, FieldKind::Int16),      Text("LastPlayed", kPlLastPlayed, kDateCapacity)};
  return fields;
}

const std::vector<FieldLayout>& HighScoreTableLayout() {
  static const std::vector<FieldLayout> fields = [] {
    std::vector<FieldLayout> f;
    AddNamesAndScores(f, "Names", kHsNames, "Scores", kHsScores, kHighScorePlaces);
    return f;
  }();
  return fields;
}

const std::vector<FieldLayout>& HallOfFameLayout() {
  static const std::vector<FieldLayout> fields = [] {
    std::vector<FieldLayout> f{Text("Month", kHfMonth, 3)};
    AddNamesAndScores(f, "ChampionNames", kHfNames, "ChampionScores", kHfScores, kMonths);
    return f;
  }();
  return fields;
}

const std::vector<FieldLayout>& GameSettingsLayout() {
  static const std::vector<FieldLayout> fields = [] {
    std::vector<FieldLayout> f{Number("BellsOn", kGsBells, FieldKind::Boolean),
                               Number("SysopLevel", kGsSysopLevel, FieldKind::Int32),
                               Number("RollsPerDay", kGsRollsPerDay, FieldKind::Int16),
                               Number("TodayHighScore", kGsTodayHighScore, FieldKind::Real),
                               Text("TodayHighName", kGsTodayHighName, 255),
                               Text("CreatedMonth", kGsCreatedMonth, 10),
                               Text("TodayHighDate", kGsTodayHighDate, 10),
                               Number("DataVersion", kGsDataVersion, FieldKind::Int16)};
    AddSpare(f, "SpareHolder1", kGsSpare1);
    AddSpare(f, "SpareHolder2", kGsSpare2);
    f.push_back(Number("JackpotAmount", kGsJackpot, FieldKind::Real));
    return f;
  }();
  return fields;
}

PlayerRecord NewPlayerRecordFor(std::int16_t number, const std::string& name) {
  PlayerRecord p;
  p.RecordNumber = number;
  p.PlayerName = name.substr(0, kPlayerNameCapacity);
  p.TotalScore = Real(kStartingScore);
  p.TodayScore = SixByteReal{};
  p.RollsToday = 0;
  p.RollsAllowed = 0;
  p.MinutesLeft = kDailyMinutes;
  p.LastPlayed = std::string(kNeverPlayed);
  return p;
}

HighScoreTable ClearedHighScoreTable() {
  HighScoreTable t;
  t.Names.fill(std::string(kNoHolderName));
  t.Scores.fill(SixByteReal{});
  return t;
}

HallOfFame NewHallOfFameFor(const std::string& month) {
  HallOfFame h;
  h.Month = month.substr(0, 3);
  h.ChampionNames.fill(std::string(kNoChampionName));
  h.ChampionScores.fill(SixByteReal{});
  return h;
}

GameSettings NewGameSettingsFor(const std::string& month) {
  GameSettings s;
  s.BellsOn = true;
  s.SysopLevel = 0;
  s.RollsPerDay = kNewBoardRollsPerDay;
  s.TodayHighScore = SixByteReal{};
  s.TodayHighName = std::string(kNoHolderName);
  s.CreatedMonth = month.substr(0, 10);
  s.TodayHighDate = "";
  s.DataVersion = kDataVersion;
  s.SpareHolder1 = SpareHolder{std::string(kNoHolderName), SixByteReal{}, "00/00/00"};
  s.SpareHolder2 = SpareHolder{std::string(kNoHolderName), SixByteReal{}, "00/00/00"};
  s.JackpotAmount = Real(kJackpotSeed);
  return s;
}

}  // namespace fm
