// The visitors: each socket at play, its states from the login to the end
// of its call, and the board's counts of them.
"use strict";

const { loginFields } = require("./checker");
const { log, logRefusal } = require("./log");
const { startSession } = require("./session");
const {
  kClose, kLoginSeconds, kLongestCheckMs, kLongestLogin, kMostEarlyKeys, kMostHeldPerSocket, kText, kWrongAnswerPauseMs,
} = require("./limits");

// What the board holds of its visitors.
function createBoard() {
  return {
    visitors: new Set(),      // every socket at play
    perAddress: new Map(),    // those sockets by address
    // Sockets that have sent no login yet, oldest first. They take none of
    // the board's places: the places are for visitors who log in.
    withoutLogin: new Map(),  // visitor -> close it
    placesTaken: 0,           // visitors whose login is checked or who play
  };
}

// Puts `key` last in `line` (a Map of key -> the function that closes it)
// once there is room: the first in line, the one that has waited longest,
// is closed first when `line` already holds `most`.
function joinLine(line, key, close, most) {
  while (line.size >= most) {
    const [oldest, closeOldest] = line.entries().next().value;
    line.delete(oldest);
    closeOldest();
  }
  line.set(key, close);
}

function count(map, key, step) {
  const n = (map.get(key) || 0) + step;
  if (n <= 0) map.delete(key); else map.set(key, n);
}

function closeWith(ws, code, reason) {
  if (ws.readyState === ws.OPEN || ws.readyState === ws.CONNECTING) ws.close(code, reason);
}

// A socket that holds more than it may for writing is not read any more:
// it is ended, and what it held goes with it.
function holdsTooMuch(ws) {
  if (ws.bufferedAmount <= kMostHeldPerSocket) return false;
  ws.terminate();
  return true;
}

// A refusal's words, on the visitor's screen and as the close's reason.
function refuseVisitor(ws, message, code = kClose.refused) {
  if (ws.readyState === ws.OPEN) ws.send(Buffer.from(`\r\n${message}\r\n`), { binary: true });
  closeWith(ws, code, Buffer.from(message).subarray(0, 123).toString());
}

// One socket at play. Its states, in order (a socket may close in any):
const kState = {
  login: "login",        // opened; its first message is awaited
  checking: "checking",  // the login is with the checker
  playing: "playing",    // a session runs for it
  refused: "refused",    // told no (after a pause, when the password was wrong)
  gone: "gone",          // closed
};

// One socket at play, from `address`, on `board` (createBoard), its login
// asked of `checkLogin` (the checker's check).
function runVisitor(ws, address, { options, board, checkLogin }) {
  let state = kState.login;
  let session = null;
  let idleTimer = null;
  let pauseTimer = null;
  let withdrawCheck = () => {};
  let holdsPlace = false;
  let early = [];
  let earlyBytes = 0;
  const visitor = { ws, stop: () => {} };
  board.visitors.add(visitor);
  count(board.perAddress, address, 1);

  const idle = (text, seconds) => {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => closeWith(ws, kClose.idle, text), seconds * 1000);
  };
  const givePlaceBack = () => {
    if (holdsPlace) board.placesTaken -= 1;
    holdsPlace = false;
  };

  // The newest socket without a login takes the place of the one that has
  // waited longest, once there are as many as the board has places.
  joinLine(board.withoutLogin, visitor, () => closeWith(ws, kClose.idle, kText.idleLogin), options.maxVisitors);
  idle(kText.idleLogin, Math.min(kLoginSeconds, options.idleSeconds));

  const refuse = (message) => {
    state = kState.refused;
    givePlaceBack();
    refuseVisitor(ws, message);
  };

  const wsLink = {
    send: (bytes, written) => { if (ws.readyState === ws.OPEN) ws.send(bytes, { binary: true }, written); },
    held: () => ws.bufferedAmount,
    drop: () => ws.terminate(),
    end: (how, text) => {
      if (how === "refused") closeWith(ws, kClose.refused, Buffer.from(text).subarray(0, 123).toString());
      else closeWith(ws, how === "failed" ? 1011 : 1000, kText.ended);
    },
    resume: () => { if (ws.isPaused) ws.resume(); },
  };

  const play = (name) => {
    state = kState.playing;
    session = startSession({ options, address, name, link: wsLink });
    // The keys that came while the login was checked are the door's.
    for (const bytes of early) session.write(bytes);
    early = [];
    // The door keeps its own idle limit and ends the call itself; this is
    // the backstop for one that does not.
    idle(kText.idleKeys, options.idleSeconds + 30);
  };

  const answered = (answer) => {
    if (state !== kState.checking) return;  // the visitor left meanwhile
    if (answer && answer.result === "play" && typeof answer.name === "string" && answer.name) {
      if (!answer.pause) return play(answer.name);
      pauseTimer = setTimeout(() => { if (state === kState.checking) play(answer.name); }, kWrongAnswerPauseMs);
      return;
    }
    const message = answer && typeof answer.message === "string" && answer.message ? answer.message : kText.cannotStart;
    if (!answer) log(`refused a login from ${address}: no login checker`);
    if (answer && answer.pause) {
      state = kState.refused;
      givePlaceBack();
      // A free name: the page asks the visitor to confirm it, and logs in
      // again saying so.
      const code = answer.result === "new" ? kClose.newName : kClose.refused;
      pauseTimer = setTimeout(() => refuseVisitor(ws, message, code), kWrongAnswerPauseMs);
    } else {
      refuse(message);
    }
  };

  const logIn = (bytes) => {
    board.withoutLogin.delete(visitor);
    if (bytes.length > kLongestLogin || bytes.includes(0x0a) || bytes.includes(0x0d)) {
      return closeWith(ws, kClose.badLogin, kText.badLogin);
    }
    if (board.placesTaken >= options.maxVisitors) {
      state = kState.refused;
      logRefusal("a login (the board is full)", address);
      return closeWith(ws, kClose.full, kText.full);
    }
    board.placesTaken += 1;
    holdsPlace = true;
    state = kState.checking;
    idle(kText.cannotStart, kLongestCheckMs / 1000 + 5);
    withdrawCheck = checkLogin(loginFields(bytes), address, answered);
  };

  ws.on("message", (data, isBinary) => {
    const bytes = Buffer.isBuffer(data) ? data : Buffer.from(isBinary ? data : String(data));
    if (state === kState.login) return logIn(bytes);
    if (state === kState.checking) {
      early.push(bytes);
      earlyBytes += bytes.length;
      if (earlyBytes > kMostEarlyKeys) ws.pause();
      return;
    }
    if (!session) return;
    idle(kText.idleKeys, options.idleSeconds + 30);
    if (!session.write(bytes)) {
      ws.pause();
      session.onDrain(() => ws.resume());
    }
  });

  const stop = () => {
    if (state === kState.checking) withdrawCheck();
    state = kState.gone;
    early = [];
    clearTimeout(idleTimer);
    clearTimeout(pauseTimer);
    givePlaceBack();
    board.withoutLogin.delete(visitor);
    board.visitors.delete(visitor);
    count(board.perAddress, address, -1);
    if (session) session.hangUp();
  };
  visitor.stop = () => closeWith(ws, 1001, "The board is closing.");
  // ws answers each ping with a pong, which waits to be written like
  // anything else.
  ws.on("ping", () => holdsTooMuch(ws));
  ws.on("pong", () => { ws.fmWaitingForPong = false; });
  ws.on("close", stop);
  ws.on("error", () => {});
}

module.exports = { kState, createBoard, runVisitor, count, closeWith, joinLine };
