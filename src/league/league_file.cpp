#include "league/league_file.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <cstring>

#include <sodium.h>
#include <zlib.h>

#include "base/format.h"
#include "datafiles/rules.h"

namespace fm::league {
namespace {

constexpr char kMagic[4] = {'F', 'M', 'L', 'G'};
// Magic, major, minor, kind, reserved, length.
constexpr std::size_t kPrefixBytes = 12;

class Writer {
 public:
  void U8(std::uint32_t v) { out_.push_back(static_cast<char>(v & 0xFF)); }
  void U16(std::uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void I64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    U32(static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
    U32(static_cast<std::uint32_t>(u >> 32));
  }
  void Text(std::string_view text, std::size_t capacity) {
    if (text.size() > capacity) text = text.substr(0, capacity);
    U8(static_cast<std::uint32_t>(text.size()));
    out_.append(text);
  }
  void Real(SixByteReal value) {
    for (std::uint8_t b : value.bytes()) U8(b);
  }
  void Raw(std::string_view bytes) { out_.append(bytes); }
  // Seven bits a byte, the lowest first; the top bit says more follow.
  void Varint(std::uint32_t v) {
    for (; v >= 0x80; v >>= 7) U8((v & 0x7F) | 0x80);
    U8(v);
  }
  // Room for what is to come and the signature behind it, so that neither
  // moves the bytes written.
  void Reserve(std::size_t bytes) { out_.reserve(bytes + kSignatureBytes); }
  std::string& str() { return out_; }

 private:
  std::string out_;
};

// Reads within the bytes given; once anything is missing, every later read
// fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::size_t At() const { return at_; }
  const char* Here() const { return bytes_.data() + at_; }
  void Skip(std::size_t n) {
    if (Need(n)) at_ += n;
  }
  std::size_t Left() const { return bytes_.size() - at_; }
  std::uint32_t U8() {
    if (!Need(1)) return 0;
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  std::uint32_t U16() {
    const std::uint32_t low = U8();
    return low | U8() << 8;
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | U16() << 16;
  }
  std::int64_t I64() {
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return static_cast<std::int64_t>(low | high << 32);
  }
  bool Text(std::string& out, std::size_t capacity) {
    const std::size_t length = U8();
    if (!ok_ || length > capacity || !Need(length)) {
      ok_ = false;
      return false;
    }
    out.assign(bytes_.substr(at_, length));
    at_ += length;
    return true;
  }
  std::uint32_t Varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const std::uint32_t b = U8();
      v |= std::uint64_t{b & 0x7F} << shift;
      if ((b & 0x80) == 0) {
        if (v > 0xFFFFFFFFu) break;
        return static_cast<std::uint32_t>(v);
      }
    }
    ok_ = false;
    return 0;
  }
  SixByteReal Real() {
    std::array<std::uint8_t, 6> raw{};
    for (auto& b : raw) b = static_cast<std::uint8_t>(U8());
    return SixByteReal::FromBytes(raw);
  }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || Left() < n) ok_ = false;
    return ok_;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The bytes of a header behind the first 12, as WriteHeader writes them.
std::size_t HeaderBytes(const Header& h) {
  return 3 + h.league.size() + h.sender.size() + h.version.size() + 4 + 4 + 3 + 8;
}

void WriteHeader(Writer& w, const Header& h) {
  w.Raw(std::string_view(kMagic, sizeof kMagic));
  w.U8(h.major);
  w.U8(h.minor);
  w.U8(static_cast<std::uint32_t>(h.kind));
  w.U8(0);
  w.U32(0);  // the length, filled in by Finish
  w.Text(h.league, kLeagueIdCapacity);
  w.Text(h.sender, kAddressCapacity);
  w.U32(h.epoch);
  w.U32(h.sequence);
  w.U16(static_cast<std::uint32_t>(h.month.year));
  w.U8(static_cast<std::uint32_t>(h.month.month));
  w.I64(h.time);
  w.Text(h.version, kVersionCapacity);
}

std::string Finish(Writer& w) {
  std::string& out = w.str();
  const auto length = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[8 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return std::move(out);
}

void WritePlayer(Writer& w, const PlayerLine& p) {
  w.Text(p.name, kNameCapacity);
  w.Real(p.total);
  w.Real(p.today);
  w.U16(static_cast<std::uint16_t>(p.turns));
  w.Text(p.lastDay, kDayCapacity);
}

bool ReadPlayer(Reader& r, PlayerLine& p) {
  r.Text(p.name, kNameCapacity);
  p.total = r.Real();
  p.today = r.Real();
  p.turns = static_cast<std::int16_t>(r.U16());
  r.Text(p.lastDay, kDayCapacity);
  return r.ok();
}

bool ValidMonth(const Month& m) { return m.month >= 1 && m.month <= 12 && m.year >= 1980 && m.year <= 9999; }

// A score a damaged file could carry that the game would not: not a number
// the 6-byte form can hold exactly as read.
bool SaneReal(SixByteReal value) {
  const double d = value.ToDouble();
  return d == d && d < 1e38 && d > -1e38;
}

Problem CheckPlayer(const PlayerLine& p, std::string& detail) {
  if (!IsPrintable(p.name) || !IsPrintable(p.lastDay)) {
    detail = "a player's name or day holds a character that is not printable";
    return Problem::Unprintable;
  }
  if (!SaneReal(p.total) || !SaneReal(p.today)) {
    detail = "a score is not a number";
    return Problem::Malformed;
  }
  return Problem::None;
}

Problem ReadSnapshotBody(Reader& r, std::uint8_t minor, Snapshot& s, std::string& detail) {
  s.standingsSeen = r.U32();
  const std::uint32_t count = r.U16();
  // Each player takes at least 15 bytes: no count can ask for more memory
  // than the file could fill.
  if (!r.ok() || count > r.Left() / 15) {
    detail = "the player count does not fit the file";
    return Problem::Malformed;
  }
  s.players.resize(count);
  for (PlayerLine& p : s.players) {
    if (!ReadPlayer(r, p)) {
      detail = "a player line is cut short or too long";
      return Problem::Malformed;
    }
    if (Problem problem = CheckPlayer(p, detail); problem != Problem::None) return problem;
    if (!PlausibleLine(p, detail)) return Problem::Implausible;
  }
  if (minor >= 1) {
    s.hasRules = true;
    s.rules.rollsPerDay = static_cast<std::int16_t>(r.U16());
    s.rules.jackpot = r.Real();
    s.rules.jackpotStart = r.Real();
    if (!r.ok() || !SaneReal(s.rules.jackpot) || !SaneReal(s.rules.jackpotStart)) {
      detail = "its game settings are cut short or damaged";
      return Problem::Malformed;
    }
  }
  return Problem::None;
}

Problem ReadNoticeBody(Reader& r, Notice& n, std::string& detail) {
  const std::uint32_t count = r.U16();
  if (!r.ok() || count > kNoticeLines) {
    detail = "the notice's line count is more than a notice holds";
    return Problem::Malformed;
  }
  n.lines.resize(count);
  for (std::string& line : n.lines) {
    if (!r.Text(line, kNoticeLineCapacity)) {
      detail = "a notice line is cut short";
      return Problem::Malformed;
    }
    if (!IsPrintable(line)) {
      detail = "a notice line holds a character that is not printable";
      return Problem::Unprintable;
    }
  }
  return Problem::None;
}

Problem ReadBoardLines(Reader& r, Standings& s, std::string& detail) {
  const std::uint32_t boards = r.U16();
  if (!r.ok() || boards > r.Left() / 24) {
    detail = "the board count does not fit the file";
    return Problem::Malformed;
  }
  s.boards.resize(boards);
  for (BoardLine& b : s.boards) {
    r.Text(b.address, kAddressCapacity);
    r.Text(b.tag, kTagCapacity);
    r.Text(b.version, kVersionCapacity);
    b.sequence = r.U32();
    b.heard = r.I64();
    b.month.year = static_cast<int>(r.U16());
    b.month.month = static_cast<int>(r.U8());
    b.players = r.U32();
    b.points = r.Real();
    r.Text(b.data, kDataDigestBytes);
    if (!r.ok()) {
      detail = "a board line is cut short or too long";
      return Problem::Malformed;
    }
    if (!IsPrintable(b.address) || !IsPlainWord(b.tag) || !IsPrintable(b.version)) {
      detail = "a board's address, tag or version holds a character that is not allowed";
      return Problem::Unprintable;
    }
  }
  return Problem::None;
}

Problem ReadRankedPlayers(Reader& r, Standings& s, std::string& detail) {
  const std::uint32_t players = r.U32();
  if (!r.ok() || players > r.Left() / 17) {
    detail = "the player count does not fit the file";
    return Problem::Malformed;
  }
  s.players.resize(players);
  for (LeaguePlayer& p : s.players) {
    p.board = static_cast<std::uint16_t>(r.U16());
    if (!ReadPlayer(r, p.player)) {
      detail = "a player line is cut short or too long";
      return Problem::Malformed;
    }
    if (p.board >= s.boards.size()) {
      detail = "a player belongs to no board of the file";
      return Problem::Malformed;
    }
    if (Problem problem = CheckPlayer(p.player, detail); problem != Problem::None) return problem;
  }
  return Problem::None;
}

Problem ReadHallOfFame(Reader& r, Standings& s, std::string& detail) {
  const std::uint32_t champions = r.U16();
  if (!r.ok() || champions > r.Left() / 11) {
    detail = "the hall of fame's count does not fit the file";
    return Problem::Malformed;
  }
  s.hallOfFame.resize(champions);
  for (Champion& c : s.hallOfFame) {
    c.month.year = static_cast<int>(r.U16());
    c.month.month = static_cast<int>(r.U8());
    r.Text(c.name, kNameCapacity);
    r.Text(c.tag, kTagCapacity);
    c.score = r.Real();
    if (!r.ok() || !ValidMonth(c.month) || !SaneReal(c.score)) {
      detail = "a hall of fame line is damaged";
      return Problem::Malformed;
    }
    if (!IsPrintable(c.name) || !(c.tag.empty() || IsPlainWord(c.tag))) {
      detail = "a champion's name or tag holds a character that is not printable";
      return Problem::Unprintable;
    }
  }
  return Problem::None;
}

Problem ReadLeagueRules(Reader& r, Standings& s, std::string& detail) {
  s.rules.rollsPerDay = static_cast<std::int16_t>(r.U16());
  s.rules.jackpotLimit = r.Real();
  if (!r.ok() || !SaneReal(s.rules.jackpotLimit)) {
    detail = "the league's game settings are cut short or damaged";
    return Problem::Malformed;
  }
  return Problem::None;
}

// Major version 1: every player of the league; from minor 1 on, the
// league's game settings at the end.
Problem ReadWholeStandingsBody(Reader& r, std::uint8_t minor, Standings& s, std::string& detail) {
  Problem problem = ReadBoardLines(r, s, detail);
  if (problem == Problem::None) problem = ReadRankedPlayers(r, s, detail);
  if (problem == Problem::None) problem = ReadHallOfFame(r, s, detail);
  if (problem == Problem::None && minor >= 1) problem = ReadLeagueRules(r, s, detail);
  s.leaguePlayers = static_cast<std::uint32_t>(s.players.size());
  return problem;
}

// Major version 2: one board's view, the body compressed, the league's game
// settings at its end. `body` keeps the decompressed bytes the reader
// reads from.
Problem ReadBoardsStandingsBody(Reader& r, std::uint8_t minor, Standings& s, std::string& body, std::string& detail) {
  const std::uint32_t size = r.U32();
  if (!r.ok() || size > kMaxFileBytes) {
    detail = "its compressed part says it holds more than a league file may";
    return Problem::Malformed;
  }
  const std::size_t compressedBytes = r.Left();
  const char* compressed = r.Here();
  r.Skip(compressedBytes);
  body.assign(size, '\0');
  uLongf made = size;
  if (uncompress(reinterpret_cast<Bytef*>(body.data()), &made, reinterpret_cast<const Bytef*>(compressed),
                 static_cast<uLong>(compressedBytes)) != Z_OK ||
      made != size) {
    detail = "its compressed part is damaged";
    return Problem::Malformed;
  }
  Reader b(body);
  if (!b.Text(s.recipient, kAddressCapacity) || !IsPrintable(s.recipient)) {
    detail = "its recipient is damaged";
    return Problem::Malformed;
  }
  Problem problem = ReadBoardLines(b, s, detail);
  if (problem != Problem::None) return problem;
  s.leaguePlayers = b.U32();
  if (problem = ReadRankedPlayers(b, s, detail); problem != Problem::None) return problem;
  const std::uint32_t own = b.U32();
  if (!b.ok() || own > b.Left() || own > s.leaguePlayers || s.players.size() > s.leaguePlayers) {
    detail = "the league's player counts do not fit the file";
    return Problem::Malformed;
  }
  s.ownPlaces.resize(own);
  std::uint64_t place = 0;
  for (std::uint32_t& p : s.ownPlaces) {
    const std::uint32_t step = b.Varint();
    if (step != 0) place += step;
    if (!b.ok() || place > s.leaguePlayers) {
      detail = "a league place is damaged";
      return Problem::Malformed;
    }
    p = step == 0 ? 0 : static_cast<std::uint32_t>(place);
  }
  if (problem = ReadHallOfFame(b, s, detail); problem != Problem::None) return problem;
  if (problem = ReadLeagueRules(b, s, detail); problem != Problem::None) return problem;
  // A newer minor version may add to the end, which this one leaves unread.
  if (!b.AtEnd() && minor <= kMinorVersion) {
    detail = "bytes left over behind its compressed contents";
    return Problem::Malformed;
  }
  return Problem::None;
}

std::string RawDigest(std::string_view bytes) {
  std::string out(kDataDigestBytes, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return out;
}

}  // namespace

std::string_view ProblemText(Problem problem) {
  switch (problem) {
    case Problem::None:
      return "good";
    case Problem::Oversized:
      return "oversized";
    case Problem::Truncated:
      return "truncated";
    case Problem::Malformed:
      return "not well formed";
    case Problem::Unsigned:
      return "unsigned";
    case Problem::NewerMajorVersion:
      return "of a newer major version";
    case Problem::Unprintable:
      return "unprintable text";
    case Problem::OtherLeague:
      return "for another league";
    case Problem::UnknownBoard:
      return "from an unknown board";
    case Problem::WronglySigned:
      return "wrongly signed";
    case Problem::OlderEpoch:
      return "from an older epoch";
    case Problem::NotFromHub:
      return "standings not from the hub";
    case Problem::NotItsOwn:
      return "not the sender's own kind of file";
    case Problem::Implausible:
      return "a claim the game cannot make";
    case Problem::OtherRecipient:
      return "standings made for another board";
    case Problem::Suspended:
      return "from a suspended member";
    case Problem::OtherRules:
      return "played under other game settings than the league's";
  }
  return "unknown";
}

bool PlausibleLine(const PlayerLine& line, std::string& why) {
  if (line.name.empty()) {
    why = "a player with no name";
    return false;
  }
  const std::pair<const char*, SixByteReal> amounts[] = {{"a total score", line.total}, {"a score today", line.today}};
  for (const auto& [what, amount] : amounts) {
    if (ReachableAmount(amount)) continue;
    why = "player \"" + line.name + "\" claims " + what + " of " + PointsText(amount) +
          ", beyond any amount the game can reach (" +
          GroupThousands(std::to_string(static_cast<long long>(kLargestAmount))) + " either way)";
    return false;
  }
  return true;
}

bool RulesHold(const LeagueRules& league, const GameRules& board, std::string& why) {
  if (league.rollsPerDay != 0 && board.rollsPerDay != league.rollsPerDay) {
    why = "the board plays " + std::to_string(board.rollsPerDay) + " rolls a day, the league " +
          std::to_string(league.rollsPerDay);
    return false;
  }
  if (league.jackpotLimit.ToDouble() > 0 && board.jackpot.ToDouble() > league.jackpotLimit.ToDouble()) {
    why = "the board's jackpot holds " + PointsText(board.jackpot) + ", the league's limit is " +
          PointsText(league.jackpotLimit);
    return false;
  }
  return true;
}

bool IsPrintable(std::string_view cp437) {
  for (char c : cp437) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || u == 0xFF) return false;
  }
  return true;
}

