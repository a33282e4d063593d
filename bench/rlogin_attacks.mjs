// The RLogin front under the floods a hostile client can make, each
// bounded in count and time, all from loopback addresses, while a linked
// board's caller (board LEGIT, from 127.0.0.2) calls in to the door's
// title, a caller of a board with a secret (VAULT, from its own address
// 127.0.0.20) does too, and a web visitor (127.0.0.3) loads the page and
// logs in:
//   silent     300 TCP connections from one address that send nothing
//   spread     40 addresses holding 12 silent connections each, reopened
//   slow       50 handshakes from one address, one byte a second
//   long       handshakes past the length bound, for 5 s
//   secret     connect, a handshake with a wrong secret, close, for 10 s:
//              the login checker is asked each time
//   hold       8 addresses with 12 wrong-secret handshakes each, kept open
//              and reopened, while 10 of VAULT's own callers call in
//   noread     an admitted caller who types and never reads, for 15 s
//   winch      an admitted caller sending window changes in bulk, 10 s
//   perboard   14 callers of one board at once, past --max-per-board 10
//   address    a linked board's tag from an address it was not added
//              with, at a high rate, for 5 s
// For each: the server's memory (its RSS; PSS of it and every process
// below it) at most and after, the calls the flood started (a session
// process each), the log lines it made, and the probes' times to the
// title or what refused them.
//
//   node bench/rlogin_attacks.mjs [--build DIR] [--web DIR] [--only NAME] [--show-log]
//
// --web names another server (an older one's web/, to compare);
// --show-log prints the log lines each flood made.
//
// Goal: every probe gets through in every flood, the server stays within
// 64 MB of its idle size, no refusal starts a process, and a flood's
// refusals take a few log lines, not one each.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { handshake, loadPage, logIn, rloginCall, rssMb, startServer } from "./callers.mjs";
import { sleep, treePss } from "./processes.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { values: opts } = parseArgs({
  options: {
    build: { type: "string", default: join(root, "build") },
    web: { type: "string", default: join(root, "web") },
    only: { type: "string" },
    "show-log": { type: "boolean", default: false },
  },
});
const session = join(opts.build, "flintmarlin-web-session");
const door = join(opts.build, "flintmarlin");
const kLegit = "127.0.0.2";
const kVisitor = "127.0.0.3";
const kVault = "127.0.0.20";
const kMany = "127.0.0.21";
const kVaultSecret = "the vault's secret";

// The door directory: LEGIT and MANY by address, VAULT by address or its
// secret.
function makeDir() {
  const dir = mkdtempSync(join(tmpdir(), "fm-rlogin-attacks-"));
  mkdirSync(join(dir, "data"));
  const admin = (args, input) => execFileSync(join(opts.build, "flintmarlin-admin"), ["-C", dir, "boards", "add", ...args],
    { input, stdio: ["pipe", "ignore", "inherit"] });
  admin(["LEGIT", "--address", kLegit]);
  admin(["MANY", "--address", kMany]);
  admin(["VAULT", "--address", kVault, "--secret"], `${kVaultSecret}\n`);
  return dir;
}

const took = ({ ms, text }) => (ms !== null ? `${ms.toFixed(0)} ms` : `refused: ${JSON.stringify(
  text.replace(/^\0/, "").trim().slice(0, 50))}`);

async function probe(s, when) {
  const legit = took(await rloginCall(s.rloginPort, "LEGIT", "Legit Caller", { from: kLegit, timeoutMs: 30000 }));
  const vault = took(await rloginCall(s.rloginPort, "VAULT", "Vault Caller", { from: kVault, timeoutMs: 30000 }));
  const page = await loadPage(s.port, kVisitor);
  const login = await logIn(s.port, "Bench Probe", kVisitor);
  console.log(`    ${when}: LEGIT's caller ${legit}; VAULT's ${vault}; the page ${page}, a login ${login}`);
}

