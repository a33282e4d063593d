#include "league/keys.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "base/hex.h"
#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"

namespace fm::league {
namespace {

constexpr std::string_view kPublicPrefix = "ed25519 ";

bool Ready(std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return false;
  }
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool MakeBoardKeys(std::string& error) {
  if (!Ready(error)) return false;
  if (FileExistsOnDisk(kSecretKeyFile)) {
    error = std::string(kSecretKeyFile) + " exists already; this board keeps its key (remove it by hand to make a new one)";
    return false;
  }
  if (int failed = MakeDirectories(kLeagueFolder); failed != 0) {
    error = std::string(kLeagueFolder) + ": cannot be made (" + std::strerror(failed) + ")";
    return false;
  }
  PublicKey pub{};
  SecretKey secret;
  crypto_sign_keypair(pub.data(), secret.bytes.data());
  std::string secretHex(secret.bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(secretHex.data(), secretHex.size(), secret.bytes.data(), secret.bytes.size());
  secretHex.back() = '\n';
  const int failed = PlaceFile(kSecretKeyFile, secretHex, 0600);
  sodium_memzero(secretHex.data(), secretHex.size());
  sodium_memzero(secret.bytes.data(), secret.bytes.size());
  if (failed != 0) {
    error = std::string(kSecretKeyFile) + ": cannot be written (" + std::strerror(failed) + ")";
    return false;
  }
  if (int f = PlaceFile(kPublicKeyFile, std::string(kPublicPrefix) + KeyHex(pub) + "\n", 0644); f != 0) {
    error = std::string(kPublicKeyFile) + ": cannot be written (" + std::strerror(f) + ")";
    return false;
  }
  return true;
}

bool LoadSecretKey(SecretKey& key, std::string& error) {
  if (!Ready(error)) return false;
  unsigned mode = 0;
  if (int failed = FileMode(kSecretKeyFile, mode); failed != 0) {
    error = std::string(kSecretKeyFile) + ": " + std::strerror(failed) + " (flintmarlin-admin league keygen makes it)";
    return false;
  }
  if ((mode & 077) != 0) {
    error = std::string(kSecretKeyFile) + ": others than its owner may read or change it (mode " +
            std::to_string((mode >> 6) & 7) + std::to_string((mode >> 3) & 7) + std::to_string(mode & 7) +
            "); chmod 600 it, and make a new key if others may have read it";
    return false;
  }
  std::string text;
  bool opened = false;
  if (int failed = ReadTextFile(kSecretKeyFile, text, opened, 1024); failed != 0) {
    error = std::string(kSecretKeyFile) + ": cannot be read (" + std::strerror(failed) + ")";
    return false;
  }
  text = Trimmed(std::move(text));
  std::size_t length = 0;
  const bool ok = text.size() == key.bytes.size() * 2 &&
                  sodium_hex2bin(key.bytes.data(), key.bytes.size(), text.data(), text.size(), nullptr, &length,
                                 nullptr) == 0 &&
                  length == key.bytes.size();
  sodium_memzero(text.data(), text.size());
  if (!ok) {
    error = std::string(kSecretKeyFile) + ": not a key as keygen writes it";
    return false;
  }
  return true;
}

bool LoadPublicKeyFile(const std::string& path, PublicKey& key, std::string& error) {
  std::string text;
  bool opened = false;
  if (int failed = ReadTextFile(path, text, opened, 1024); failed != 0) {
    error = path + ": cannot be read (" + std::strerror(failed) + ")";
    return false;
  }
  text = Trimmed(std::move(text));
  std::string_view hex = text;
  if (hex.starts_with(kPublicPrefix)) hex.remove_prefix(kPublicPrefix.size());
  if (!ParseKeyHex(hex, key)) {
    error = path + ": not a public key as keygen writes it (board.pub)";
    return false;
  }
  return true;
}

std::string Sign(std::string_view signedPart, const SecretKey& key) {
  std::string error;
  Ready(error);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(), key.bytes.data());
  return signature;
}

bool SignatureHolds(std::string_view signedPart, std::string_view signature, const PublicKey& key) {
  std::string error;
  if (!Ready(error) || signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                                     key.data()) == 0;
}

PublicKey PublicHalf(const SecretKey& key) {
  PublicKey pub{};
  crypto_sign_ed25519_sk_to_pk(pub.data(), key.bytes.data());
  return pub;
}

std::string Digest(std::string_view bytes) {
  std::string error;
  Ready(error);
  std::uint8_t out[16];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return HexText(out);
}

}  // namespace fm::league