bool IsPlainWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string DataDigest(const Snapshot& s) {
  Writer w;
  w.U32(s.header.epoch);
  w.U16(static_cast<std::uint32_t>(s.header.month.year));
  w.U8(static_cast<std::uint32_t>(s.header.month.month));
  w.U32(static_cast<std::uint32_t>(s.players.size()));
  for (const PlayerLine& p : s.players) WritePlayer(w, p);
  return RawDigest(w.str());
}

// The most a player line, a board line and a champion line take.
constexpr std::size_t kPlayerLineBytes = 1 + kNameCapacity + 6 + 6 + 2 + 1 + kDayCapacity;
constexpr std::size_t kHeaderBytes = 12 + 3 + kLeagueIdCapacity + kAddressCapacity + kVersionCapacity + 4 + 4 + 3 + 8 + 16;

std::string EncodeSnapshot(const Snapshot& s) {
  Writer w;
  w.Reserve(kHeaderBytes + s.players.size() * kPlayerLineBytes);
  Header h = s.header;
  h.kind = FileKind::Snapshot;
  WriteHeader(w, h);
  w.U32(s.standingsSeen);
  w.U16(static_cast<std::uint32_t>(std::min<std::size_t>(s.players.size(), 0xFFFF)));
  std::size_t n = 0;
  for (const PlayerLine& p : s.players) {
    if (n++ == 0xFFFF) break;
    WritePlayer(w, p);
  }
  if (h.minor >= 1) {
    w.U16(static_cast<std::uint16_t>(s.rules.rollsPerDay));
    w.Real(s.rules.jackpot);
    w.Real(s.rules.jackpotStart);
  }
  return Finish(w);
}

