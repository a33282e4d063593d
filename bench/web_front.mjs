// What the web front costs, side by side in one run: the server
// (web/flintmarlin-web.js, with its login checker checking every login's
// password) once with the session program and the real door for each
// visitor and once with a program that just writes the title in their
// place. For each: the memory (PSS of the server and every process under
// it, the login checker's apart too) idle, with VISITORS connected at the
// title, and after they all left; and the time from the socket's opening
// to the whole title, each visitor measured as it joins the ones already
// there. Only 127.0.0.1.
//
//   node bench/web_front.mjs [--visitors N] [--build DIR] [--rounds N]
//
// Goal: the server with the door uses at most 1.5 MB per visitor above its
// idle base, gives it back, and takes at most 1.5 times as long to the
// title as the server with the title-writer. With --rounds the pair runs
// that many times, alternating, each row on its own.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { values: opts } = parseArgs({
  options: {
    visitors: { type: "string", default: "100" },
    build: { type: "string", default: join(root, "build") },
    rounds: { type: "string", default: "1" },
    only: { type: "string" },  // the one server there is; kept for old command lines
  },
});
const visitors = Number(opts.visitors);
const require = createRequire(import.meta.url);
const WebSocket = require(existsSync("/usr/share/nodejs/ws") ? "/usr/share/nodejs/ws" : join(root, "web/node_modules/ws"));
const session = join(opts.build, "flintmarlin-web-session");
const door = join(opts.build, "flintmarlin");
const kPassword = "bench password";

function freePort() {
  return new Promise((done) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// PSS in kB of `pid` and every process below it.
function treePss(pid) {
  return treeOf(pid).reduce((sum, p) => { sum.kb += p.kb; sum.processes += 1; if (p.checker) sum.checker += p.kb; return sum; },
    { kb: 0, processes: 0, checker: 0 });
}

// The processes at and below `pid`: their PSS in kB, and whether each is
// the login checker.
function treeOf(pid) {
  const parent = new Map();
  for (const p of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "latin1");
      parent.set(Number(p), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone */ }
  }
  const found = [];
  for (const p of parent.keys()) {
    let q = p;
    while (q > 1 && q !== pid) q = parent.get(q) || 0;
    if (q !== pid) continue;
    try {
      const kb = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, "latin1"))[1]);
      const checker = readFileSync(`/proc/${p}/cmdline`, "latin1").includes("--check-logins");
      found.push({ kb, checker });
    } catch { /* gone */ }
  }
  return found;
}

// One visitor: opens, logs in, waits for the title; resolves with the
// milliseconds from opening to the title, and keeps the socket.
function visit(port, name, keep) {
  return new Promise((done, fail) => {
    const opened = performance.now();
    const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { origin: `http://127.0.0.1:${port}` });
    let text = "";
    let finished = false;
    const timer = setTimeout(() => { if (!finished) { finished = true; ws.terminate(); fail(new Error("timed out")); } }, 60000);
    ws.on("open", () => ws.send(JSON.stringify({ name, password: kPassword })));
    ws.on("message", (data) => {
      text += data.toString("utf8");
      if (!finished && text.includes("PAUSE")) {
        finished = true;
        clearTimeout(timer);
        keep.push(ws);
        done({ ms: performance.now() - opened, text });
      }
    });
    ws.on("close", () => {
      if (!finished) { finished = true; clearTimeout(timer); done({ ms: null, text }); }
    });
    ws.on("error", () => {});
  });
}

// The logins are checked by the real checker whatever runs for each
// visitor.
function startServer(port, dir, program) {
  const args = [join(root, "web/flintmarlin-web.js"), `--port=${port}`, `--dir=${dir}`, "--nodes=99", `--session=${program}`,
    `--checker=${session}`, `--door=${door}`, "--max-visitors=1000", "--max-per-address=1000", "--accounts-per-day=10000"];
  return spawn(process.execPath, args, { stdio: ["ignore", "ignore", "ignore"] });
}