// A connection from `from` to the RLogin port, read (and what comes
// dropped) so that it sees its end; `then(socket)` once it is up. Gives
// the socket.
function open(s, from, then = () => {}) {
  const socket = net.connect({ host: "127.0.0.1", port: s.rloginPort, localAddress: from }, () => then(socket));
  socket.on("error", () => {});
  socket.resume();
  return socket;
}
const isOpen = (socket) => !socket.destroyed && socket.readyState === "open";

// `count` connections from each address of `from`, each opened again as
// soon as it closes, until `stop()`; `then` as for open().
function keepOpen(s, from, count, then) {
  let stopped = false;
  const sockets = new Set();
  const one = (address) => {
    if (stopped) return;
    const socket = open(s, address, then);
    sockets.add(socket);
    socket.on("close", () => { sockets.delete(socket); setTimeout(() => one(address), 20); });
  };
  for (const address of from) for (let i = 0; i < count; i++) one(address);
  return { sockets, stop: () => { stopped = true; for (const socket of sockets) socket.destroy(); } };
}

// Connections from `from`, at most `inFlight` at once, each given `then`,
// for `ms`; gives how many were opened.
async function flood(s, from, ms, inFlight, then) {
  let opened = 0, running = 0;
  const start = performance.now();
  while (performance.now() - start < ms) {
    if (running >= inFlight) { await sleep(1); continue; }
    ++opened;
    ++running;
    open(s, from, then).on("close", () => { --running; });
  }
  while (running > 0) await sleep(10);
  return opened;
}

