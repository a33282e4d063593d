// The creation values of the four records written out by hand, offset by
// offset, so the encoders are checked against the file layout itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fm::test {

// Offsets that are not written stay zero, so a comparison with an encoder also checks that its
// unused and reserved bytes are zero.
class ByteImage {
 public:
  explicit ByteImage(std::size_t size) : bytes(size, 0) {}
  ByteImage& Put(std::size_t at, std::initializer_list<int> values) {
    for (int v : values) bytes.at(at++) = static_cast<std::uint8_t>(v);
    return *this;
  }
  // A text is a length byte followed by its characters: "Al" at 2 puts 2 at offset 2, 'A' at 3 and
  // 'l' at 4.
  ByteImage& Text(std::size_t at, const std::string& text) {
    bytes.at(at) = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes.at(at + 1 + i) = static_cast<std::uint8_t>(text[i]);
    return *this;
  }
  std::vector<std::uint8_t> bytes;
};

// The first byte is the exponent biased by 129 and the last holds the top fraction bits: 0x8A
// gives 512, and 512 * (1 + 0x7A/128) is 1000.
inline const std::initializer_list<int> kReal1000 = {0x8A, 0, 0, 0, 0, 0x7A};
inline const std::initializer_list<int> kReal10000 = {0x8E, 0, 0, 0, 0x40, 0x1C};

inline std::vector<std::uint8_t> NewPlayerBytes(int number, const std::string& name) {
  // The number goes low byte first, so 258 becomes 2, 1.
  return ByteImage(160)
      .Put(0, {number & 0xFF, number >> 8})
      .Text(2, name)
      .Put(33, kReal1000)
      .Put(49, {30, 0})
      .Text(51, "Never")
      .bytes;
}

inline std::vector<std::uint8_t> NewSettingsBytes(const std::string& month) {
  return ByteImage(1263)
      .Put(768, {1})
      .Put(773, {50, 0})
      .Text(781, "No-One")
      .Text(1037, month)
      .Put(1059, {10, 0})
      .Text(1061, "No-One")
      .Text(1098, "00/00/00")
      .Text(1109, "No-One")
      .Text(1146, "00/00/00")
      .Put(1157, kReal10000)
      .bytes;
}

inline std::vector<std::uint8_t> ClearedHighScoreBytes() {
  ByteImage image(470);
  // The stride of 31 is a length byte plus room for 30 characters.
  for (int k = 0; k < 10; ++k) image.Text(31 * k, "No-One");
  return image.bytes;
}

inline std::vector<std::uint8_t> NewHallOfFameBytes(const std::string& month) {
  ByteImage image(548);
  image.Text(0, month);
  // This file spells it "No-one", unlike the "No-One" of the others; the bytes differ, so the two
  // must not be merged.
  for (int m = 0; m < 12; ++m) image.Text(4 + 31 * m, "No-one");
  return image.bytes;
}

}  // namespace fm::test
