// The RLogin front's rules (RFC 1282), pure: what a linked board's first
// bytes say, which board and caller they name, and whether the call may
// start. The connection itself, the boards file and the secret's check
// are the server's.
"use strict";

const net = require("net");

// The whole handshake (a NUL and three NUL-ended fields) fits in this
// many bytes, or the connection is refused.
const kLongestHandshake = 1024;
// And comes within this long.
const kHandshakeMs = 5000;
// Connections that hold no place (their handshake not all in, or being
// told why they are refused) at once, from all addresses: past it the one
// that has waited longest is closed, so that such connections never take
// every connection the server accepts from a board whose call comes now.
const kMostWithoutPlace = 256;
// A tag is what `flintmarlin-admin boards add` keeps: 1 to 8 letters and
// digits, in capitals.
const kTagPattern = /^[A-Z0-9]{1,8}$/;

// What the first bytes of a connection give: { more: true } while the
// handshake is not all there, { problem } for one that cannot be, or the
// four fields as text (Latin-1, byte for byte) and the bytes after it.
function readHandshake(bytes) {
  if (bytes.length === 0) return { more: true };
  if (bytes[0] !== 0) return { problem: "not an RLogin handshake" };
  const fields = [];
  let start = 1;
  while (fields.length < 3) {
    const end = bytes.indexOf(0, start);
    if (end < 0) {
      return bytes.length > kLongestHandshake ? { problem: "a handshake longer than it may be" } : { more: true };
    }
    if (end > kLongestHandshake) return { problem: "a handshake longer than it may be" };
    const field = bytes.subarray(start, end);
    if (field.some((b) => b < 0x20 || b === 0x7f)) return { problem: "a control character in the handshake" };
    fields.push(field.toString("latin1"));
    start = end + 1;
  }
  const [clientUser, serverUser, terminalAndSpeed] = fields;
  const slash = terminalAndSpeed.indexOf("/");
  return {
    clientUser, serverUser,
    terminal: slash < 0 ? terminalAndSpeed : terminalAndSpeed.slice(0, slash),
    speed: slash < 0 ? "" : terminalAndSpeed.slice(slash + 1),
    rest: bytes.subarray(start),
  };
}

// Whether the terminal type asks for this game: empty, a terminal's name,
// or xtrn=flintmarlin in any letter case. Another board's door code is
// refused, so that a caller is never dropped into a game they did not
// choose.
function wantsThisGame(terminal) {
  const code = /^xtrn=(.*)$/i.exec(terminal);
  return !code || code[1].toLowerCase() === "flintmarlin";
}

// The board and the caller a handshake names, against `tags` (the linked
// boards' tags): the server user is the board's tag, bare or in brackets,
// then the caller's name. The client user is either the same name
// (ENiGMA½'s modules) or, as Synchronet sends it, a password: the board's
// secret. Gives { tag, name, password } (password null in the first
// form), or { problem }.
function boardCaller({ clientUser, serverUser }, tags) {
  let tag = null;
  let name = null;
  const bracketed = /^\[([^\]]*)\](.*)$/.exec(serverUser);
  if (bracketed) {
    tag = bracketed[1].toUpperCase();
    name = bracketed[2];
    if (!tags.includes(tag)) return { problem: "no board of that tag" };
  } else {
    // A bare tag runs into the name: the tag whose rest is the client
    // user's name, else the longest linked tag in front.
    const upper = serverUser.toUpperCase();
    const inFront = [...tags].sort((a, b) => b.length - a.length).filter((t) => upper.startsWith(t));
    tag = inFront.find((t) => serverUser.slice(t.length) === clientUser) || inFront[0] || null;
    if (!tag) return { problem: "no board of that tag" };
    name = serverUser.slice(tag.length);
  }
  name = name.trim();
  if (!kTagPattern.test(tag)) return { problem: "no board of that tag" };
  if (!name) return { problem: "no caller's name" };
  return { tag, name, password: clientUser === name || clientUser.trim() === name ? null : clientUser };
}

// A peer's address as `flintmarlin-admin boards add` keeps it: an IPv4
// address in IPv6 as the IPv4 one.
function boardAddress(peer) {
  return peer.startsWith("::ffff:") && net.isIPv4(peer.slice(7)) ? peer.slice(7) : peer;
}