std::string EncodeNotice(const Notice& n) {
  Writer w;
  Header h = n.header;
  h.kind = FileKind::Notice;
  WriteHeader(w, h);
  const std::size_t count = std::min(n.lines.size(), kNoticeLines);
  w.U16(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) w.Text(n.lines[i], kNoticeLineCapacity);
  return Finish(w);
}

namespace {

void WriteBoardLines(Writer& w, const Standings& s) {
  w.U16(static_cast<std::uint32_t>(s.boards.size()));
  for (const BoardLine& b : s.boards) {
    w.Text(b.address, kAddressCapacity);
    w.Text(b.tag, kTagCapacity);
    w.Text(b.version, kVersionCapacity);
    w.U32(b.sequence);
    w.I64(b.heard);
    w.U16(static_cast<std::uint32_t>(b.month.year));
    w.U8(static_cast<std::uint32_t>(b.month.month));
    w.U32(b.players);
    w.Real(b.points);
    w.Text(b.data, kDataDigestBytes);
  }
}

void WriteRankedPlayers(Writer& w, const Standings& s) {
  w.U32(static_cast<std::uint32_t>(s.players.size()));
  for (const LeaguePlayer& p : s.players) {
    w.U16(p.board);
    WritePlayer(w, p.player);
  }
}

void WriteHallOfFame(Writer& w, const Standings& s) {
  w.U16(static_cast<std::uint32_t>(s.hallOfFame.size()));
  for (const Champion& c : s.hallOfFame) {
    w.U16(static_cast<std::uint32_t>(c.month.year));
    w.U8(static_cast<std::uint32_t>(c.month.month));
    w.Text(c.name, kNameCapacity);
    w.Text(c.tag, kTagCapacity);
    w.Real(c.score);
  }
}

void WriteLeagueRules(Writer& w, const Standings& s) {
  w.U16(static_cast<std::uint16_t>(s.rules.rollsPerDay));
  w.Real(s.rules.jackpotLimit);
}

Writer StandingsHeader(const Standings& s, std::uint8_t major) {
  Writer w;
  Header h = s.header;
  h.kind = FileKind::Standings;
  h.major = major;
  h.minor = kMinorVersion;
  WriteHeader(w, h);
  return w;
}

}  // namespace

