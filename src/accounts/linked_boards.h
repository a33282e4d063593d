// Linked boards: the boards whose callers reach the game server over
// RLogin, each known by its tag and admitted from the addresses it was
// added with, or by its secret where it has one. What is decided here is
// pure; the file is read and written by accounts_file.h.
//
// The boards file, linked-boards.json in the door's directory (beside
// web-accounts.json):
//   {"version": 1, "boards": [
//     {"tag": "GOLD", "addresses": ["192.0.2.7", "2001:db8::7"],
//      "secret": "$argon2id$v=19$m=19456,t=2,p=1$...", "added": 1766620800}, ...]}
// `secret` is the hash of the board's secret, "" for a board that has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm::accounts {

inline constexpr std::string_view kBoardsFileName = "linked-boards.json";
inline constexpr std::string_view kBoardsLockFileName = "linked-boards.lock";

// A caller's stored name is "name@TAG" within the record's 30 characters,
// so a tag is short: 1 to 8 letters and digits, kept in capitals.
inline constexpr std::size_t kLongestTag = 8;
inline constexpr std::size_t kMostAddresses = 16;

struct Board {
  std::string tag;
  std::vector<std::string> addresses;  // as NormalAddress gives them
  std::string secret;                  // crypto_pwhash_str's text, or ""
  std::int64_t added = 0;
  bool operator==(const Board&) const = default;
};

struct Boards {
  std::vector<Board> list;
  bool operator==(const Boards&) const = default;
};

// The tag in capitals, or nothing when it is not 1 to kLongestTag ASCII
// letters and digits.
std::optional<std::string> NormalTag(std::string_view typed);

// An IPv4 or IPv6 address in one spelling (IPv6 in its shortest form, an
// IPv4-mapped IPv6 address as the IPv4 one), or nothing when it is none.
std::optional<std::string> NormalAddress(std::string_view typed);

const Board* FindBoard(const Boards& boards, std::string_view tag);
bool RemoveBoard(Boards& boards, std::string_view tag);

struct BoardsRead {
  Boards boards;
  std::string problem;  // empty when the text was a good boards file
};
BoardsRead ParseBoards(std::string_view text);
std::string BoardsText(const Boards& boards);

}  // namespace fm::accounts
