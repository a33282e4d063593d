/*
 * Turns the four kinds of record into their fixed byte form and back, and builds records with
 * starting values. A record's Fields function drives all of it: called with a Writer it encodes,
 * with a Reader it decodes, and with the lambda in LayoutOf it lists the fields, so the three take
 * their offsets from the same place. The functions that make new records fill them in memory and
 * write nothing to disk.
 */
#include "datafiles/records.h"

#include <algorithm>
#include <type_traits>

#include "datafiles/rules.h"

namespace fm {
namespace {

SixByteReal Real(double v) { return SixByteReal::FromDouble(v); }

// Each kind of field, written and read.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}
  void operator()(const FieldSpec& f, std::int16_t v) {
    // The unsigned copy keeps the bit pattern, and the low byte goes first: -2 is 0xFFFE and is
    // stored as FE FF.
    auto u = static_cast<std::uint16_t>(v);
    out_[f.offset] = static_cast<std::uint8_t>(u & 0xFF);
    out_[f.offset + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  void operator()(const FieldSpec& f, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    // Low byte first here too: 0x00012345 is stored as 45 23 01 00.
    for (std::size_t i = 0; i < 4; ++i) out_[f.offset + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
  }
  void operator()(const FieldSpec& f, bool v) { out_[f.offset] = v ? 1 : 0; }
  void operator()(const FieldSpec& f, SixByteReal v) {
    std::copy(v.bytes().begin(), v.bytes().end(), out_.begin() + static_cast<std::ptrdiff_t>(f.offset));
  }
  // Length byte and text; the rest of the field stays as it is (zero).
  void operator()(const FieldSpec& f, const std::string& text) {
    // Longer text is cut without an error: 35 characters in a field of capacity 30 are stored as
    // the length 30 and the first 30 characters. The length has one byte, so a capacity must not
    // exceed 255.
    std::size_t n = std::min(text.size(), f.capacity);
    out_[f.offset] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) out_[f.offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }

 private:
  std::span<std::uint8_t> out_;
};

// Undoes Writer field by field, filling the record's members through references. It keeps no
// position of its own, since the FieldSpec says where to look, so the order of the fields does not
// matter.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  void operator()(const FieldSpec& f, std::int16_t& v) const {
    // The bytes FE FF make 65534 as an int; the step through 16 bits turns that back into -2.
    v = static_cast<std::int16_t>(static_cast<std::uint16_t>(in_[f.offset] | (in_[f.offset + 1] << 8)));
  }
  void operator()(const FieldSpec& f, std::int32_t& v) const {
    std::uint32_t u = 0;
    // The byte is widened to unsigned before the shift, because a top byte of 0x80 or more moved
    // up by 24 bits would not fit a signed int.
    for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in_[f.offset + i]) << (8 * i);
    v = static_cast<std::int32_t>(u);
  }
  // Whatever is not zero reads as true, but Writer stores true as 1, so a byte of 255 comes back
  // as 1 once the record is written again.
  void operator()(const FieldSpec& f, bool& v) const { v = in_[f.offset] != 0; }
  void operator()(const FieldSpec& f, SixByteReal& v) const {
    std::array<std::uint8_t, 6> b{};
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(f.offset), 6, b.begin());
    v = SixByteReal::FromBytes(b);
  }
  // A length byte above the capacity (a damaged file) reads as the capacity.
  void operator()(const FieldSpec& f, std::string& text) const {
    std::size_t n = std::min<std::size_t>(in_[f.offset], f.capacity);
    text.assign(reinterpret_cast<const char*>(in_.data() + f.offset + 1), n);
  }

 private:
  std::span<const std::uint8_t> in_;
};

template <class Record>
typename Record::Bytes EncodeFields(const Record& record) {
  // The zeroing matters: Writer leaves the bytes behind a short text alone, so they are zero just
  // because the buffer starts that way.
  typename Record::Bytes b{};
  Writer w(b);
  Record::Fields(record, w);
  return b;
}

template <class Record, std::size_t Size>
Record DecodeFields(std::span<const std::uint8_t, Size> bytes) {
  Record record;
  const Reader r(bytes);
  Record::Fields(record, r);
  return record;
}

template <class T>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same_v<T, std::int16_t>) return FieldKind::Int16;
  if constexpr (std::is_same_v<T, std::int32_t>) return FieldKind::Int32;
  if constexpr (std::is_same_v<T, bool>) return FieldKind::Boolean;
  if constexpr (std::is_same_v<T, SixByteReal>) return FieldKind::Real;
  // Text is what remains when no test above fits, so a member of a new type needs its own line or
  // it is listed as Text.
  return FieldKind::Text;
}