std::string EncodeStandings(const Standings& s) {
  Writer body;
  body.Text(s.recipient, kAddressCapacity);
  WriteBoardLines(body, s);
  body.U32(s.leaguePlayers);
  WriteRankedPlayers(body, s);
  body.U32(static_cast<std::uint32_t>(s.ownPlaces.size()));
  // Each place as the step from the last one given (places only grow);
  // 0 for a player without one.
  std::uint32_t last = 0;
  for (std::uint32_t place : s.ownPlaces) {
    body.Varint(place == 0 ? 0 : place - last);
    if (place != 0) last = place;
  }
  WriteHallOfFame(body, s);
  WriteLeagueRules(body, s);
  const std::string& plain = body.str();
  uLongf bound = compressBound(static_cast<uLong>(plain.size()));
  std::string packed(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();  // zlib fails only for want of memory
  }
  packed.resize(bound);
  Writer w = StandingsHeader(s, kStandingsMajorVersion);
  w.Reserve(kHeaderBytes + 4 + packed.size());
  w.U32(static_cast<std::uint32_t>(plain.size()));
  w.Raw(packed);
  return Finish(w);
}

std::string EncodeWholeStandings(const Standings& s) {
  Writer w = StandingsHeader(s, 1);
  WriteBoardLines(w, s);
  WriteRankedPlayers(w, s);
  WriteHallOfFame(w, s);
  WriteLeagueRules(w, s);
  return Finish(w);
}

