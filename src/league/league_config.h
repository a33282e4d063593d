// league.cfg, in the door's directory: one setting a line, '#' begins a
// comment. A board without this file is in no league.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_file.h"

namespace fm::league {

inline constexpr const char* kConfigFileName = "league.cfg";
// This board's league folder: keys, state, received standings, quarantine.
inline constexpr const char* kLeagueFolder = "league";
inline constexpr const char* kQuarantineFolder = "league/quarantine";
inline constexpr const char* kSecretKeyFile = "league/board.key";
inline constexpr const char* kPublicKeyFile = "league/board.pub";

using PublicKey = std::array<std::uint8_t, 32>;

enum class Role { Hub, Member };

struct MemberBoard {
  std::string address;
  std::string tag;
  PublicKey key{};
};

struct LeagueConfig {
  std::string league;
  Role role = Role::Member;
  std::string tag;
  std::string address;
  std::string hub;  // the hub's address (the hub's own on the hub)
  std::string outbound;
  std::string inbound;
  std::optional<PublicKey> hubKey;   // on a member
  std::vector<MemberBoard> members;  // on the hub
  LeagueRules rules;                 // on the hub: the game settings it states for the league
};

// Parses the text of league.cfg. On an error, false and a message that
// names the line ("league.cfg line 4: ...").
bool ParseLeagueConfig(std::string_view text, LeagueConfig& config, std::string& error);

// Reads league.cfg from the current directory. nullopt with `error` empty
// when there is no such file.
std::optional<LeagueConfig> LoadLeagueConfig(std::string& error);

// True when league.cfg exists here: the door then offers the league.
bool LeagueConfigured();

// The commented starting file that `league init` writes.
std::string StartingConfigText(const LeagueConfig& config);

// A checked FTN address: zone:net/node or zone:net/node.point, each a number.
bool IsFtnAddress(std::string_view text);
bool IsTag(std::string_view text);

std::string KeyHex(const PublicKey& key);
bool ParseKeyHex(std::string_view text, PublicKey& key);

}  // namespace fm::league