// The record's Fields as a list, made once.
template <class Record>
const std::vector<FieldLayout>& LayoutOf() {
  static const std::vector<FieldLayout> layout = [] {
    std::vector<FieldLayout> out;
    const Record record{};
    Record::Fields(record, [&](const FieldSpec& f, const auto& member) {
      std::string name(f.name);
      // A negative index marks a field that stands alone; an element of an array gets its index in
      // the name, so Scores with index 2 is listed as Scores[2].
      if (f.index >= 0) name += "[" + std::to_string(f.index) + "]";
      // The member arrives as a const reference, and KindOf compares plain types; without
      // remove_cvref_t every field would be listed as Text.
      out.push_back(FieldLayout{std::move(name), f.offset, KindOf<std::remove_cvref_t<decltype(member)>>(), f.capacity});
    });
    return out;
  }();
  return layout;
}

}  // namespace

PlayerRecord::Bytes PlayerRecord::Encode() const { return EncodeFields(*this); }
PlayerRecord PlayerRecord::Decode(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  return DecodeFields<PlayerRecord>(bytes);
}
HighScoreTable::Bytes HighScoreTable::Encode() const { return EncodeFields(*this); }
HighScoreTable HighScoreTable::Decode(std::span<const std::uint8_t, kHighScoreTableSize> bytes) {
  return DecodeFields<HighScoreTable>(bytes);
}
HallOfFame::Bytes HallOfFame::Encode() const { return EncodeFields(*this); }
HallOfFame HallOfFame::Decode(std::span<const std::uint8_t, kHallOfFameSize> bytes) {
  return DecodeFields<HallOfFame>(bytes);
}
GameSettings::Bytes GameSettings::Encode() const { return EncodeFields(*this); }
GameSettings GameSettings::Decode(std::span<const std::uint8_t, kGameSettingsSize> bytes) {
  return DecodeFields<GameSettings>(bytes);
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
      // The length byte counts as part of the field, so a capacity of 30 takes 31 bytes.
      return capacity + 1;
  }
  return 0;
}

const std::vector<FieldLayout>& PlayerRecordLayout() { return LayoutOf<PlayerRecord>(); }
const std::vector<FieldLayout>& HighScoreTableLayout() { return LayoutOf<HighScoreTable>(); }
const std::vector<FieldLayout>& HallOfFameLayout() { return LayoutOf<HallOfFame>(); }
const std::vector<FieldLayout>& GameSettingsLayout() { return LayoutOf<GameSettings>(); }

PlayerRecord NewPlayerRecordFor(std::int16_t number, const std::string& name) {
  PlayerRecord p;
  p.RecordNumber = number;
  // Cut here already, so that the copy in memory holds no more of the name than a stored record
  // can.
  p.PlayerName = name.substr(0, kPlayerNameCapacity);
  p.TotalScore = Real(kStartingScore);
  p.TodayScore = SixByteReal{};
  p.RollsToday = 0;
  p.RollsAllowed = 0;
  p.MinutesLeft = kDailyMinutes;
  p.LastPlayed = std::string(kNeverPlayed);
  return p;
}

// The places start at score zero, so in a merge that goes by the first score reached, a player
// with exactly 0 still gets in, while one below zero does not.
HighScoreTable ClearedHighScoreTable() {
  HighScoreTable t;
  t.Names.fill(std::string(kNoHolderName));
  t.Scores.fill(SixByteReal{});
  return t;
}

HallOfFame NewHallOfFameFor(const std::string& month) {
  HallOfFame h;
  // Keeps the first three characters, so "January" becomes "Jan"; a shorter or empty text is taken
  // as it is.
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
  // Here up to ten characters are kept, unlike the three in the hall of fame, so "September" stays
  // whole and the two fields cannot be compared directly.
  s.CreatedMonth = month.substr(0, 10);
  s.TodayHighDate = "";
  s.DataVersion = kDataVersion;
  s.SpareHolder1 = SpareHolder{std::string(kNoHolderName), SixByteReal{}, "00/00/00"};
  s.SpareHolder2 = SpareHolder{std::string(kNoHolderName), SixByteReal{}, "00/00/00"};
  s.JackpotAmount = Real(kJackpotSeed);
  return s;
}

}  // namespace fm
