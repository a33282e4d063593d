// Door output: every character shown goes to the local console through a
// small ANSI interpreter and, when a caller is connected, to the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/ansi_parser.h"
#include "door/caller_screen.h"
#include "door/colours.h"

namespace fm {

void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text);
// Foreground 0-15; background 0-7, or 8-15 for 0-7 with blink.
void DoorSetColor(int foreground, int background);
int DoorGetForeground();
int DoorGetBackground();
void DoorClearScreen();
void DoorGotoXY(int column, int row);
std::string AnsiColorSequence(std::uint8_t colourByte);
void LocalAnsiWrite(std::string_view text);
void LocalAnsiPutChar(std::uint8_t c);
void ComSendText(std::string_view text);

// How the caller's terminal shows text: CP437 bytes as they are, or each
// byte's glyph in UTF-8. Auto is settled at start-up by asking the terminal.
enum class Charset { Auto, Cp437, Utf8 };
Charset CallerCharset();
void SetCallerCharset(Charset charset);

// Sends what is held back for the caller's screen, the colour included
// (at the end of the call).
void SettleCallerOutput();
// Bytes went to the caller's terminal past DoorWrite: nothing is assumed
// of what it shows.
void ForgetCallerScreen();

// What output keeps for the call (in the door's session): the local
// interpreter's parser and the cursor saved by ESC[s, and the character
// set of the caller's terminal.
struct DoorOutput {
  AnsiParser parser;
  int savedColumn = 1;
  int savedRow = 1;
  Charset charset = Charset::Cp437;
  // A UTF-8 caller's text, kept so that its room lasts from write to write.
  std::string translated;
  // What the caller's terminal shows, and the stream cut down to that.
  CallerScreen callerScreen;
  std::string reduced;
};

}  // namespace fm
