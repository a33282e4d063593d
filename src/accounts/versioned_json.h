// The form the web front's files share: one JSON object whose "version" is
// kFormatVersion and whose list (or other entries) sit under a key of
// their own ({"version": 1, "accounts": [...]}).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fm::accounts {

using Json = nlohmann::json;

inline constexpr int kFormatVersion = 1;

// The list under `key` in `text`, or why there is none in `problem`: not a
// JSON object, another version (of "the `what` file"), no such list.
std::optional<Json> VersionedList(std::string_view text, std::string_view key, std::string_view what,
                                  std::string& problem);

// A file's whole object when it is of this version, else none (a file
// whose loss costs nothing, as the login limits, starts afresh).
std::optional<Json> VersionedObject(std::string_view text);

}  // namespace fm::accounts