void RankOrder(std::vector<PlayerLine>& players) {
  std::stable_sort(players.begin(), players.end(), [](const PlayerLine& a, const PlayerLine& b) {
    return a.total.OrderKey() > b.total.OrderKey();
  });
}

bool SnapshotPlayerLines(std::string_view signedPart, std::uint16_t board, std::vector<RawPlayer>& lines) {
  Reader r(signedPart);
  r.Skip(kPrefixBytes);
  std::string text;
  r.Text(text, kLeagueIdCapacity);
  r.Text(text, kAddressCapacity);
  r.Skip(4 + 4 + 3 + 8);
  r.Text(text, kVersionCapacity);
  r.U32();
  const std::uint32_t count = r.U16();
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::size_t start = r.At();
    PlayerLine p;
    if (!ReadPlayer(r, p)) return false;
    lines.push_back({board, signedPart.substr(start, r.At() - start), p.total});
  }
  return r.ok();
}

PlayerLine DecodePlayerLine(std::string_view line) {
  Reader r(line);
  PlayerLine p;
  ReadPlayer(r, p);
  return p;
}

std::string DataDigest(std::uint32_t epoch, const Month& month, std::span<const RawPlayer> lines) {
  Writer w;
  w.U32(epoch);
  w.U16(static_cast<std::uint32_t>(month.year));
  w.U8(static_cast<std::uint32_t>(month.month));
  w.U32(static_cast<std::uint32_t>(lines.size()));
  for (const RawPlayer& p : lines) w.Raw(p.line);
  return RawDigest(w.str());
}