const attacks = {
  async silent(s) {
    const sockets = [];
    for (let i = 0; i < 300; i++) sockets.push(open(s, "127.0.0.10"));
    await sleep(1000);
    const early = sockets.filter(isOpen).length;
    await probe(s, "300 silent connections, 1 s in");
    await sleep(6000 - 1000);
    console.log(`    of the 300: ${early} open at 1 s, ${sockets.filter(isOpen).length} at ${((performance.now() -
      s.attackStart) / 1000).toFixed(0)} s`);
    for (const socket of sockets) socket.destroy();
  },
  async spread(s) {
    const from = Array.from({ length: 40 }, (_, i) => `127.0.2.${i + 1}`);
    const held = keepOpen(s, from, 12);
    await sleep(2000);
    await probe(s, `${held.sockets.size} silent connections from 40 addresses, 2 s in`);
    await sleep(4000);
    await probe(s, "8 s in");
    held.stop();
  },
  async slow(s) {
    const sockets = [];
    const bytes = handshake("LEGIT", "Slow Caller");
    for (let i = 0; i < 50; i++) {
      const socket = open(s, "127.0.0.11");
      socket.sentBytes = 0;
      socket.timer = setInterval(() => {
        if (!isOpen(socket) || socket.sentBytes >= bytes.length) return clearInterval(socket.timer);
        socket.write(bytes.subarray(socket.sentBytes, ++socket.sentBytes));
      }, 1000);
      socket.on("close", () => { socket.closedAt = performance.now() - s.attackStart; clearInterval(socket.timer); });
      sockets.push(socket);
    }
    await sleep(2000);
    await probe(s, "50 handshakes at one byte a second, 2 s in");
    await sleep(8000);
    const closed = sockets.filter((x) => x.closedAt !== undefined).map((x) => x.closedAt).sort((a, b) => a - b);
    console.log(`    ${closed.length} of the 50 closed by ${((performance.now() - s.attackStart) / 1000).toFixed(0)} s` +
      (closed.length ? ` (the last at ${(closed[closed.length - 1] / 1000).toFixed(1)} s)` : ""));
    for (const socket of sockets) { clearInterval(socket.timer); socket.destroy(); }
  },
  async long(s) {
    // A NUL, then a field that never ends, 64 KB at a time.
    const garbage = Buffer.concat([Buffer.from([0]), Buffer.alloc(65536, 0x41)]);
    const during = probe(s, "during 5 s of handshakes past the bound");
    const opened = await flood(s, "127.0.0.12", 5000, 12, (socket) => {
      const more = () => { while (isOpen(socket) && socket.write(garbage.subarray(socket.bytesWritten ? 1 : 0))); };
      more();
      socket.on("drain", more);
    });
    await during;
    console.log(`    ${opened} connections sent handshakes past the bound`);
  },
  async secret(s) {
    const during = (async () => { await sleep(3000); await probe(s, "during the flood"); })();
    const opened = await flood(s, "127.0.0.13", 10000, 50, (socket) => {
      socket.end(handshake("VAULT", "Flood Caller", "a wrong secret"));
    });
    await during;
    console.log(`    ${opened} connections sent a wrong secret and closed, in 10 s`);
    await probe(s, "just after it");
  },
  async hold(s) {
    const from = Array.from({ length: 8 }, (_, i) => `127.0.3.${i + 1}`);
    const told = { places: 0, notLinked: 0 };
    const held = keepOpen(s, from, 12, (socket) => {
      let text = "";
      socket.on("data", (chunk) => { text += chunk.toString("latin1"); });
      socket.on("close", () => {
        if (text.includes("All the places")) ++told.places;
        else if (text.includes("not linked")) ++told.notLinked;
      });
      socket.write(handshake("VAULT", "Flood Caller", "a wrong secret"));
    });
    await sleep(3000);
    await probe(s, `${held.sockets.size} wrong secrets held from 8 addresses, 3 s in`);
    let through = 0;
    for (let i = 0; i < 10; i++) {
      through += (await rloginCall(s.rloginPort, "VAULT", "Vault Caller", { from: kVault, timeoutMs: 30000 })).ms !== null;
    }
    console.log(`    VAULT's own callers: ${through} of 10 at the title, one after another`);
    held.stop();
    console.log(`    the flood's calls were told: "All the places ... taken" ${told.places}, "not linked" ${told.notLinked}`);
  },
  async noread(s) {
    const socket = open(s, kMany, () => {
      socket.pause();
      // Past the title, then the main menu redrawn again and again.
      socket.write(Buffer.concat([handshake("MANY", "Never Reads"), Buffer.from(" "), Buffer.alloc(200000, "?")]));
    });
    await sleep(5000);
    await probe(s, "an admitted caller who never reads, 5 s in");
    await sleep(10000 - 5000);
    console.log(`    the caller who never reads: ${isOpen(socket) ? "still connected" : "closed by the server"} at 15 s`);
    socket.destroy();
  },
  async winch(s) {
    const change = Buffer.from([0xff, 0xff, 0x73, 0x73, 0, 25, 0, 80, 0, 0, 0, 0]);
    const batch = Buffer.concat(Array(5000).fill(change));
    let sent = 0;
    let stop = false;
    const socket = open(s, kMany, () => {
      socket.write(handshake("MANY", "Window Changer"));
      const more = () => { while (!stop && isOpen(socket) && socket.write(batch)) sent += batch.length; };
      more();
      socket.on("drain", more);
    });
    await sleep(3000);
    await probe(s, "window changes in bulk, 3 s in");
    await sleep(10000 - 3000);
    stop = true;
    console.log(`    ${(sent / 1048576).toFixed(0)} MB of window changes sent in 10 s; the caller ` +
      `${isOpen(socket) ? "still connected" : "closed by the server"}`);
    socket.destroy();
  },
  async perboard(s) {
    const keep = [];
    const calls = await Promise.all(Array.from({ length: 14 },
      (_, i) => rloginCall(s.rloginPort, "MANY", `Many Caller ${i}`, { from: kMany, keep, timeoutMs: 30000 })));
    const refused = calls.filter((c) => c.ms === null);
    console.log(`    14 callers of MANY at once: ${calls.length - refused.length} at the title, ` +
      `${refused.length} refused (${[...new Set(refused.map((c) => took(c)))].join("; ")})`);
    await probe(s, "with MANY's callers at play");
    for (const socket of keep) socket.end();
  },
  async address(s) {
    const during = (async () => { await sleep(2000); await probe(s, "during the flood"); })();
    const opened = await flood(s, "127.0.0.16", 5000, 20, (socket) => {
      socket.write(handshake("LEGIT", "Not From LEGIT"));
    });
    await during;
    console.log(`    ${opened} calls of LEGIT from an address it was not added with, in 5 s`);
  },
};

