// This board's Ed25519 key pair (libsodium) and the signing and checking
// of league files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "league/league_config.h"

namespace fm::league {

struct SecretKey {
  std::array<std::uint8_t, 64> bytes{};
};

// Makes league/board.key (mode 0600) and league/board.pub; refuses to
// replace an existing key. False with a message on a failure.
bool MakeBoardKeys(std::string& error);

// Reads league/board.key; refuses a key file that others than its owner may
// read or write.
bool LoadSecretKey(SecretKey& key, std::string& error);

// Reads a public key file as keygen writes it (one line of 64 hex digits,
// an optional "ed25519 " before it).
bool LoadPublicKeyFile(const std::string& path, PublicKey& key, std::string& error);

// The signature of `signedPart`, 64 bytes.
std::string Sign(std::string_view signedPart, const SecretKey& key);
bool SignatureHolds(std::string_view signedPart, std::string_view signature, const PublicKey& key);

// The public half of a secret key.
PublicKey PublicHalf(const SecretKey& key);

// A short digest of bytes, for telling whether something changed.
std::string Digest(std::string_view bytes);

}  // namespace fm::league