Problem ReadLeagueHeader(std::string_view bytes, LeagueFile& file, std::string& detail) {
  file = LeagueFile{};
  if (bytes.size() > kMaxFileBytes) {
    detail = std::to_string(bytes.size()) + " bytes, more than a league file may hold";
    return Problem::Oversized;
  }
  if (bytes.size() < kPrefixBytes) {
    detail = "shorter than a league file's first 12 bytes";
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0 ? Problem::Truncated : Problem::Malformed;
  }
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
    detail = "no league file mark at its start";
    return Problem::Malformed;
  }
  Reader prefix(bytes.substr(4, kPrefixBytes - 4));
  Header& h = file.header;
  h.major = static_cast<std::uint8_t>(prefix.U8());
  h.minor = static_cast<std::uint8_t>(prefix.U8());
  const std::uint32_t kind = prefix.U8();
  const std::uint32_t reserved = prefix.U8();
  const std::uint32_t length = prefix.U32();
  // Each kind has its own newest major version.
  const std::uint8_t newest = kind == 2 ? kStandingsMajorVersion : kMajorVersion;
  if (h.major > newest) {
    detail = "major version " + std::to_string(h.major) + "; this program reads " + std::to_string(newest);
    return Problem::NewerMajorVersion;
  }
  if (h.major < 1 || kind < 1 || kind > 3 || reserved != 0) {
    detail = "an unknown version or kind of file";
    return Problem::Malformed;
  }
  h.kind = static_cast<FileKind>(kind);
  if (length > kMaxFileBytes) {
    detail = "says it holds " + std::to_string(length) + " bytes, more than a league file may hold";
    return Problem::Oversized;
  }
  if (length < kPrefixBytes) {
    detail = "its length field is smaller than its first 12 bytes";
    return Problem::Malformed;
  }
  if (bytes.size() < length) {
    detail = std::to_string(bytes.size()) + " of its " + std::to_string(length) + " bytes";
    return Problem::Truncated;
  }
  if (bytes.size() == length) {
    detail = "no signature behind its " + std::to_string(length) + " bytes";
    return Problem::Unsigned;
  }
  if (bytes.size() != length + kSignatureBytes) {
    detail = "the bytes behind its contents are not one signature";
    return bytes.size() < length + kSignatureBytes ? Problem::Truncated : Problem::Malformed;
  }
  file.signedPart = bytes.substr(0, length);
  file.signature = bytes.substr(length, kSignatureBytes);

  Reader r(file.signedPart.substr(kPrefixBytes));
  r.Text(h.league, kLeagueIdCapacity);
  r.Text(h.sender, kAddressCapacity);
  h.epoch = r.U32();
  h.sequence = r.U32();
  h.month.year = static_cast<int>(r.U16());
  h.month.month = static_cast<int>(r.U8());
  h.time = r.I64();
  r.Text(h.version, kVersionCapacity);
  if (!r.ok() || !ValidMonth(h.month)) {
    detail = "its header is damaged";
    return Problem::Malformed;
  }
  if (!IsPlainWord(h.league) || !IsPrintable(h.sender) || h.sender.empty() || !IsPrintable(h.version)) {
    detail = "its league, sender or version holds a character that is not allowed";
    return Problem::Unprintable;
  }
  file.snapshot.header = h;
  file.standings.header = h;
  return Problem::None;
}

