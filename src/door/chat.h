// The sysop's chat and command shell.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace fm {

// A copy of the whole screen's cells, row by row.
using ScreenCopy = std::array<Cell, kScreenCells>;
constexpr int kChatScrollRows = 4;

// What chat and shell keep for the call (in the door's session): whether
// a chat runs, and two separate screen copies, so that a shell can be
// taken from inside a chat.
struct ChatState {
  bool inChat = false;
  ScreenCopy chatScreen{};
  ScreenCopy shellScreen{};
};

// F10: chat with the caller; returns when the sysop presses ESC.
void DoorChat();
// Alt+D: a command shell for the sysop. Does nothing without a sysop's
// terminal.
void DoorDosShell();

// Copy the cells of a rectangle (screen columns and rows, inclusive) row
// by row into `buffer`, or back out of it. Cells outside the screen and
// cells that do not fit the buffer are left out.
void SaveScreenRect(int left, int top, int right, int bottom, std::span<Cell> buffer);
void RestoreScreenRect(int left, int top, int right, int bottom, std::span<const Cell> buffer);
// Sends rows 1 to 23 of a whole-screen copy through DoorWrite.
void RepaintFromSaved(const ScreenCopy& copy);

// Split-screen chat: moves the last four rows of a half to its top. 15 is
// the sysop's upper half, 11 the caller's lower half.
void ChatScrollHalf(int colour);
// Split-screen word wrap at column 80: `line` is what the row holds in
// columns 1 to 79, `k` the key typed in column 80. Erases the unfinished
// word and gives the text that starts the next line.
std::string ChatWordWrap(std::string_view line, std::uint8_t k);
// Running-text chat: shows one character, carrying an unfinished word to
// the next line at column 80.
void LineChatPutChar(std::uint8_t k);

}  // namespace fm
