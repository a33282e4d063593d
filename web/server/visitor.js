// The visitors: each socket at play, its states from the login to the end
// of its call, and the board's counts of them.
"use strict";

const { spawn } = require("child_process");
const { loginFields } = require("./checker");
const { log, logRefusal } = require("./log");
const {
  kClose, kCloseGraceMs, kLoginSeconds, kLongestCheckMs, kLongestLogin, kMostBufferedOutput, kMostEarlyKeys,
  kMostHeldPerSocket, kText, kWrongAnswerPauseMs,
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
function refuseVisitor(ws, message) {
  if (ws.readyState === ws.OPEN) ws.send(Buffer.from(`\r\n${message}\r\n`), { binary: true });
  closeWith(ws, kClose.refused, Buffer.from(message).subarray(0, 123).toString());
}

function minutesSince(start) {
  return `${((Date.now() - start) / 60000).toFixed(1)} min`;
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
  let refusal = null;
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
  if (board.withoutLogin.size >= options.maxVisitors) {
    const [oldest, closeOldest] = board.withoutLogin.entries().next().value;
    board.withoutLogin.delete(oldest);
    closeOldest();
  }
  board.withoutLogin.set(visitor, () => closeWith(ws, kClose.idle, kText.idleLogin));
  idle(kText.idleLogin, Math.min(kLoginSeconds, options.idleSeconds));

  const refuse = (message) => {
    state = kState.refused;
    givePlaceBack();
    refuseVisitor(ws, message);
  };

  const startSession = (name) => {
    state = kState.playing;
    log(`${address} plays as ${JSON.stringify(name)}`);
    const started = Date.now();
    const args = ["--dir", options.dir, "--nodes", String(options.nodes), `--name=${name}`];
    if (options.door) args.push("--door", options.door);
    session = spawn(options.session, args, {
      stdio: ["pipe", "pipe", "inherit", "pipe"],
      env: { PATH: process.env.PATH || "/usr/bin:/bin", LANG: "C.UTF-8" },
    });
    session.on("error", (e) => { log(`cannot run ${options.session}: ${e.message}`); closeWith(ws, 1011, kText.ended); });
    session.stdin.on("error", () => {});
    let status = "";
    session.stdio[3].on("data", (chunk) => {
      status += chunk.toString("utf8");
      if (status.length > 4096) status = status.slice(0, 4096);
      const line = status.split("\n")[0];
      if (status.includes("\n") && line.startsWith("refused ")) refusal = line.slice(8);
    });
    session.stdio[3].on("error", () => {});
    session.stdout.on("data", (chunk) => {
      if (ws.readyState !== ws.OPEN) return;
      ws.send(chunk, { binary: true }, () => {
        if (ws.bufferedAmount < kMostBufferedOutput && session && session.stdout.isPaused()) session.stdout.resume();
      });
      if (holdsTooMuch(ws)) return;
      if (ws.bufferedAmount >= kMostBufferedOutput) session.stdout.pause();
    });
    session.on("close", (code, signal) => {
      session = null;
      log(`${JSON.stringify(name)} from ${address} ended after ${minutesSince(started)}` +
        (refusal ? `: ${refusal}` : signal ? ` (signal ${signal})` : code ? ` (exit ${code})` : ""));
      if (refusal) closeWith(ws, kClose.refused, Buffer.from(refusal).subarray(0, 123).toString());
      else closeWith(ws, 1000, kText.ended);
    });
    // The keys that came while the login was checked are the door's.
    for (const bytes of early) session.stdin.write(bytes);
    early = [];
    if (ws.isPaused) ws.resume();
    // The door keeps its own idle limit and ends the call itself; this is
    // the backstop for one that does not.
    idle(kText.idleKeys, options.idleSeconds + 30);
  };

  const answered = (answer) => {
    if (state !== kState.checking) return;  // the visitor left meanwhile
    if (answer && answer.result === "play" && typeof answer.name === "string" && answer.name) {
      if (!answer.pause) return startSession(answer.name);
      pauseTimer = setTimeout(() => { if (state === kState.checking) startSession(answer.name); }, kWrongAnswerPauseMs);
      return;
    }
    const message = answer && typeof answer.message === "string" && answer.message ? answer.message : kText.cannotStart;
    if (!answer) log(`refused a login from ${address}: no login checker`);
    if (answer && answer.pause) {
      state = kState.refused;
      givePlaceBack();
      pauseTimer = setTimeout(() => refuseVisitor(ws, message), kWrongAnswerPauseMs);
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
    if (!session.stdin.write(bytes)) {
      ws.pause();
      session.stdin.once("drain", () => ws.resume());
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
    const s = session;
    if (!s) return;
    // The door takes the end of its input as a hang-up; a session that is
    // still there after a grace is told to end it.
    s.stdin.end();
    const term = setTimeout(() => s.kill("SIGTERM"), kCloseGraceMs);
    const kill = setTimeout(() => s.kill("SIGKILL"), kCloseGraceMs + 10000);
    s.on("close", () => { clearTimeout(term); clearTimeout(kill); });
  };
  visitor.stop = () => closeWith(ws, 1001, "The board is closing.");
  // ws answers each ping with a pong, which waits to be written like
  // anything else.
  ws.on("ping", () => holdsTooMuch(ws));
  ws.on("pong", () => { ws.fmWaitingForPong = false; });
  ws.on("close", stop);
  ws.on("error", () => {});
}

module.exports = { kState, createBoard, runVisitor, count, closeWith };
