#!/usr/bin/env node
// FlintMARLIN's web front: serves the page beside this file and, for each
// WebSocket at `play`, checks the visitor's login with the login checker
// (one process, `flintmarlin-web-session --check-logins`, kept running
// beside this server) and, once admitted, runs flintmarlin-web-session
// with the visitor's socket on its standard input and output. Every limit
// a visitor could push against is kept here, before any process is
// started for them: the frame size, the page's Origin, the connections per
// address and in all, the wait for the login and for keys, the pause after
// a wrong password. With --rlogin-port, linked boards' callers come in
// over RLogin as well (server/rlogin_front.js), on the same nodes.
//
//   node web/flintmarlin-web.js --dir DIR --session PATH [--checker PATH] [options]
//
// The protocol, for people who write their own clients: the first message
// is the login, one JSON object {"name": "...", "password": "..."} (text
// or binary, at most 1024 bytes, no line end); after it every message
// carries the visitor's keys as bytes, and the server's binary messages
// carry the door's screen (UTF-8 text with ANSI sequences). A refusal or a
// limit closes the socket with a code from 4000 up and the reason as its
// text (see kClose). The parts are in server/: the options, the limits,
// the addresses, the page's files, the log, the login checker and the
// visitors.
"use strict";

const http = require("http");
const fs = require("fs");
const path = require("path");
const { addressKey, isLoopback, originAllowed, visitorAddress } = require("./server/addresses");
const { createChecker } = require("./server/checker");
const { kClose, kHeadersMs, kLargestFrame, kMoreConnectionsPerAddress, kText, kCloseGraceMs } = require("./server/limits");
const { log, logRefusal } = require("./server/log");
const { kUsage, parseArguments } = require("./server/options");
const { loadPages, servePage } = require("./server/pages");
const { serveRlogin } = require("./server/rlogin_front");
const { closeWith, count, createBoard, runVisitor } = require("./server/visitor");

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

let options;
try {
  options = parseArguments(process.argv.slice(2));
} catch (e) {
  console.error(`flintmarlin-web: ${e.message}\n${kUsage}`);
  process.exit(2);
}
if (!options) {
  console.log(kUsage);
  process.exit(0);
}

const checker = createChecker(options);
const board = createBoard();

// Node looks for connections past their deadlines this often.
const server = http.createServer({ headersTimeout: kHeadersMs, requestTimeout: 15000, connectionsCheckingInterval: 1000 },
  servePage(loadPages(__dirname, log)));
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
  const address = visitorAddress(req, options.forwardedFor);
  if (!originAllowed(req, options.origins)) {
    logRefusal("a socket (its Origin)", address, `Origin ${JSON.stringify(String(req.headers.origin).slice(0, 100))}`);
    return refuseUpgrade(socket, "403 Forbidden", "This page may not open the game's socket.");
  }
  // Past a count the socket is opened only to say why it closes.
  let limit = null;
  if (board.placesTaken >= options.maxVisitors) limit = [kClose.full, kText.full, "the board is full"];
  else if ((board.perAddress.get(address) || 0) >= options.maxPerAddress)
    limit = [kClose.tooMany, kText.tooMany, "too many from its address"];
  wss.handleUpgrade(req, socket, head, (ws) => {
    if (limit) {
      logRefusal(`a socket (${limit[2]})`, address);
      return closeWith(ws, limit[0], limit[1]);
    }
    runVisitor(ws, address, { options, board, checkLogin: checker.check });
  });
});

// Connections that stopped answering (a lost network) are found and ended.
const kPingMs = 60000;
setInterval(() => {
  for (const { ws } of board.visitors) {
    if (!ws) continue;  // a linked board's call: TCP's keep-alive finds it
    if (ws.fmWaitingForPong) { ws.terminate(); continue; }
    ws.fmWaitingForPong = true;
    ws.ping();
  }
}, kPingMs).unref();
server.on("clientError", (error, socket) => { socket.destroy(); });

checker.start();
server.listen(options.port, options.address, () => {
  const { address, port } = server.address();
  log(`serving http://${address.includes(":") ? `[${address}]` : address}:${port}/ ` +
    `(door directory ${options.dir}, ${options.nodes} nodes)`);
});
server.on("error", (e) => { console.error(`flintmarlin-web: ${e.message}`); process.exit(1); });
const rlogin = serveRlogin({ options, board, checker });

function shutDown() {
  checker.stop();
  server.close();
  if (rlogin) rlogin.close();
  for (const visitor of [...board.visitors]) visitor.stop();
  setTimeout(() => process.exit(0), kCloseGraceMs + 500).unref();
}
process.on("SIGTERM", shutDown);
process.on("SIGINT", shutDown);
