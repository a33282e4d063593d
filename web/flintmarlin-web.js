#!/usr/bin/env node
// FlintMARLIN's web front: serves the page beside this file and, for each
// WebSocket at `play`, checks the visitor's login with the login checker
// (one process, `flintmarlin-web-session --check-logins`, kept running
// beside this server) and, once admitted, runs flintmarlin-web-session
// with the visitor's socket on its standard input and output. Every limit
// a visitor could push against is kept here, before any process is
// started for them: the frame size, the page's Origin, the connections per
// address and in all, the wait for the login and for keys, the pause after
// a wrong password.
//
//   node web/flintmarlin-web.js --dir DIR --session PATH [--checker PATH] [options]
//
// The protocol, for people who write their own clients: the first message
// is the login, one JSON object {"name": "...", "password": "..."} (text
// or binary, at most 1024 bytes, no line end); after it every message
// carries the visitor's keys as bytes, and the server's binary messages
// carry the door's screen (UTF-8 text with ANSI sequences). A refusal or a
// limit closes the socket with a code from 4000 up and the reason as its
// text (see kClose).
"use strict";

const http = require("http");
const fs = require("fs");
const path = require("path");
const crypto = require("crypto");
const zlib = require("zlib");
const net = require("net");
const { spawn } = require("child_process");

// Debian's node-ws lives in /usr/share/nodejs, npm's beside the page.
function loadWs() {
  const places = [path.join(__dirname, "node_modules"), "/usr/share/nodejs", "/usr/lib/nodejs"];
  for (const place of places) {
    if (fs.existsSync(path.join(place, "ws", "package.json"))) return require(path.join(place, "ws"));
  }
  console.error("flintmarlin-web: the ws package is missing (Debian node-ws, or npm in web/)");
  process.exit(2);
}
const { WebSocketServer } = loadWs();

// The door's own idle limit: three minutes without a key.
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
// Sockets not yet logged in, per address and in all (past the count in
// all, the one that has waited longest gives way to the newcomer).
const kWithoutLoginPerAddress = 2;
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
};
const kText = {
  full: "The board is full just now; please try again in a few minutes.",
  tooMany: "Too many connections from your address; close another tab first.",
  idleLogin: "No login in time: the connection was closed.",
  idleKeys: "No key for three minutes: the call has ended.",
  badLogin: "The first message must be the login: {\"name\": ..., \"password\": ...}.",
  ended: "The call has ended.",
  cannotStart: "The game cannot start just now, sorry.",
};

const kUsage = `usage: flintmarlin-web.js --dir DIR --session PATH [--checker PATH] [--door PATH] [--port N] [--address A]
  [--nodes N] [--origin URL]... [--max-visitors N] [--max-per-address N]
  [--accounts-per-day N] [--idle-seconds N] [--no-forwarded-for]`;

function parseArguments(argv) {
  const o = {
    port: 8080, address: "127.0.0.1", dir: null, nodes: 8, session: null, checker: null, door: null, origins: [],
    maxVisitors: 100, maxPerAddress: 4, accountsPerDay: 3, idleSeconds: kDoorIdleSeconds, forwardedFor: true,
  };
  const numbers = {
    "--port": ["port", 0, 65535], "--nodes": ["nodes", 1, 99], "--max-visitors": ["maxVisitors", 1, 10000],
    "--max-per-address": ["maxPerAddress", 1, 10000], "--accounts-per-day": ["accountsPerDay", 0, 10000],
    "--idle-seconds": ["idleSeconds", 1, 86400],
  };
  for (let i = 0; i < argv.length; i++) {
    let [option, value] = argv[i].startsWith("--") && argv[i].includes("=")
      ? [argv[i].slice(0, argv[i].indexOf("=")), argv[i].slice(argv[i].indexOf("=") + 1)] : [argv[i], undefined];
    if (option === "--no-forwarded-for") { o.forwardedFor = false; continue; }
    if (option === "-h" || option === "--help") { console.log(kUsage); process.exit(0); }
    const known = ["--dir", "--session", "--checker", "--door", "--address", "--origin", ...Object.keys(numbers)];
    if (!known.includes(option)) throw new Error(`unknown option ${argv[i]}`);
    if (value === undefined) {
      if (i + 1 >= argv.length) throw new Error(`${option} needs a value`);
      value = argv[++i];
    }
    if (numbers[option]) {
      const [key, low, high] = numbers[option];
      if (!/^[0-9]+$/.test(value) || Number(value) < low || Number(value) > high)
        throw new Error(`${option}: a number from ${low} to ${high}`);
      o[key] = Number(value);
    } else if (option === "--origin") {
      let origin;
      try { origin = new URL(value).origin; } catch (e) { throw new Error(`--origin: not a URL: ${value}`); }
      o.origins.push(origin);
    } else {
      o[option.slice(2)] = value;
    }
  }
  if (!o.dir) throw new Error("--dir is needed");
  if (!o.session) throw new Error("--session is needed");
  o.dir = path.resolve(o.dir);
  o.session = path.resolve(o.session);
  // The session program checks logins too, unless another is named.
  o.checker = path.resolve(o.checker || o.session);
  if (o.door) o.door = path.resolve(o.door);
  return o;
}

