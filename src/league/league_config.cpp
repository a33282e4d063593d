#include "league/league_config.h"

#include <cctype>

#include "base/hex.h"
#include "datafiles/rules.h"
#include "league/league_file.h"
#include "storage/files.h"

namespace fm::league {
namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool Digits(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A folder name as written, without characters that a shell or a mailer's
// configuration would take as more than a name.
bool IsFolder(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u >= 0x7F || c == '"' || c == '\'' || c == '\\' || c == '$' || c == '`' || c == ';') return false;
  }
  return true;
}

// A whole number from `low` to `high`, digits only.
bool WholeIn(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

}  // namespace

bool IsFtnAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  const std::size_t dot = text.find('.', slash);
  const std::string_view node = text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
  return Digits(text.substr(0, colon)) && Digits(text.substr(colon + 1, slash - colon - 1)) && Digits(node) &&
         (dot == std::string_view::npos || Digits(text.substr(dot + 1)));
}

bool IsTag(std::string_view text) {
  if (text.empty() || text.size() > kTagCapacity) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string KeyHex(const PublicKey& key) { return HexText(key); }

bool ParseKeyHex(std::string_view text, PublicKey& key) {
  const std::optional<std::string> bytes = BytesOfHex(text);
  if (!bytes || bytes->size() != key.size()) return false;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return true;
}

bool ParseLeagueConfig(std::string_view text, LeagueConfig& config, std::string& error) {
  config = LeagueConfig{};
  bool seenRole = false;
  std::vector<std::string> seen;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = std::string(kConfigFileName) + " line " + std::to_string(number) + ": " + why;
    return false;
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u >= 0x7F) return fail("a character that is not printable ASCII");
    }
    const std::vector<std::string> w = Words(line);
    if (w.empty()) {
      if (end == text.size()) break;
      continue;
    }
    const std::string& key = w[0];
    const bool repeatable = key == "member";
    if (!repeatable) {
      for (const std::string& s : seen) {
        if (s == key) return fail("\"" + key + "\" is set twice");
      }
      seen.push_back(key);
    }
    auto one = [&](std::string& into, bool (*valid)(std::string_view), const char* what) {
      if (w.size() != 2) return fail("\"" + key + "\" takes one value: " + what);
      if (!valid(w[1])) return fail("\"" + w[1] + "\" is not " + what);
      into = w[1];
      return true;
    };
    bool ok = true;
    if (key == "league") {
      ok = one(config.league, [](std::string_view v) { return IsPlainWord(v) && v.size() <= kLeagueIdCapacity; },
               "a league id (1 to 16 letters, digits, '-' or '_')");
    } else if (key == "role") {
      std::string role;
      ok = one(role, [](std::string_view v) { return v == "hub" || v == "member"; }, "hub or member");
      config.role = role == "hub" ? Role::Hub : Role::Member;
      seenRole = true;
    } else if (key == "tag") {
      ok = one(config.tag, IsTag, "a board tag (1 to 8 capital letters or digits)");
    } else if (key == "address") {
      ok = one(config.address, IsFtnAddress, "an FTN address such as 1:234/5");
    } else if (key == "hub") {
      ok = one(config.hub, IsFtnAddress, "an FTN address such as 1:234/5");
    } else if (key == "outbound") {
      ok = one(config.outbound, IsFolder, "a folder name without blanks, quotes or shell characters");
    } else if (key == "inbound") {
      ok = one(config.inbound, IsFolder, "a folder name without blanks, quotes or shell characters");
    } else if (key == "hub-key") {
      PublicKey k{};
      if (w.size() != 2 || !ParseKeyHex(w[1], k)) return fail("\"hub-key\" takes the hub's public key, 64 hex digits");
      config.hubKey = k;
    } else if (key == "rolls-per-day") {
      std::int64_t v = 0;
      if (w.size() != 2 || !WholeIn(w[1], kRollsPerDay.low, kRollsPerDay.high, v) || v == 0) {
        return fail("\"rolls-per-day\" takes the rolls a day every board plays, 1 to " +
                    std::to_string(kRollsPerDay.high));
      }
      config.rules.rollsPerDay = static_cast<std::int16_t>(v);
    } else if (key == "jackpot-limit") {
      std::int64_t v = 0;
      if (w.size() != 2 || !WholeIn(w[1], 1, static_cast<std::int64_t>(kLargestAmount), v)) {
        return fail("\"jackpot-limit\" takes the most points a board's jackpot may hold, a whole number from 1");
      }
      config.rules.jackpotLimit = SixByteReal::FromDouble(static_cast<double>(v));
    } else if (key == "member") {
      MemberBoard m;
      if (w.size() != 4) return fail("\"member\" takes an address, a tag and a public key");
      if (!IsFtnAddress(w[1])) return fail("\"" + w[1] + "\" is not an FTN address such as 1:234/5");
      if (!IsTag(w[2])) return fail("\"" + w[2] + "\" is not a board tag (1 to 8 capital letters or digits)");
      if (!ParseKeyHex(w[3], m.key)) return fail("the member's public key is not 64 hex digits");
      m.address = w[1];
      m.tag = w[2];
      for (const MemberBoard& other : config.members) {
        if (other.address == m.address) return fail("the member " + m.address + " is listed twice");
        if (other.tag == m.tag) return fail("the tag " + m.tag + " is given to two members");
        // One key speaking for two boards would let one board sign as the other.
        if (other.key == m.key) return fail("the public key of " + m.address + " is already " + other.address + "'s");
      }
      config.members.push_back(m);
    } else {
      return fail("unknown setting \"" + key +
                  "\" (the settings are league, role, tag, address, hub, outbound, inbound, hub-key, member, rolls-per-day, "
                  "jackpot-limit)");
    }
    if (!ok) return false;
    if (end == text.size()) break;
  }
  number = 0;
  auto missing = [&](const char* what) {
    error = std::string(kConfigFileName) + ": no \"" + what + "\" line";
    return false;
  };
  if (config.league.empty()) return missing("league");
  if (!seenRole) return missing("role");
  if (config.tag.empty()) return missing("tag");
  if (config.address.empty()) return missing("address");
  if (config.outbound.empty()) return missing("outbound");
  if (config.inbound.empty()) return missing("inbound");
  if (config.role == Role::Hub) {
    if (config.hub.empty()) config.hub = config.address;
    for (const MemberBoard& m : config.members) {
      if (m.address == config.address || m.tag == config.tag) {
        error = std::string(kConfigFileName) + ": the member " + m.address + " has the hub's own address or tag";
        return false;
      }
    }
  } else {
    if (config.hub.empty()) return missing("hub");
    if (!config.members.empty()) {
      error = std::string(kConfigFileName) + ": \"member\" lines belong on the hub only";
      return false;
    }
    if (config.rules.Any()) {
      error = std::string(kConfigFileName) + ": the league's game settings (rolls-per-day, jackpot-limit) belong on "
              "the hub only; a member has them with the standings";
      return false;
    }
  }
  return true;
}

