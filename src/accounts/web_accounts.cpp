#include "accounts/web_accounts.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "accounts/versioned_json.h"
#include "base/ascii.h"

namespace fm::accounts {

namespace {

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

bool InWindow(std::int64_t since, std::int64_t length, std::int64_t now) { return now >= since && now - since < length; }

const Count* Find(const std::map<std::string, Count>& counts, const std::string& key) {
  const auto it = counts.find(key);
  return it == counts.end() ? nullptr : &it->second;
}

bool Blocked(const Count* count, int most, std::int64_t now, const LimitSettings& settings) {
  return count != nullptr && count->failures >= most && InWindow(count->since, settings.failureWindowSeconds, now);
}

void AddFailure(Count& count, std::int64_t now, const LimitSettings& settings) {
  if (!InWindow(count.since, settings.failureWindowSeconds, now)) {
    count.failures = 0;
    count.since = now;
  }
  ++count.failures;
}

std::optional<std::int64_t> WholeNumber(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

Json CountsJson(const std::map<std::string, Count>& counts, bool withClaims) {
  Json object = Json::object();
  for (const auto& [key, c] : counts) {
    Json entry = {{"failures", c.failures}, {"since", c.since}};
    if (withClaims) {
      entry["claims"] = c.claims;
      entry["claims_since"] = c.claimsSince;
    }
    object[key] = entry;
  }
  return object;
}

std::map<std::string, Count> CountsFrom(const Json& object) {
  std::map<std::string, Count> counts;
  if (!object.is_object()) return counts;
  for (const auto& item : object.items()) {
    const Json& entry = item.value();
    if (!entry.is_object()) continue;
    Count c;
    auto number = [&](const char* field) { return entry.contains(field) ? WholeNumber(entry[field]) : std::nullopt; };
    c.failures = static_cast<int>(std::clamp<std::int64_t>(number("failures").value_or(0), 0, 1'000'000));
    c.since = number("since").value_or(0);
    c.claims = static_cast<int>(std::clamp<std::int64_t>(number("claims").value_or(0), 0, 1'000'000));
    c.claimsSince = number("claims_since").value_or(0);
    counts[item.key()] = c;
  }
  return counts;
}

// The newest `most` entries, by the second `age` gives each.
template <typename Value, typename Age>
void KeepNewest(std::map<std::string, Value>& entries, std::size_t most, Age age) {
  if (entries.size() <= most) return;
  std::vector<std::pair<std::int64_t, std::string>> byAge;
  for (const auto& [key, value] : entries) byAge.emplace_back(age(value), key);
  std::sort(byAge.begin(), byAge.end());
  for (std::size_t i = 0; i + most < byAge.size(); ++i) entries.erase(byAge[i].second);
}

}  // namespace

std::string NameKey(std::string_view name) { return AsciiLower(name); }

std::string LoginKey(std::string_view name, std::string_view address) {
  return std::string(address) + " " + NameKey(name);
}

namespace {

bool SameName(std::string_view a, std::string_view b) { return SameIgnoringAsciiCase(a, b); }

}  // namespace

const Account* FindAccount(const Accounts& accounts, std::string_view name) {
  for (const Account& a : accounts.list) {
    if (SameName(a.name, name)) return &a;
  }
  return nullptr;
}

Account* FindAccount(Accounts& accounts, std::string_view name) {
  return const_cast<Account*>(FindAccount(static_cast<const Accounts&>(accounts), name));
}

bool RemoveAccount(Accounts& accounts, std::string_view name) {
  const std::string key = NameKey(name);
  const auto gone =
      std::remove_if(accounts.list.begin(), accounts.list.end(), [&](const Account& a) { return NameKey(a.name) == key; });
  const bool found = gone != accounts.list.end();
  accounts.list.erase(gone, accounts.list.end());
  return found;
}

ReadResult ParseAccounts(std::string_view text) {
  std::string problem;
  const std::optional<Json> list = VersionedList(text, "accounts", "accounts", problem);
  if (!list) return {{}, problem};
  ReadResult result;
  std::unordered_set<std::string> names;
  std::size_t place = 0;
  for (const Json& entry : *list) {
    const std::string where = "account " + std::to_string(place++);
    if (!entry.is_object()) return {{}, where + " is not an object"};
    Account a;
    if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty())
      return {{}, where + " has no name"};
    if (!entry.contains("hash") || !entry["hash"].is_string()) return {{}, where + " has no hash"};
    a.name = entry["name"].get<std::string>();
    a.hash = entry["hash"].get<std::string>();
    if (entry.contains("claimed")) {
      const std::optional<std::int64_t> claimed = WholeNumber(entry["claimed"]);
      if (!claimed) return {{}, where + ": \"claimed\" is not a whole number"};
      a.claimed = *claimed;
    }
    if (entry.contains("linked")) {
      if (!entry["linked"].is_boolean()) return {{}, where + ": \"linked\" is not true or false"};
      a.linked = entry["linked"].get<bool>();
    }
    if (!names.insert(NameKey(a.name)).second) return {{}, where + ": the name " + a.name + " twice"};
    result.accounts.list.push_back(a);
  }
  return result;
}

std::string AccountsText(const Accounts& accounts) {
  Json list = Json::array();
  for (const Account& a : accounts.list)
    list.push_back({{"name", a.name}, {"hash", a.hash}, {"claimed", a.claimed}, {"linked", a.linked}});
  Json doc = {{"version", kFormatVersion}, {"accounts", list}};
  // Names are checked ASCII, but a damaged file may bring anything: bytes
  // that are not UTF-8 are written as U+FFFD rather than refused.
  return doc.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Limits ParseLimits(std::string_view text) {
  Limits limits;
  const std::optional<Json> object = VersionedObject(text);
  if (!object) return limits;
  const Json& doc = *object;
  if (doc.contains("names")) limits.names = CountsFrom(doc["names"]);
  if (doc.contains("addresses")) limits.addresses = CountsFrom(doc["addresses"]);
  if (doc.contains("logins") && doc["logins"].is_object()) {
    for (const auto& item : doc["logins"].items()) {
      if (const std::optional<std::int64_t> at = WholeNumber(item.value())) limits.logins[item.key()] = *at;
    }
  }
  return limits;
}

std::string LimitsText(const Limits& limits) {
  const Json doc = {{"version", kFormatVersion},
                    {"names", CountsJson(limits.names, false)},
                    {"addresses", CountsJson(limits.addresses, true)},
                    {"logins", limits.logins}};
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool Held(const Limits& limits, std::string_view name, std::string_view address, std::int64_t now,
          const LimitSettings& settings) {
  const auto login = limits.logins.find(LoginKey(name, address));
  if (login != limits.logins.end() && InWindow(login->second, kKnownLoginSeconds, now)) return false;
  const Count* byAddress = Find(limits.addresses, std::string(address));
  if (Blocked(byAddress, settings.failuresPerAddress, now, settings)) return true;
  const bool addressGuessed =
      byAddress != nullptr && byAddress->failures > 0 && InWindow(byAddress->since, settings.failureWindowSeconds, now);
  return addressGuessed && Blocked(Find(limits.names, NameKey(name)), settings.failuresPerName, now, settings);
}

Standing StandingOf(const Accounts& accounts, const Limits& limits, std::string_view name, bool isPlayer,
                    std::string_view address, std::int64_t now, const LimitSettings& settings) {
  // The name's count is kept whether or not the name exists, so being
  // throttled tells nothing either.
  if (Held(limits, name, address, now, settings)) return Standing::Throttled;
  if (FindAccount(accounts, name) != nullptr) return Standing::Account;
  // A held name without an account, from an address that may still try
  // it, is answered as a wrong password is: claiming it would tell that
  // it has no owner. So is every name without an account on a board that
  // takes no new names from the web (a BBS's door directory, where a name
  // not yet seen may be a caller's who has yet to call).
  if (isPlayer || settings.claimsPerAddressPerDay == 0 ||
      Blocked(Find(limits.names, NameKey(name)), settings.failuresPerName, now, settings))
    return Standing::BbsCaller;
  const Count* byAddress = Find(limits.addresses, std::string(address));
  if (byAddress != nullptr && InWindow(byAddress->claimsSince, kDaySeconds, now) &&
      byAddress->claims >= settings.claimsPerAddressPerDay)
    return Standing::ClaimLimit;
  return Standing::Free;
}

std::string NewNameMessage(std::string_view name) {
  return "No player is called " + std::string(name) + " yet. Type the password again to start as this new player.";
}

bool PasswordAcceptable(std::string_view password) {
  // Characters as the page's form counts them: UTF-8's lead bytes.
  const auto characters = static_cast<std::size_t>(
      std::count_if(password.begin(), password.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  return characters >= kShortestPassword && characters <= kLongestPassword;
}

void NoteFailure(Limits& limits, std::string_view name, std::string_view address, std::int64_t now,
                 const LimitSettings& settings) {
  AddFailure(limits.names[NameKey(name)], now, settings);
  AddFailure(limits.addresses[std::string(address)], now, settings);
}

void NoteClaim(Limits& limits, std::string_view address, std::int64_t now) {
  Count& c = limits.addresses[std::string(address)];
  if (!InWindow(c.claimsSince, kDaySeconds, now)) {
    c.claims = 0;
    c.claimsSince = now;
  }
  ++c.claims;
}

void NoteSuccess(Limits& limits, std::string_view name) { limits.names.erase(NameKey(name)); }

void NoteLogin(Limits& limits, std::string_view name, std::string_view address, std::int64_t now) {
  std::int64_t& at = limits.logins[LoginKey(name, address)];
  if (!InWindow(at, kDaySeconds, now)) at = now;
}

void Forget(Limits& limits, std::int64_t now, const LimitSettings& settings, std::size_t most) {
  for (auto* counts : {&limits.names, &limits.addresses}) {
    for (auto it = counts->begin(); it != counts->end();) {
      const Count& c = it->second;
      const bool failuresLive = c.failures > 0 && InWindow(c.since, settings.failureWindowSeconds, now);
      const bool claimsLive = c.claims > 0 && InWindow(c.claimsSince, kDaySeconds, now);
      it = failuresLive || claimsLive ? std::next(it) : counts->erase(it);
    }
    KeepNewest(*counts, most, [](const Count& c) { return std::max(c.since, c.claimsSince); });
  }
  std::erase_if(limits.logins, [&](const auto& login) { return !InWindow(login.second, kKnownLoginSeconds, now); });
  KeepNewest(limits.logins, most, [](std::int64_t at) { return at; });
}

}  // namespace fm::accounts
