// What the web front costs, side by side in one run: the Node.js server on
// ws (web/flintmarlin-web.js) and websocketd, each once with the session
// program and the real door and once with a program that just writes the
// title. For each: the memory (PSS of the server and every process under
// it) idle, with VISITORS connected at the title, and after they all left;
// and the time from the socket's opening to the whole title, each visitor
// measured as it joins the ones already there. Only 127.0.0.1.
//
//   node bench/web_front.mjs [--visitors N] [--build DIR] [--only node|websocketd]
//
// Goal: the Node server with the door uses at most 1.5 MB per visitor above
// its idle base, gives it back, and takes at most 1.5 times as long to the
// title as the Node server with the title-writer.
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
    only: { type: "string" },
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
  const parent = new Map();
  for (const p of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "latin1");
      parent.set(Number(p), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone */ }
  }
  let total = 0, count = 0;
  for (const p of parent.keys()) {
    let q = p;
    while (q > 1 && q !== pid) q = parent.get(q) || 0;
    if (q !== pid) continue;
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, "latin1"))[1]);
      ++count;
    } catch { /* gone */ }
  }
  return { kb: total, processes: count };
}

// One visitor: opens, logs in, waits for the title; resolves with the
// milliseconds from opening to the title, and keeps the socket.
function visit(port, name, lineEnd, keep) {
  return new Promise((done, fail) => {
    const opened = performance.now();
    const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { origin: `http://127.0.0.1:${port}` });
    let text = "";
    let finished = false;
    const timer = setTimeout(() => { if (!finished) { finished = true; ws.terminate(); fail(new Error("timed out")); } }, 60000);
    ws.on("open", () => ws.send(JSON.stringify({ name, password: kPassword }) + lineEnd));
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

function startServer(kind, port, dir, program) {
  const args = kind === "node"
    ? [join(root, "web/flintmarlin-web.js"), `--port=${port}`, `--dir=${dir}`, "--nodes=99", `--session=${program}`,
       `--door=${door}`, "--max-visitors=1000", "--max-per-address=1000", "--accounts-per-day=10000"]
    : [`--port=${port}`, "--address=127.0.0.1", "--binary", "--closems=3000", `--staticdir=${join(root, "web")}`,
       program, `--dir=${dir}`, "--nodes=99", `--door=${door}`, "--accounts-per-day=10000"];
  return spawn(kind === "node" ? process.execPath : "websocketd", args, { stdio: ["ignore", "ignore", "ignore"] });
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

async function run(kind, program, dir, lineEnd) {
  const port = await freePort();
  const server = startServer(kind, port, dir, program);
  try {
    await waitServing(port);
    await sleep(500);
    const idle = treePss(server.pid);
    const keep = [];
    const times = [];
    let playing = 0;
    for (let i = 0; i < visitors; i++) {
      const { ms } = await visit(port, `Bench Visitor ${i}`, lineEnd, keep);
      if (ms !== null) { times.push(ms); ++playing; }
    }
    await sleep(500);
    const full = treePss(server.pid);
    for (const ws of keep) ws.close();
    // Every visitor's processes gone, then a moment for the server.
    for (let i = 0; i < 200 && treePss(server.pid).processes > 1; i++) await sleep(100);
    await sleep(3000);
    const after = treePss(server.pid);
    return { kind, idle: idle.kb, full: full.kb, after: after.kb, playing, median: median(times), p95: p95(times) };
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
  const server = startServer("node", port, warm, session);
  await waitServing(port);
  let title = "";
  const keep = [];
  for (let i = 0; i < visitors; i++) {
    const { text } = await visit(port, `Bench Visitor ${i}`, "", keep);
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
  const kinds = opts.only ? [opts.only] : ["node", "websocketd"];
  for (const kind of kinds) {
    // websocketd hands the message to the program as it is: the line end
    // is the client's.
    const lineEnd = kind === "node" ? "" : "\n";
    rows.push({ ...(await run(kind, writer, join(work, `title-${kind}`), lineEnd)), program: "title writer" });
    rows.push({ ...(await run(kind, session, warm, lineEnd)), program: "session + door" });
  }
  console.log(`${visitors} visitors, each measured as it joins the others (99 nodes: the 100th is told all are busy)`);
  console.log("server      program          idle MB  at N MB  per visitor MB  after MB  title median ms  p95 ms");
  for (const r of rows) {
    const per = (r.full - r.idle) / 1024 / Math.max(1, r.playing);
    console.log(`${r.kind.padEnd(11)} ${r.program.padEnd(16)} ${(r.idle / 1024).toFixed(1).padStart(7)}  ` +
      `${(r.full / 1024).toFixed(1).padStart(7)}  ${per.toFixed(2).padStart(14)}  ${(r.after / 1024).toFixed(1).padStart(8)}  ` +
      `${r.median.toFixed(1).padStart(15)}  ${r.p95.toFixed(1).padStart(6)}`);
  }
  const ours = rows.find((r) => r.kind === "node" && r.program === "session + door");
  const base = rows.find((r) => r.kind === "node" && r.program === "title writer");
  if (ours && base) {
    const per = (ours.full - ours.idle) / 1024 / ours.playing;
    console.log(`node + door: ${per.toFixed(2)} MB per visitor (goal 1.5), ${((ours.after - ours.idle) / 1024).toFixed(1)} MB ` +
      `kept after all left, title ${(ours.median / base.median).toFixed(2)}x the title writer's (goal 1.5)`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