// The server's memory and processes every 100 ms while `work` runs, and
// 3 s after it.
async function measured(s, work) {
  const pid = s.server.pid;
  const sample = () => ({ rss: rssMb(pid), ...treePss(pid) });
  const most = sample();
  const timer = setInterval(() => {
    try {
      const now = sample();
      most.rss = Math.max(most.rss, now.rss);
      most.kb = Math.max(most.kb, now.kb);
    } catch { /* the server is gone */ }
  }, 100);
  try { await work(); } finally { clearInterval(timer); }
  await sleep(3000);
  return { most, after: sample() };
}

const rows = [];
for (const [name, attack] of Object.entries(attacks)) {
  if (opts.only && opts.only !== name) continue;
  const dir = makeDir();
  const s = await startServer({ web: opts.web, dir, session, door, captureErrors: true,
    args: ["--rlogin-port=0", "--rlogin-address=127.0.0.1", "--nodes=16"] });
  try {
    console.log(`${name}:`);
    await logIn(s.port, "Bench Probe", kVisitor);  // claims the name
    await probe(s, "before");
    await sleep(3000);
    const idle = { rss: rssMb(s.server.pid), ...treePss(s.server.pid) };
    const logBefore = [s.log.length, s.errors.length];
    s.attackStart = performance.now();
    const { most, after } = await measured(s, () => attack(s));
    const lines = (s.log.slice(logBefore[0]) + s.errors.slice(logBefore[1])).split("\n").filter((l) => l);
    const logLines = lines.length;
    if (opts["show-log"]) for (const line of lines) console.log(`      | ${line}`);
    const refusalLines = lines.filter((l) => /refused/.test(l)).length;
    const probes = [kLegit, kVisitor, kVault];
    const started = lines.filter((l) => / plays as /.test(l) && !probes.some((a) => l.includes(`: ${a} plays as`))).length;
    console.log(`    the server's RSS ${idle.rss.toFixed(0)} MB idle, at most ${most.rss.toFixed(0)}, ` +
      `${after.rss.toFixed(0)} 3 s after; PSS with its processes ${(idle.kb / 1024).toFixed(0)}/` +
      `${(most.kb / 1024).toFixed(0)}/${(after.kb / 1024).toFixed(0)} MB; ${started} calls of the flood started; ` +
      `${logLines} log lines, ${refusalLines} of refusals`);
    rows.push({ name, idle, most, after, started, logLines, refusalLines });
  } finally {
    s.server.kill("SIGTERM");
    await new Promise((r) => s.server.once("exit", r));
    rmSync(dir, { recursive: true, force: true });
  }
}
console.log("\nattack     RSS idle/most/after MB   PSS idle/most/after MB   calls started   log lines (refusals)");
for (const { name, idle, most, after, started, logLines, refusalLines } of rows) {
  console.log(`${name.padEnd(10)} ${[idle.rss, most.rss, after.rss].map((x) => x.toFixed(0)).join("/").padStart(22)}` +
    `   ${[idle.kb, most.kb, after.kb].map((x) => (x / 1024).toFixed(0)).join("/").padStart(22)}` +
    `   ${String(started).padStart(13)}   ${`${logLines} (${refusalLines})`.padStart(20)}`);
}
process.exit(0);
