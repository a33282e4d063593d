#include "accounts/password_hash.h"

#include <sodium.h>

namespace fm::accounts {

namespace {

bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password) {
  if (!Ready()) return std::nullopt;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kHashPasses, kHashMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

bool PasswordMatches(std::string_view hash, std::string_view password) {
  if (!Ready() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // crypto_pwhash_str_verify reads a terminated string of at most STRBYTES.
  char text[crypto_pwhash_STRBYTES] = {};
  hash.copy(text, hash.size());
  return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

void SpendACheck(std::string_view password) { (void)HashPassword(password); }

std::string GeneratedPassword() {
  static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";  // no 0/o, 1/l
  if (!Ready()) return {};
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && i % 4 == 0) text += '-';
    text += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return text;
}

}  // namespace fm::accounts
