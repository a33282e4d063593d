// The limits the server keeps for every visitor, and the words and codes
// of a socket's close.
"use strict";

// The door's own idle limit: three minutes without a key (kIdleLimitSeconds
// in src/door/wait.h; a test checks the two agree, as it does cannotStart).
const kDoorIdleSeconds = 180;
// The page sends the login as soon as its socket opens: a socket that has
// sent none in this long is closed, whatever the idle limit.
const kLoginSeconds = 10;
// A request's headers (and with them a WebSocket's handshake) come within
// this long, or the connection is closed.
const kHeadersMs = 5000;
// Everything the server holds to write to one socket (the door's output,
// the answers to pings, a refusal): a socket past it reads nothing and is
// closed.
const kMostHeldPerSocket = 1024 * 1024;
// TCP connections of one address at once, beyond its visitors' sockets:
// the page's files and a reload or two.
const kMoreConnectionsPerAddress = 8;
const kLongestLogin = 1024;
// Keys come in small frames; the page sends a paste in pieces of 4 KiB.
const kLargestFrame = 16 * 1024;
// A door that is slow to end after its visitor left gets this long.
const kCloseGraceMs = 3000;
// Door output held for a visitor who does not read it, before the door's
// output waits.
const kMostBufferedOutput = 256 * 1024;
// Every wrong answer waits this long before it is told, so that guessing
// is slow even below the limits.
const kWrongAnswerPauseMs = 2000;
// A login the checker has not answered in this long is refused.
const kLongestCheckMs = 60000;
// Keys a visitor sends while the login is checked, kept for the door; past
// this much the socket is read no more until the door runs.
const kMostEarlyKeys = 64 * 1024;

const kClose = {
  refused: 4001,        // the login was refused (the reason says why)
  full: 4002,           // too many visitors in all
  tooMany: 4003,        // too many connections from one address
  idle: 4004,           // no login, or no key, within the idle limit
  badLogin: 4005,       // the first message was not a login
  newName: 4006,        // no player has the name: the visitor is to confirm a new one
};
const kText = {
  full: "The board is full just now; please try again in a few minutes.",
  tooMany: "Too many connections from your address; close another tab first.",
  idleLogin: "No login in time: the connection was closed.",
  idleKeys: "No key for three minutes: the call has ended.",
  badLogin: "The first message must be the login: {\"name\": ..., \"password\": ...}.",
  ended: "The call has ended.",
  cannotStart: "The game cannot start just now, sorry.",
  // What a linked board's caller is told over RLogin.
  otherDoor: "This game server runs FlintMARLIN only; please tell your sysop.",
  notLinked: "This board is not linked to this game server.",
  boardFull: "All the places for your board's callers are taken; please try again in a few minutes.",
};


module.exports = { kDoorIdleSeconds, kLoginSeconds, kHeadersMs, kMostHeldPerSocket, kMoreConnectionsPerAddress, kLongestLogin, kLargestFrame, kCloseGraceMs, kMostBufferedOutput, kWrongAnswerPauseMs, kLongestCheckMs, kMostEarlyKeys, kClose, kText };