async function waitServing(port) {
  for (let i = 0; i < 200; i++) {
    try { if ((await fetch(`http://127.0.0.1:${port}/`)).ok) return; } catch { /* not yet */ }
    await sleep(50);
  }
  throw new Error("the server does not answer");
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.95)]; };

async function run(program, dir) {
  const port = await freePort();
  const server = startServer(port, dir, program);
  try {
    await waitServing(port);
    await sleep(500);
    const idle = treePss(server.pid);
    const keep = [];
    const times = [];
    let playing = 0;
    for (let i = 0; i < visitors; i++) {
      const { ms } = await visit(port, `Bench Visitor ${i}`, keep);
      if (ms !== null) { times.push(ms); ++playing; }
    }
    await sleep(500);
    const full = treePss(server.pid);
    for (const ws of keep) ws.close();
    // Every visitor's processes gone, then a moment for the server.
    for (let i = 0; i < 200 && treePss(server.pid).processes > 1; i++) await sleep(100);
    await sleep(3000);
    const after = treePss(server.pid);
    return { idle: idle.kb, full: full.kb, after: after.kb, playing, median: median(times), p95: p95(times),
      checker: [idle.checker, full.checker, after.checker] };
  } finally {
    server.kill("SIGTERM");
    await new Promise((r) => server.once("exit", r));
  }
}

const work = mkdtempSync(join(tmpdir(), "fm-webbench-"));
try {
  // The door's title as it arrives, for the program that writes it alone;
  // and the visitors' accounts made once, so that every measured login is
  // a password check.
  const warm = join(work, "door");
  const port = await freePort();
  const server = startServer(port, warm, session);
  await waitServing(port);
  let title = "";
  const keep = [];
  for (let i = 0; i < visitors; i++) {
    const { text } = await visit(port, `Bench Visitor ${i}`, keep);
    if (!title) title = text;
    keep.pop()?.close();
    await sleep(20);
  }
  server.kill("SIGTERM");
  await new Promise((r) => server.once("exit", r));
  const titleFile = join(work, "title.bin");
  writeFileSync(titleFile, title);
  const writer = join(work, "write-title");
  writeFileSync(writer, `#!/bin/sh\ncat '${titleFile}'\nexec cat >/dev/null\n`);
  chmodSync(writer, 0o755);

  const rows = [];
  for (let round = 0; round < Number(opts.rounds); round++) {
    rows.push({ ...(await run(writer, warm)), program: "title writer" });
    rows.push({ ...(await run(session, warm)), program: "session + door" });
  }
  console.log(`${visitors} visitors, each measured as it joins the others (99 nodes: the 100th is told all are busy);`);
  console.log("every login's password checked by the login checker");
  console.log("program          idle MB  at N MB  per visitor MB  after MB  title median ms  p95 ms  checker MB idle/at N/after");
  for (const r of rows) {
    const per = (r.full - r.idle) / 1024 / Math.max(1, r.playing);
    console.log(`${r.program.padEnd(16)} ${(r.idle / 1024).toFixed(1).padStart(7)}  ` +
      `${(r.full / 1024).toFixed(1).padStart(7)}  ${per.toFixed(2).padStart(14)}  ${(r.after / 1024).toFixed(1).padStart(8)}  ` +
      `${r.median.toFixed(1).padStart(15)}  ${r.p95.toFixed(1).padStart(6)}  ` +
      r.checker.map((kb) => (kb / 1024).toFixed(1)).join("/"));
  }
  for (let i = 0; i + 1 < rows.length; i += 2) {
    const [base, ours] = [rows[i], rows[i + 1]];
    const per = (ours.full - ours.idle) / 1024 / ours.playing;
    console.log(`session + door: ${per.toFixed(2)} MB per visitor (goal 1.5), ${((ours.after - ours.idle) / 1024).toFixed(1)} MB ` +
      `kept after all left, title ${(ours.median / base.median).toFixed(2)}x the title writer's (goal 1.5)`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
