// Passwords as argon2id hashes (libsodium's crypto_pwhash_str). The hash
// text holds its own salt and costs, so older hashes stay readable when the
// costs change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fm::accounts {

// OWASP's smallest argon2id costs (19 MiB, two passes): a login on a board
// serving many visitors at once stays quick and small, and a guess still
// costs an attacker as much.
inline constexpr unsigned long long kHashPasses = 2;
inline constexpr std::size_t kHashMemoryBytes = 19 * 1024 * 1024;

// Nothing when the library cannot start or the memory is not there.
std::optional<std::string> HashPassword(std::string_view password);
bool PasswordMatches(std::string_view hash, std::string_view password);
// Spends what a real check spends, for a name that has no hash, so that
// the time of an answer tells nothing either.
void SpendACheck(std::string_view password);

// A new password for the sysop to hand on: 16 letters and digits in
// groups of four, about 80 bits.
std::string GeneratedPassword();

}  // namespace fm::accounts