std::optional<LeagueConfig> LoadLeagueConfig(std::string& error) {
  error.clear();
  std::string text;
  bool opened = false;
  const int failed = ReadTextFile(kConfigFileName, text, opened, 1 << 20);
  if (!opened && !FileExistsOnDisk(kConfigFileName)) return std::nullopt;
  if (failed != 0) {
    error = std::string(kConfigFileName) + ": cannot be read (" + std::to_string(failed) + ")";
    return std::nullopt;
  }
  LeagueConfig config;
  if (!ParseLeagueConfig(text, config, error)) return std::nullopt;
  return config;
}

bool LeagueConfigured() { return FileExistsOnDisk(kConfigFileName); }

std::string StartingConfigText(const LeagueConfig& c) {
  const bool hub = c.role == Role::Hub;
  std::string s;
  s += "# FlintMARLIN league settings: one setting a line, '#' begins a comment.\n";
  s += "# The league's id, the same on every board of the league.\n";
  s += "league " + c.league + "\n";
  s += "# This board's part: hub (merges and publishes the standings) or member.\n";
  s += std::string("role ") + (hub ? "hub" : "member") + "\n";
  s += "# This board's tag, shown beside its players' names (1 to 8 capitals or digits).\n";
  s += "tag " + c.tag + "\n";
  s += "# This board's FTN address, and the hub's.\n";
  s += "address " + c.address + "\n";
  if (!hub) s += "hub " + c.hub + "\n";
  s += "# The mailer's folders: files to send are put into outbound";
  s += hub ? " (one folder per member inside it, named by its tag)" : "";
  s += ",\n";
  s += "# files that arrived in password-checked sessions are taken from inbound.\n";
  s += "outbound " + c.outbound + "\n";
  s += "inbound " + c.inbound + "\n";
  if (hub) {
    s += "# One line per member, written by 'flintmarlin-admin league add-member ADDR TAG PUBFILE':\n";
    s += "# member ADDRESS TAG PUBLIC-KEY\n";
  } else {
    s += "# The hub's public key, written by 'flintmarlin-admin league trust-hub PUBFILE':\n";
    s += "# hub-key PUBLIC-KEY\n";
  }
  return s;
}

}  // namespace fm::league