let options;
try {
  options = parseArguments(process.argv.slice(2));
} catch (e) {
  console.error(`flintmarlin-web: ${e.message}\n${kUsage}`);
  process.exit(2);
}

function log(text) { console.log(`flintmarlin-web: ${text}`); }

// ---- the page --------------------------------------------------------------

const xtermDir = path.join(__dirname, "node_modules", "@xterm", "xterm");
const kFiles = {
  "/": [path.join(__dirname, "index.html"), "text/html; charset=utf-8"],
  "/index.html": [path.join(__dirname, "index.html"), "text/html; charset=utf-8"],
  "/play.js": [path.join(__dirname, "play.js"), "text/javascript; charset=utf-8"],
  "/node_modules/@xterm/xterm/lib/xterm.js": [path.join(xtermDir, "lib", "xterm.js"), "text/javascript; charset=utf-8"],
  "/node_modules/@xterm/xterm/css/xterm.css": [path.join(xtermDir, "css", "xterm.css"), "text/css; charset=utf-8"],
};
// Read once: the page is small, and no path a visitor sends reaches the
// file system. Each file is kept compressed too, and named by a tag of its
// bytes, which a browser that has it already sends back to hear only that
// it is unchanged.
const pages = new Map();
for (const [url, [file, type]] of Object.entries(kFiles)) {
  try {
    const body = fs.readFileSync(file);
    const tag = `"${crypto.createHash("sha256").update(body).digest("base64url").slice(0, 22)}"`;
    pages.set(url, { body, gzipped: zlib.gzipSync(body, { level: 9 }), tag, type });
  } catch (e) {
    log(`cannot read ${file}: ${e.code || e.message}`);
  }
}
const kSecurityHeaders = {
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "no-referrer",
  "Content-Security-Policy":
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'",
  "Cache-Control": "no-cache",
};

// Whether an Accept-Encoding takes gzip (not with q=0).
function acceptsGzip(header) {
  return String(header || "").split(",").some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(";").map((p) => p.trim());
    const q = params.find((p) => p.startsWith("q="));
    return coding === "gzip" && !(q && Number(q.slice(2)) === 0);
  });
}

