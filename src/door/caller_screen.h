// What the caller's terminal shows, as far as the door's own output tells
// it, and the fewest bytes that bring it to what the door draws next.
//
// The door's output routines send whole colour sequences and a cursor move
// for every piece; the terminal keeps its colour and its cursor between
// sequences, and keeps what its cells show. So the door's stream for the
// caller passes through here: a colour is sent when a character needs it,
// and then only what changes; a cursor move only when something is drawn
// elsewhere, in the shortest form; a character only when its cell shows
// something else. What the terminal shows whenever the door waits is what
// the stream as given would have shown.
//
// Where the stream leaves what can be known for certain (a character in
// the last column, a line feed that may scroll, a sequence whose effect
// varies between terminals, a cursor report that some terminals echo),
// the bytes go out as they are and nothing is assumed until the next
// absolute cursor position.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// Appends to `out` the bytes that make the terminal show what `text`
// would. `utf8`: the caller's terminal takes the low control range as
// glyphs (the bytes are translated after this).
void CallerScreenDraw(std::string_view text, bool utf8, std::string& out);
// Appends the cursor move still held back, so that the cursor stands where
// the stream left it (before every wait); with `pen`, the colour too (at
// the end of the call, for whatever the caller sees next).
void CallerScreenSettle(std::string& out, bool pen = false);
// Nothing is known of the terminal any more (the start of a call, bytes
// that went to the caller another way).
void CallerScreenForget();

}  // namespace fm