// How a board of `board` ({ addresses, hasSecret }) is let in from
// `peer`: "address" when it calls from one of its addresses, "secret"
// when its secret must be checked first, null when it is refused.
function admission(board, peer, password) {
  if (board.addresses.includes(boardAddress(peer))) return "address";
  if (board.hasSecret && password !== null && password !== "") return "secret";
  return null;
}

// After the handshake a client may send its window's size (RFC 1282's
// "window change": FF FF 's' 's', then rows, columns and the pixel sizes
// in two bytes each), when the server asked for it, and some send it
// unasked. The door has no use for it: it is taken out of the caller's
// bytes, wherever the chunks of the connection split it.
const kWindowChange = Buffer.from([0xff, 0xff, 0x73, 0x73]);
const kWindowChangeLength = 12;

// A function that gives the caller's bytes of each chunk, in order, with
// the window changes taken out (the start of one at a chunk's end waits
// for the next chunk); `taken(n)` hears of the n a chunk had.
function windowChangeFilter(taken = () => {}) {
  let held = Buffer.alloc(0);
  return (chunk) => {
    const bytes = held.length ? Buffer.concat([held, chunk]) : chunk;
    held = Buffer.alloc(0);
    const keys = [];
    let from = 0;
    let changes = 0;
    for (let at = bytes.indexOf(kWindowChange, from); at >= 0; at = bytes.indexOf(kWindowChange, from)) {
      keys.push(bytes.subarray(from, at));
      if (bytes.length - at < kWindowChangeLength) {
        held = Buffer.from(bytes.subarray(at));
        if (changes) taken(changes);
        return Buffer.concat(keys);
      }
      from = at + kWindowChangeLength;
      ++changes;
    }
    if (changes) taken(changes);
    let tail = bytes.subarray(from);
    for (let n = Math.min(kWindowChange.length - 1, tail.length); n > 0; n--) {
      if (tail.subarray(tail.length - n).equals(kWindowChange.subarray(0, n))) {
        held = Buffer.from(tail.subarray(tail.length - n));
        tail = tail.subarray(0, tail.length - n);
        break;
      }
    }
    keys.push(tail);
    return Buffer.concat(keys);
  };
}

// A client sends a window change when its window's size changes: a few a
// second while one is dragged. They reach no door, so no door's pace
// slows them: a call may send this many at once, and this many a second
// after that, or it floods and is closed.
const kWindowChangesAtOnce = 100;
const kWindowChangesPerSecond = 10;

// A function of (window changes just come, now in ms) that says whether
// the call is still within its allowance.
function windowChangeAllowance() {
  let left = kWindowChangesAtOnce;
  let at = null;
  return (changes, nowMs) => {
    if (at !== null) left = Math.min(kWindowChangesAtOnce, left + ((nowMs - at) * kWindowChangesPerSecond) / 1000);
    at = nowMs;
    left -= changes;
    return left >= 0;
  };
}

// The linked boards of the boards file's text (linked-boards.json, which
// `flintmarlin-admin boards` writes) as the rules above take them:
// { boards: [{ tag, addresses, hasSecret }] }, or { problem }.
function readBoards(text) {
  let file;
  try { file = JSON.parse(text); } catch (e) { return { problem: "not JSON" }; }
  if (!file || file.version !== 1 || !Array.isArray(file.boards)) return { problem: "not a boards file of version 1" };
  const boards = [];
  for (const b of file.boards) {
    if (!b || typeof b.tag !== "string" || !kTagPattern.test(b.tag) || !Array.isArray(b.addresses) ||
        !b.addresses.every((a) => typeof a === "string") || typeof b.secret !== "string")
      return { problem: "a board that is not as the boards command writes it" };
    boards.push({ tag: b.tag, addresses: b.addresses, hasSecret: b.secret !== "" });
  }
  return { boards };
}

module.exports = {
  kLongestHandshake, kHandshakeMs, kMostWithoutPlace, readHandshake, wantsThisGame, boardCaller, boardAddress, admission,
  kWindowChangesAtOnce, kWindowChangesPerSecond, windowChangeFilter, windowChangeAllowance, readBoards,
};