function servePage(req, res) {
  const url = (req.url || "/").split("?")[0];
  if (req.method !== "GET" && req.method !== "HEAD") {
    res.writeHead(405, { Allow: "GET, HEAD", "Content-Type": "text/plain" });
    return res.end("Only GET here.\n");
  }
  const page = pages.get(url);
  if (!page) {
    res.writeHead(404, { "Content-Type": "text/plain", ...kSecurityHeaders });
    return res.end("Not here.\n");
  }
  const headers = { "Content-Type": page.type, ETag: page.tag, Vary: "Accept-Encoding", ...kSecurityHeaders };
  const known = String(req.headers["if-none-match"] || "").split(",").map((t) => t.trim().replace(/^W\//, ""));
  if (known.includes(page.tag) || known.includes("*")) {
    res.writeHead(304, headers);
    return res.end();
  }
  const gzip = acceptsGzip(req.headers["accept-encoding"]);
  const body = gzip ? page.gzipped : page.body;
  if (gzip) headers["Content-Encoding"] = "gzip";
  res.writeHead(200, { ...headers, "Content-Length": body.length });
  res.end(req.method === "HEAD" ? undefined : body);
}

// ---- addresses -------------------------------------------------------------

function isLoopback(address) {
  return address === "::1" || address.startsWith("127.") || address.startsWith("::ffff:127.");
}

// One key per visitor's address: IPv4 as it is, IPv6 by its /64 network,
// which one household or one server gets.
function addressKey(address) {
  if (address.startsWith("::ffff:") && net.isIPv4(address.slice(7))) return address.slice(7);
  if (!net.isIPv6(address)) return address;
  let [head, tail] = address.includes("::") ? address.split("::") : [address, ""];
  const a = head ? head.split(":") : [];
  const b = tail ? tail.split(":") : [];
  const groups = [...a, ...Array(Math.max(0, 8 - a.length - b.length)).fill("0"), ...b];
  return groups.slice(0, 4).map((g) => parseInt(g || "0", 16).toString(16)).join(":") + "::/64";
}

// Behind a reverse proxy on this machine every peer is the proxy: the
// visitor's address is the last one the proxy added to X-Forwarded-For.
function visitorAddress(req) {
  const peer = req.socket.remoteAddress || "unknown";
  const forwarded = req.headers["x-forwarded-for"];
  if (options.forwardedFor && forwarded && isLoopback(peer)) {
    const last = String(forwarded).split(",").pop().trim();
    if (net.isIP(last)) return addressKey(last);
  }
  return addressKey(peer);
}

// The page's own origin, or one the sysop named. A client without an
// Origin is no browser, and no other site's page can make one.
function originAllowed(req) {
  const origin = req.headers.origin;
  if (origin === undefined) return true;
  let parsed;
  try { parsed = new URL(origin); } catch (e) { return false; }
  if (options.origins.includes(parsed.origin)) return true;
  const host = req.headers["x-forwarded-host"] && isLoopback(req.socket.remoteAddress || "")
    ? String(req.headers["x-forwarded-host"]).split(",")[0].trim() : req.headers.host;
  return host !== undefined && parsed.host === host;
}

// ---- the login checker -----------------------------------------------------

// One process checks every visitor's login (a few password hashes at
// once), so a visitor costs a process of their own only once admitted. It
// is started again when it ends; the logins it had, and those that come
// before the new one runs, are refused as "cannot start just now".
const checker = { process: null, pending: new Map(), nextId: 1, quickEnds: 0, startedAt: 0 };
let closing = false;

function startChecker() {
  checker.startedAt = Date.now();
  const child = spawn(options.checker,
    ["--check-logins", "--dir", options.dir, "--accounts-per-day", String(options.accountsPerDay)], {
      stdio: ["pipe", "pipe", "inherit"],
      env: { PATH: process.env.PATH || "/usr/bin:/bin", LANG: "C.UTF-8" },
    });
  checker.process = child;
  let text = "";
  child.stdout.on("data", (chunk) => {
    text += chunk.toString("utf8");
    for (let end = text.indexOf("\n"); end >= 0; end = text.indexOf("\n")) {
      const line = text.slice(0, end);
      text = text.slice(end + 1);
      let answer = null;
      try { answer = JSON.parse(line); } catch (e) { /* below */ }
      const done = answer && checker.pending.get(answer.id);
      // A login given up (its socket closed) may still be answered.
      if (!done) {
        if (!answer || !(answer.id > 0 && answer.id < checker.nextId)) log("the login checker gave an answer to no login");
        continue;
      }
      checker.pending.delete(answer.id);
      done(answer);
    }
    if (text.length > 65536) text = "";
  });
  child.stdin.on("error", () => {});
  let ended = false;
  const end = (why) => {
    if (ended) return;
    ended = true;
    if (checker.process === child) checker.process = null;
    for (const done of checker.pending.values()) done(null);
    checker.pending.clear();
    if (closing) return;
    // One that keeps ending at once is started again less and less often.
    checker.quickEnds = Date.now() - checker.startedAt < 10000 ? checker.quickEnds + 1 : 0;
    const delay = Math.min(30000, 100 * 2 ** Math.min(checker.quickEnds, 9));
    log(`the login checker ended (${why}); a new one in ${delay} ms`);
    setTimeout(startChecker, delay).unref();
  };
  child.on("error", (e) => end(`cannot run ${options.checker}: ${e.message}`));
  child.on("close", (code, signal) => end(signal ? `signal ${signal}` : `exit ${code}`));
}

// Asks the checker about a login: `done` gets its answer, or null when
// there is no checker or it gave none in time. Gives the function that
// withdraws the question (the checker drops it if it has not begun it).
function checkLogin(fields, address, done) {
  if (!checker.process) {
    done(null);
    return () => {};
  }
  const id = checker.nextId++;
  const timer = setTimeout(() => { if (checker.pending.delete(id)) done(null); }, kLongestCheckMs);
  checker.pending.set(id, (answer) => { clearTimeout(timer); done(answer); });
  checker.process.stdin.write(JSON.stringify({ id, name: fields.name, password: fields.password, address }) + "\n");
  return () => {
    if (!checker.pending.delete(id)) return;
    clearTimeout(timer);
    if (checker.process) checker.process.stdin.write(JSON.stringify({ id, cancel: true }) + "\n");
  };
}

// The name and the password of a visitor's first message as they came,
// whatever their types: the checker says what is wrong with them.
function loginFields(bytes) {
  try {
    const message = JSON.parse(bytes.toString("utf8"));
    if (message === null || typeof message !== "object" || Array.isArray(message)) return {};
    const own = (key) => (Object.prototype.hasOwnProperty.call(message, key) ? message[key] : undefined);
    return { name: own("name"), password: own("password") };
  } catch (e) {
    return {};
  }
}

// ---- the log ---------------------------------------------------------------

// A refusal is told at once the first time in a while; the ones of its
// kind that follow are told in one line at the end of the while, so that a
// flood cannot flood the log (nor push other lines past journald's rate).
const kRefusalSummaryMs = 10000;
const kMostAddressesTold = 10000;
const refusals = new Map();  // kind -> { count, addresses: Map(address -> count) }

function logRefusal(kind, address, detail) {
  const r = refusals.get(kind);
  if (r) {
    r.count += 1;
    if (r.addresses.has(address) || r.addresses.size < kMostAddressesTold)
      r.addresses.set(address, (r.addresses.get(address) || 0) + 1);
    return;
  }
  log(`refused ${kind} from ${address}${detail ? `: ${detail}` : ""}`);
  refusals.set(kind, { count: 0, addresses: new Map() });
  setTimeout(() => {
    const { count, addresses } = refusals.get(kind);
    refusals.delete(kind);
    if (count === 0) return;
    const most = [...addresses].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([a, n]) => `${a} ${n}`).join(", ");
    log(`refused ${count} more ${kind} in ${kRefusalSummaryMs / 1000} s, from ${addresses.size} addresses (most: ${most})`);
  }, kRefusalSummaryMs).unref();
}

// ---- visitors --------------------------------------------------------------

const visitors = new Set();      // every socket at play
const perAddress = new Map();    // those sockets by address
// Sockets that have sent no login yet, oldest first. They take none of the
// board's places: the places are for visitors who log in.
const withoutLogin = new Map();  // visitor -> close it
let placesTaken = 0;             // visitors whose login is checked or who play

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

function runVisitor(ws, address) {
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
  visitors.add(visitor);
  count(perAddress, address, 1);

  const idle = (text, seconds) => {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => closeWith(ws, kClose.idle, text), seconds * 1000);
  };
  const givePlaceBack = () => {
    if (holdsPlace) placesTaken -= 1;
    holdsPlace = false;
  };

  // The newest socket without a login takes the place of the one that has
  // waited longest, once there are as many as the board has places.
  if (withoutLogin.size >= options.maxVisitors) {
    const [oldest, closeOldest] = withoutLogin.entries().next().value;
    withoutLogin.delete(oldest);
    closeOldest();
  }
  withoutLogin.set(visitor, () => closeWith(ws, kClose.idle, kText.idleLogin));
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
    withoutLogin.delete(visitor);
    if (bytes.length > kLongestLogin || bytes.includes(0x0a) || bytes.includes(0x0d)) {
      return closeWith(ws, kClose.badLogin, kText.badLogin);
    }
    if (placesTaken >= options.maxVisitors) {
      state = kState.refused;
      logRefusal("a login (the board is full)", address);
      return closeWith(ws, kClose.full, kText.full);
    }
    placesTaken += 1;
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
    withoutLogin.delete(visitor);
    visitors.delete(visitor);
    count(perAddress, address, -1);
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

// ---- the server ------------------------------------------------------------

// Node looks for connections past their deadlines this often.
const server = http.createServer({ headersTimeout: kHeadersMs, requestTimeout: 15000, connectionsCheckingInterval: 1000 },
  servePage);
server.keepAliveTimeout = 5000;
// Every TCP connection counts, from its first byte: those of the sockets
// at play, page loads, handshakes under way.
server.maxConnections = options.maxVisitors * 2 + 256;

const connections = new Map();  // TCP connections open, by address
server.on("connection", (socket) => {
  const peer = socket.remoteAddress || "unknown";
  // Behind the proxy on this machine every connection is the proxy's: the
  // visitor's address is known only from the headers, where the sockets at
  // play are counted.
  if (options.forwardedFor && isLoopback(peer)) return;
  const address = addressKey(peer);
  if ((connections.get(address) || 0) >= options.maxPerAddress + kMoreConnectionsPerAddress) {
    logRefusal("a connection (too many from its address)", address);
    return socket.destroy();
  }
  count(connections, address, 1);
  socket.once("close", () => count(connections, address, -1));
});

const wss = new WebSocketServer({ noServer: true, maxPayload: kLargestFrame, perMessageDeflate: false,
  clientTracking: false });

function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status}\r\nContent-Type: text/plain\r\nConnection: close\r\n` +
    `Content-Length: ${Buffer.byteLength(text) + 1}\r\n\r\n${text}\n`);
}

server.on("upgrade", (req, socket, head) => {
  socket.on("error", () => {});
  const url = (req.url || "").split("?")[0];
  if (url !== "/play") return refuseUpgrade(socket, "404 Not Found", "The game's socket is at play.");
  const address = visitorAddress(req);
  if (!originAllowed(req)) {
    logRefusal("a socket (its Origin)", address, `Origin ${JSON.stringify(String(req.headers.origin).slice(0, 100))}`);
    return refuseUpgrade(socket, "403 Forbidden", "This page may not open the game's socket.");
  }
  // Past a count the socket is opened only to say why it closes.
  let limit = null;
  if (placesTaken >= options.maxVisitors) limit = [kClose.full, kText.full, "the board is full"];
  else if ((perAddress.get(address) || 0) >= options.maxPerAddress)
    limit = [kClose.tooMany, kText.tooMany, "too many from its address"];
  wss.handleUpgrade(req, socket, head, (ws) => {
    if (limit) {
      logRefusal(`a socket (${limit[2]})`, address);
      return closeWith(ws, limit[0], limit[1]);
    }
    runVisitor(ws, address);
  });
});

// Connections that stopped answering (a lost network) are found and ended.
const kPingMs = 60000;
setInterval(() => {
  for (const { ws } of visitors) {
    if (ws.fmWaitingForPong) { ws.terminate(); continue; }
    ws.fmWaitingForPong = true;
    ws.ping();
  }
}, kPingMs).unref();
server.on("clientError", (error, socket) => { socket.destroy(); });

startChecker();
server.listen(options.port, options.address, () => {
  const { address, port } = server.address();
  log(`serving http://${address.includes(":") ? `[${address}]` : address}:${port}/ ` +
    `(door directory ${options.dir}, ${options.nodes} nodes)`);
});
server.on("error", (e) => { console.error(`flintmarlin-web: ${e.message}`); process.exit(1); });

function shutDown() {
  closing = true;
  if (checker.process) checker.process.stdin.end();
  server.close();
  for (const visitor of [...visitors]) visitor.stop();
  setTimeout(() => process.exit(0), kCloseGraceMs + 500).unref();
}
process.on("SIGTERM", shutDown);
process.on("SIGINT", shutDown);