Problem ReadLeagueFile(std::string_view bytes, LeagueFile& file, std::string& detail) {
  if (Problem problem = ReadLeagueHeader(bytes, file, detail); problem != Problem::None) return problem;
  const Header& h = file.header;
  Reader r(file.signedPart.substr(kPrefixBytes + HeaderBytes(h)));
  std::string body;
  Problem problem = h.kind == FileKind::Snapshot ? ReadSnapshotBody(r, h.minor, file.snapshot, detail)
                    : h.kind == FileKind::Notice ? ReadNoticeBody(r, file.notice, detail)
                    : h.major == 1               ? ReadWholeStandingsBody(r, h.minor, file.standings, detail)
                                                 : ReadBoardsStandingsBody(r, h.minor, file.standings, body, detail);
  // A newer minor version may add to the end, which this one leaves unread.
  if (problem == Problem::None && !r.AtEnd() && h.minor <= kMinorVersion) {
    detail = "bytes left over behind its contents";
    problem = Problem::Malformed;
  }
  file.snapshot.header = h;
  file.standings.header = h;
  file.notice.header = h;
  return problem;
}

std::string FileLeague(std::string_view bytes) {
  if (bytes.size() <= kPrefixBytes || std::memcmp(bytes.data(), kMagic, 4) != 0) return {};
  const std::size_t length = static_cast<unsigned char>(bytes[kPrefixBytes]);
  if (length > kLeagueIdCapacity || bytes.size() < kPrefixBytes + 1 + length) return {};
  const std::string league(bytes.substr(kPrefixBytes + 1, length));
  return IsPlainWord(league) ? league : std::string();
}

}  // namespace fm::league
