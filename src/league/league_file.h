// The league's files: a member's snapshot of its month and the hub's
// standings. A compact binary form (little-endian), so that a player costs
// at most 56 bytes before compression:
//
//   "FMLG", major, minor, kind, 0, u32 length of the signed part
//   league id, sender address, u32 epoch, u32 sequence, u16 year, u8 month,
//   i64 time, program version                        (texts: u8 length, bytes)
//   the kind's body
//   64-byte Ed25519 signature of the signed part (everything before it)
//
// Standings of major version 2 are made for one board: what its door shows
// (the league's best players, every board's line, the league places of its
// own players), their body compressed with zlib behind its u32 length.
// Those of major version 1 held every player of the league, uncompressed;
// they are still read. A board that reads only major version 1 refuses
// version 2 as "of a newer major version".
//
// Reading checks everything that can be checked without keys; the league's
// rules (who may send what, epochs, keys) are in league.h.
#pragma once

#include <compare>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/six_byte_real.h"

namespace fm::league {

constexpr std::uint8_t kMajorVersion = 1;           // of snapshots and notices
constexpr std::uint8_t kStandingsMajorVersion = 2;  // of standings
// Minor 1 adds the game settings at the end of a snapshot and of the
// standings; a reader of minor 0 leaves them unread.
constexpr std::uint8_t kMinorVersion = 1;
constexpr std::size_t kSignatureBytes = 64;
// 250 boards of 1,000 players fit with room to spare; a 32,767-player
// snapshot is under 2 MB.
constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;

constexpr std::size_t kLeagueIdCapacity = 16;
constexpr std::size_t kAddressCapacity = 32;
constexpr std::size_t kTagCapacity = 8;
constexpr std::size_t kVersionCapacity = 16;
constexpr std::size_t kNameCapacity = 30;
constexpr std::size_t kDayCapacity = 8;

enum class FileKind : std::uint8_t { Snapshot = 1, Standings = 2, Notice = 3 };
constexpr std::size_t kNoticeLineCapacity = 255;
constexpr std::size_t kNoticeLines = 20;

struct Month {
  int year = 0;
  int month = 0;  // 1 to 12
  auto operator<=>(const Month&) const = default;
  Month Next() const { return month == 12 ? Month{year + 1, 1} : Month{year, month + 1}; }
};

struct Header {
  FileKind kind = FileKind::Snapshot;
  std::uint8_t major = kMajorVersion;
  std::uint8_t minor = kMinorVersion;
  std::string league;
  std::string sender;  // the sending board's FTN address
  std::uint32_t epoch = 0;
  std::uint32_t sequence = 0;
  Month month;
  std::int64_t time = 0;  // seconds since 1970 at the sender
  std::string version;    // the sender's program version
};

struct PlayerLine {
  std::string name;  // CP437, printable
  SixByteReal total;
  SixByteReal today;
  std::int16_t turns = 0;
  std::string lastDay;  // mm/dd/yy or "Never"
};

// The board's game settings that change what a score means.
struct GameRules {
  std::int16_t rollsPerDay = 0;
  SixByteReal jackpot;       // what the jackpot holds now
  SixByteReal jackpotStart;  // what it starts from after it is won
};

// What the hub states for the league: each setting is checked in every
// snapshot that states it; an unset one (0 / no limit) is not.
struct LeagueRules {
  std::int16_t rollsPerDay = 0;  // 0: any
  SixByteReal jackpotLimit;      // 0: any
  bool Any() const { return rollsPerDay != 0 || jackpotLimit.ToDouble() != 0; }
};

struct Snapshot {
  Header header;
  std::uint32_t standingsSeen = 0;  // the newest standings this board has taken
  std::vector<PlayerLine> players;
  bool hasRules = false;  // minor 1 on: the board's game settings follow
  GameRules rules;
};

struct BoardLine {
  std::string address;
  std::string tag;
  std::string version;
  std::uint32_t sequence = 0;  // of the snapshot the standings hold
  std::int64_t heard = 0;      // when the hub last took a file from it
  Month month;                 // of that snapshot
  std::uint32_t players = 0;
  SixByteReal points;  // the sum of its players' total scores
  std::string data;    // DataDigest of the snapshot held, 16 bytes
};

struct LeaguePlayer {
  std::uint16_t board = 0;  // index into the boards
  PlayerLine player;
};

struct Champion {
  Month month;
  std::string name;
  std::string tag;
  SixByteReal score;
};

// How many of the league's best players the standings carry: as many as
// the door's league pages show.
constexpr std::size_t kTopPlayers = 100;

struct Standings {
  Header header;
  std::string recipient;             // the board they are made for (none in major version 1)
  std::vector<BoardLine> boards;     // best first
  std::vector<LeaguePlayer> players;  // the best first: kTopPlayers of them (every player in major version 1)
  std::uint32_t leaguePlayers = 0;    // how many players the league has
  // The league places (1 the best) of the recipient's players, best first:
  // its snapshot's players in the order of their total scores, the first
  // met first among equal scores; 0 for one left out (disqualified).
  std::vector<std::uint32_t> ownPlaces;
  std::vector<Champion> hallOfFame;   // oldest month first
  LeagueRules rules;                  // minor 1 on
};

// The hub's word to a member: why its files were refused.
struct Notice {
  Header header;
  std::vector<std::string> lines;  // "FILE: reason", at most kNoticeLines
};

// Why a file is not taken. The first group is found by ReadLeagueFile; the
// rest by the league's rules, but for Implausible, which ReadLeagueFile
// finds in a snapshot (PlausibleLine).
enum class Problem {
  None,
  Oversized,
  Truncated,
  Malformed,
  Unsigned,
  NewerMajorVersion,
  Unprintable,
  OtherLeague,
  UnknownBoard,
  WronglySigned,
  OlderEpoch,
  NotFromHub,
  NotItsOwn,
  Implausible,
  OtherRecipient,
  Suspended,
  OtherRules,
};
std::string_view ProblemText(Problem problem);

// The parts of a file as read. Views into the bytes given.
struct LeagueFile {
  Header header;
  std::string_view signedPart;
  std::string_view signature;
  Snapshot snapshot;     // when header.kind is Snapshot
  Standings standings;   // when header.kind is Standings
  Notice notice;         // when header.kind is Notice
};

// The league a file says it is for, read from its first bytes even when
// the rest is damaged; empty when they do not say.
std::string FileLeague(std::string_view bytes);

// Reads a whole file without keys. `detail` says where it went wrong.
Problem ReadLeagueFile(std::string_view bytes, LeagueFile& file, std::string& detail);
// Reads its header and the signature's place only (file.header,
// signedPart and signature), not its body.
Problem ReadLeagueHeader(std::string_view bytes, LeagueFile& file, std::string& detail);

// The signed part of a file (signature not yet appended).
std::string EncodeSnapshot(const Snapshot& snapshot);
std::string EncodeStandings(const Standings& standings);
// The standings in major version 1, as hubs before version 2 made them:
// every player, no recipient, uncompressed.
std::string EncodeWholeStandings(const Standings& standings);
std::string EncodeNotice(const Notice& notice);

// The digest of what a snapshot says (its epoch, month and players, not
// its sequence or time): the hub names it in the standings, and a member
// whose standings show the digest of its own data knows it has arrived.
std::string DataDigest(const Snapshot& snapshot);
constexpr std::size_t kDataDigestBytes = 16;

// A player line as it lies in a snapshot's bytes (a view into them), with
// its board and its total score, for the hub's merge of many boards: the
// lines go into the standings as they are.
struct RawPlayer {
  std::uint16_t board = 0;
  std::string_view line;
  SixByteReal total;
};
// The player lines of a snapshot's signed part that ReadLeagueFile found
// well formed.
bool SnapshotPlayerLines(std::string_view signedPart, std::uint16_t board, std::vector<RawPlayer>& lines);
PlayerLine DecodePlayerLine(std::string_view line);
// DataDigest of the snapshot whose player lines these are.
std::string DataDigest(std::uint32_t epoch, const Month& month, std::span<const RawPlayer> lines);
// The players of a snapshot in the order the league ranks them: by total
// score, the first met first among equal ones (the order of
// Standings::ownPlaces).
void RankOrder(std::vector<PlayerLine>& players);

// A player line the game could have made: a name, and a total and a
// today's score it can reach (ReachableAmount). False with `why` naming the
// player and the claim. A snapshot with a line that is not is refused
// whole; a board leaves such a line (damage in its data) out of its own.
bool PlausibleLine(const PlayerLine& line, std::string& why);

// A board's game settings within what its league states. False with `why`
// saying which setting differs and how.
bool RulesHold(const LeagueRules& league, const GameRules& board, std::string& why);

// A text fit for a screen: CP437 with no control characters.
bool IsPrintable(std::string_view cp437);
// Letters, digits, '-' and '_' only (league ids, tags).
bool IsPlainWord(std::string_view text);

}  // namespace fm::league
