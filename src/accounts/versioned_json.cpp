#include "accounts/versioned_json.h"

namespace fm::accounts {

namespace {

bool OfThisVersion(const Json& doc) { return doc.contains("version") && doc["version"] == kFormatVersion; }

}  // namespace

std::optional<Json> VersionedList(std::string_view text, std::string_view key, std::string_view what,
                                  std::string& problem) {
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  if (!OfThisVersion(doc)) {
    problem = "not version " + std::to_string(kFormatVersion) + " of the " + std::string(what) + " file";
    return std::nullopt;
  }
  const std::string name(key);
  if (!doc.contains(name) || !doc[name].is_array()) {
    problem = "no \"" + name + "\" list";
    return std::nullopt;
  }
  return std::move(doc[name]);
}

std::optional<Json> VersionedObject(std::string_view text) {
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !OfThisVersion(doc)) return std::nullopt;
  return doc;
}

}  // namespace fm::accounts
