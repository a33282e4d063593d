// The web front under the floods a hostile visitor can make without a
// login, each bounded in count and time, all from loopback addresses, with
// a visitor at another address loading the page and logging in meanwhile:
//   pings   one socket sends pings and never reads: the server's memory
//   silent  300 TCP connections from one address that send nothing
//   logins  sockets that send a login and close at once, for 5 s
//   idle    25 addresses with 4 sockets each that never log in
// For each: the other visitor's page load and login (to the first bytes of
// the door's title), or what refused them.
//
//   node bench/web_attacks.mjs [--build DIR] [--web DIR] [--session PATH] [--only NAME]
//
// --web and --session name another server and checker (an older build's,
// to compare). Goal: the server's memory stays within 64 MB of its idle
// size under pings, and the other visitor loads the page and plays in
// every flood.
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { logIn as logInFrom, loadPage as loadPageFrom, rssMb, startServer as startWebServer, WebSocket } from "./callers.mjs";
import { sleep } from "./processes.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { values: opts } = parseArgs({
  options: {
    build: { type: "string", default: join(root, "build") },
    web: { type: "string", default: join(root, "web") },
    session: { type: "string" },
    only: { type: "string" },
  },
});
const session = opts.session || join(opts.build, "flintmarlin-web-session");
const door = join(opts.build, "flintmarlin");
const kOther = "127.0.0.2";

const startServer = (dir) => startWebServer({ web: opts.web, dir, session, door });
const loadPage = (port) => loadPageFrom(port, kOther);
const logIn = (port, name) => logInFrom(port, name, kOther);

async function probe(port, when) {
  const [page, login] = [await loadPage(port), await logIn(port, "Bench Probe")];
  console.log(`    ${when}: the page ${page}, a login ${login}`);
}

// A WebSocket handshake on a raw socket from `from`, which then is never read.
function rawSocket(port, from) {
  return new Promise((done) => {
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: from }, () => {
      socket.write(`GET /play HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
      done(socket);
    });
    socket.on("error", () => done(socket));
  });
}

const attacks = {
  async pings(port, server) {
    const before = rssMb(server.pid);
    const socket = await rawSocket(port, "127.0.0.3");
    socket.pause();
    let closed = false;
    socket.on("close", () => { closed = true; });
    const frame = Buffer.concat([Buffer.from([0x89, 0xfd, 0, 0, 0, 0]), Buffer.alloc(125, 0x70)]);
    const batch = Buffer.concat(Array(512).fill(frame));
    let most = before, sent = 0;
    const start = performance.now();
    while (!closed && performance.now() - start < 10000 && sent < 400 * 1024 * 1024) {
      if (!socket.write(batch)) await new Promise((r) => { socket.once("drain", r); setTimeout(r, 200); });
      sent += batch.length;
      most = Math.max(most, rssMb(server.pid));
    }
    const closedByServer = closed;
    await probe(port, "under the pings");
    socket.destroy();
    await sleep(3000);
    console.log(`    the server: ${before.toFixed(0)} MB before, at most ${most.toFixed(0)} MB with ` +
      `${(sent / 1048576).toFixed(0)} MB of pings sent in ${((performance.now() - start) / 1000 - 3).toFixed(1)} s ` +
      `(${closedByServer ? "the socket was closed by the server" : "the socket stayed open"}), ` +
      `${rssMb(server.pid).toFixed(0)} MB 3 s after it went`);
  },
  async silent(port) {
    const sockets = [];
    for (let i = 0; i < 300; i++) {
      sockets.push(await new Promise((done) => {
        const s = net.connect({ host: "127.0.0.1", port, localAddress: "127.0.0.4" }, () => done(s));
        s.on("error", () => done(s));
      }));
    }
    await sleep(1000);
    await probe(port, "300 silent connections, 1 s in");
    await sleep(5000);
    await probe(port, "6 s in");
    const open = sockets.filter((s) => !s.destroyed && s.readyState === "open").length;
    console.log(`    ${open} of the 300 still open at ${7} s`);
    for (const s of sockets) s.destroy();
  },
  async logins(port) {
    let opened = 0, running = 0;
    const start = performance.now();
    const flood = (async () => {
      while (performance.now() - start < 5000 && opened < 5000) {
        if (running >= 50) { await sleep(2); continue; }
        opened++;
        running++;
        const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { localAddress: "127.0.0.5" });
        const n = opened;
        ws.on("open", () => { ws.send(JSON.stringify({ name: `Flood ${n % 50}`, password: "flood password", newPlayer: true })); ws.terminate(); });
        ws.on("close", () => { running--; });
        ws.on("error", () => {});
      }
    })();
    await sleep(2500);
    await probe(port, "during the flood");
    await flood;
    console.log(`    ${opened} sockets opened, logged in and closed in ${((performance.now() - start) / 1000).toFixed(1)} s`);
    await probe(port, "just after it");
    await sleep(5000);
    await probe(port, "5 s after it");
  },
  async idle(port) {
    const sockets = [];
    for (let a = 1; a <= 25; a++) {
      for (let i = 0; i < 4; i++) {
        const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { localAddress: `127.0.1.${a}` });
        ws.on("error", () => {});
        sockets.push(ws);
      }
    }
    await sleep(2000);
    await probe(port, "100 idle sockets from 25 addresses, 2 s in");
    await sleep(9000);
    await probe(port, "11 s in");
    for (const ws of sockets) ws.terminate();
  },
};

for (const [name, attack] of Object.entries(attacks)) {
  if (opts.only && opts.only !== name) continue;
  const dir = mkdtempSync(join(tmpdir(), "fm-web-attacks-"));
  const { server, port } = await startServer(dir);
  try {
    console.log(`${name}:`);
    await logIn(port, "Bench Probe");  // claims the name
    await sleep(500);
    await probe(port, "before");
    await attack(port, server);
  } finally {
    server.kill("SIGTERM");
    await new Promise((r) => server.once("exit", r));
    rmSync(dir, { recursive: true, force: true });
  }
}
process.exit(0);
