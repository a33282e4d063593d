/*
 * Reads a text field by field, each from the front of a line, with EndField dropping whatever the
 * field left on that line. The first bad number sets failed_, which is never cleared, so a caller
 * can make a run of reads and ask failed() once at the end. The two free functions at the end read
 * one whole text as a number and give 0 where the reader would fail.
 */
#include "base/dos_text.h"

#include <limits>
#include <optional>

#include "base/counted_string.h"

namespace fm {

namespace {

constexpr char kEndOfFile = '\x1A';  // Ctrl-Z

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Blanks, an optional sign and decimal digits, the whole of `text`; the
// value stops growing once it reaches `growsBelow`. Empty when anything
// else stands there or there is no digit.
std::optional<std::int64_t> SignedDigits(std::string_view text, std::int64_t growsBelow) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Later digits are still checked but no longer added, so a text of any length cannot overflow
    // 64 bits.
    if (value < growsBelow) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

// Only a view is kept, so the content must outlive the reader. Without a Ctrl-Z, find gives npos
// and substr takes the whole text.
DosTextReader::DosTextReader(std::string_view content) : data_(content.substr(0, content.find(kEndOfFile))) {}

void DosTextReader::GoToLine(int number) {
  while (line_ < number) {
    SkipRestOfLine();
    ++line_;
  }
}

std::string DosTextReader::Line() {
  if (failed_) return {};
  std::size_t start = pos_;
  while (pos_ < data_.size() && !IsLineEnd(data_[pos_])) ++pos_;
  // Only the returned text is cut: pos_ already stands at the line end, so the tail of a long line
  // is not read as the next field.
  std::string text = Cut(data_.substr(start, pos_ - start));
  EndField();
  return text;
}

std::int32_t DosTextReader::Number() { return ReadNumber(false); }

std::int32_t DosTextReader::TimeNumber() { return ReadNumber(true); }

std::int32_t DosTextReader::ReadNumber(bool fractionAllowed) {
  if (failed_) return 0;
  while (pos_ < data_.size() && (IsBlankOrTab(data_[pos_]) || IsLineEnd(data_[pos_]))) ++pos_;
  if (pos_ >= data_.size()) {
    ++line_;
    return 0;
  }
  bool negative = false;
  if (data_[pos_] == '+' || data_[pos_] == '-') negative = data_[pos_++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
    value = value * 10 + (data_[pos_++] - '0');
    // One above the 32-bit maximum passes here so that -2147483648 can be read; the same digits
    // without a minus fail after the sign is applied.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return Fail();
    ++digits;
  }
  if (digits == 0) return Fail();
  if (fractionAllowed && pos_ < data_.size() && data_[pos_] == '.') {
    ++pos_;
    while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
  }
  // "12 abc" gives 12 and EndField drops the rest, while "12abc" fails.
  if (pos_ < data_.size() && !IsBlankOrTab(data_[pos_]) && !IsLineEnd(data_[pos_])) return Fail();
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return Fail();
  EndField();
  return static_cast<std::int32_t>(value);
}

bool DosTextReader::AtWord(std::string_view word) {
  if (failed_) return false;
  std::size_t end = pos_;
  while (end < data_.size() && !IsLineEnd(data_[end])) ++end;
  if (data_.substr(pos_, end - pos_) != word) return false;
  pos_ = end;
  EndField();
  return true;
}

int DosTextReader::FourthCharacterDigit() {
  std::string line = Line();
  if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
  return line[3] - '0';
}

void DosTextReader::SkipRestOfLine() {
  while (pos_ < data_.size() && !IsLineEnd(data_[pos_])) ++pos_;
  // Two separate tests make CR LF one line end and let a lone CR or LF count as one too.
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

void DosTextReader::EndField() {
  SkipRestOfLine();
  ++line_;
}

std::int32_t DosTextReader::Fail() {
  failed_ = true;
  return 0;
}

std::int32_t WholeTextNumber(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  const std::optional<std::int64_t> value = SignedDigits(text, std::int64_t{1} << 31);
  if (!value || *value > std::numeric_limits<std::int32_t>::max() || *value < -std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(*value);
}

// "25000000" stops growing at 2500000, still above the 1000000 bound.
std::int64_t ParameterNumber(std::string_view text) { return SignedDigits(text, 1000000).value_or(0); }

}  // namespace fm
