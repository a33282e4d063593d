#include "accounts/linked_boards.h"

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <unordered_set>

#include "accounts/versioned_json.h"

namespace fm::accounts {

namespace {

bool LetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<std::string> NormalTag(std::string_view typed) {
  if (typed.empty() || typed.size() > kLongestTag) return std::nullopt;
  std::string tag;
  for (char c : typed) {
    if (!LetterOrDigit(c)) return std::nullopt;
    tag += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return tag;
}

std::optional<std::string> NormalAddress(std::string_view typed) {
  if (typed.empty() || typed.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string text(typed);
  unsigned char bytes[16] = {};
  char out[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    if (inet_ntop(AF_INET, bytes, out, sizeof out) == nullptr) return std::nullopt;
    return std::string(out);
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::nullopt;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  const bool mapped = std::equal(std::begin(kMapped), std::end(kMapped), bytes);
  if (inet_ntop(mapped ? AF_INET : AF_INET6, mapped ? bytes + 12 : bytes, out, sizeof out) == nullptr)
    return std::nullopt;
  return std::string(out);
}

const Board* FindBoard(const Boards& boards, std::string_view tag) {
  const std::optional<std::string> key = NormalTag(tag);
  if (!key) return nullptr;
  for (const Board& b : boards.list)
    if (b.tag == *key) return &b;
  return nullptr;
}

bool RemoveBoard(Boards& boards, std::string_view tag) {
  const Board* found = FindBoard(boards, tag);
  if (found == nullptr) return false;
  boards.list.erase(boards.list.begin() + (found - boards.list.data()));
  return true;
}

BoardsRead ParseBoards(std::string_view text) {
  std::string problem;
  const std::optional<Json> list = VersionedList(text, "boards", "boards", problem);
  if (!list) return {{}, problem};
  BoardsRead result;
  std::unordered_set<std::string> tags;
  std::size_t place = 0;
  for (const Json& entry : *list) {
    const std::string where = "board " + std::to_string(place++);
    if (!entry.is_object()) return {{}, where + " is not an object"};
    Board b;
    const std::optional<std::string> tag =
        entry.contains("tag") && entry["tag"].is_string() ? NormalTag(entry["tag"].get<std::string>()) : std::nullopt;
    if (!tag) return {{}, where + " has no good tag"};
    b.tag = *tag;
    if (!entry.contains("addresses") || !entry["addresses"].is_array() || entry["addresses"].size() > kMostAddresses)
      return {{}, where + " has no list of addresses"};
    for (const Json& a : entry["addresses"]) {
      const std::optional<std::string> address = a.is_string() ? NormalAddress(a.get<std::string>()) : std::nullopt;
      if (!address) return {{}, where + " has an address that is none"};
      b.addresses.push_back(*address);
    }
    if (entry.contains("secret")) {
      if (!entry["secret"].is_string()) return {{}, where + ": \"secret\" is not text"};
      b.secret = entry["secret"].get<std::string>();
    }
    if (b.addresses.empty() && b.secret.empty()) return {{}, where + " has neither an address nor a secret"};
    if (entry.contains("added")) {
      if (!entry["added"].is_number_integer()) return {{}, where + ": \"added\" is not a whole number"};
      b.added = entry["added"].get<std::int64_t>();
    }
    if (!tags.insert(b.tag).second) return {{}, where + ": the tag " + b.tag + " twice"};
    result.boards.list.push_back(b);
  }
  return result;
}

std::string BoardsText(const Boards& boards) {
  Json list = Json::array();
  for (const Board& b : boards.list)
    list.push_back({{"tag", b.tag}, {"addresses", b.addresses}, {"secret", b.secret}, {"added", b.added}});
  return Json{{"version", kFormatVersion}, {"boards", list}}.dump(1, ' ') + "\n";
}

}  // namespace fm::accounts
