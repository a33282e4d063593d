// DOS text files as the BBSes and sysops write them: the configuration file
// and the text drop files. Lines end with CR LF; a lone CR or LF is taken
// as a line end too, as some Linux BBSes write them; a Ctrl-Z ends the
// file. Every read takes a field from the front of a line and then moves to
// the next line. After a failed read every further read does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

class DosTextReader {
 public:
  explicit DosTextReader(std::string_view content);

  bool failed() const { return failed_; }

  // Skips lines until the next field is on line `number` (from 1).
  void GoToLine(int number);

  // The whole line, at most 255 characters; empty at the end of the file.
  std::string Line();

  // A decimal number with an optional sign. Blanks, tabs and line ends in
  // front are skipped; a blank, a tab, a line end or the end of the file
  // ends it; any other character, or a number outside 32 bits, fails the
  // read. 0 at the end of the file.
  std::int32_t Number();

  // A count of seconds or minutes: a number as above, which may be written
  // with a fraction ("15288.00", as WWIV writes the time left); the whole
  // part is taken and the fraction dropped.
  std::int32_t TimeNumber();

  // True, and the line taken, when the next line is `word` and nothing
  // else; otherwise nothing is read.
  bool AtWord(std::string_view word);

  // The fourth character of the line as a one-digit number ("COM1" gives
  // 1); 0 when it is no digit or the line is shorter.
  int FourthCharacterDigit();

 private:
  void SkipRestOfLine();
  void EndField();
  std::int32_t Fail();
  std::int32_t ReadNumber(bool fractionAllowed);

  std::string_view data_;
  std::size_t pos_ = 0;
  int line_ = 1;  // the line the next field comes from
  bool failed_ = false;
};

// A whole text read as a number, blanks around it allowed; text that is no
// number, or too large a one, gives 0.
std::int32_t WholeTextNumber(std::string_view text);

// A command-line parameter as a number, blanks in front allowed; text that
// is no number gives 0, and a number far too large stays above 1,000,000.
std::int64_t ParameterNumber(std::string_view text);

}  // namespace fm
