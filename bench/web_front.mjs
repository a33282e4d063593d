// What the web front costs, side by side in one run: the server
// (web/flintmarlin-web.js, with its login checker checking every login's
// password) once with the session program and the real door for each
// visitor and once with a program that just writes the title in their
// place. For each: the memory (PSS of the server and every process under
// it, the login checker's apart too) idle, with VISITORS connected at the
// title, and after they all left; and the time from the socket's opening
// to the whole title, each visitor measured as it joins the ones already
// there. Both servers run at once and each visitor joins the one, then the
// other, so that a busy moment of a shared machine falls on both alike.
// Only 127.0.0.1.
//
//   node bench/web_front.mjs [--visitors N] [--build DIR] [--rounds N]
//
// Goal: the server with the door uses at most 1.5 MB per visitor above its
// idle base, gives it back, and takes at most 1.5 times as long to the
// title as the server with the title-writer. With --rounds the pair runs
// that many times.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { freePort, median, p95, sideBySide, sleep, waitServing } from "./processes.mjs";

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

// One visitor: opens, logs in, waits for the title; resolves with the
// milliseconds from opening to the title, and keeps the socket.
function visit(port, name, keep) {
  return new Promise((done, fail) => {
    const opened = performance.now();
    const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { origin: `http://127.0.0.1:${port}` });
    let text = "";
    let finished = false;
    const timer = setTimeout(() => { if (!finished) { finished = true; ws.terminate(); fail(new Error("timed out")); } }, 60000);
    ws.on("open", () => ws.send(JSON.stringify({ name, password: kPassword, newPlayer: true })));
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

// Both servers at once, the visitors taking turns.
async function runSideBySide(programs, dir) {
  const servers = [];
  for (const program of programs) {
    const port = await freePort();
    servers.push({ program, port, process: startServer(port, dir, program) });
  }
  return sideBySide(servers, visitors, (s, i, keep) => visit(s.port, `Bench Visitor ${i}`, keep), (ws) => ws.close());
}

// The password check's own time, in the same run: the login checker alone,
// asked about one visitor after another (right passwords), from the
// request written to the answer read.
async function checkTimes(dir, count) {
  const checker = spawn(session, ["--check-logins", "--dir", dir, "--accounts-per-day=10000"],
    { stdio: ["pipe", "pipe", "ignore"] });
  const times = [];
  let text = "";
  let answered = null;
  checker.stdout.on("data", (chunk) => {
    text += chunk.toString("utf8");
    if (text.includes("\n")) { text = ""; answered?.(); }
  });
  for (let i = 0; i < count; i++) {
    const sent = performance.now();
    await new Promise((done) => {
      answered = done;
      checker.stdin.write(JSON.stringify({ id: i, name: `Bench Visitor ${i % visitors}`, password: kPassword, newPlayer: true,
        address: "127.0.0.1" }) + "\n");
    });
    times.push(performance.now() - sent);
  }
  checker.stdin.end();
  await new Promise((r) => checker.once("exit", r));
  return times;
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
  // Ten at a time: a new name is let in after the pause a wrong password
  // gets.
  for (let i = 0; i < visitors; i += 10) {
    const batch = Array.from({ length: Math.min(10, visitors - i) }, (_, j) => visit(port, `Bench Visitor ${i + j}`, keep));
    for (const { text } of await Promise.all(batch)) if (!title) title = text;
    while (keep.length) keep.pop().close();
    await sleep(200);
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
    const [base, ours] = await runSideBySide([writer, session], warm);
    rows.push({ ...base, program: "title writer" }, { ...ours, program: "session + door" });
  }
  console.log(`${visitors} visitors, each measured as it joins the others (99 nodes: the 100th is told all are busy);`);
  console.log("every login's password checked by the login checker");
  console.log("PSS of the server and every process below it; private: the same, only pages no other process shares");
  console.log("program          idle MB  at N MB  per visitor MB  after MB  title median ms  p95 ms  " +
    "private MB idle/at N/after (per visitor)  checker MB idle/at N/after");
  for (const r of rows) {
    const per = (r.full - r.idle) / 1024 / Math.max(1, r.playing);
    console.log(`${r.program.padEnd(16)} ${(r.idle / 1024).toFixed(1).padStart(7)}  ` +
      `${(r.full / 1024).toFixed(1).padStart(7)}  ${per.toFixed(2).padStart(14)}  ${(r.after / 1024).toFixed(1).padStart(8)}  ` +
      `${r.median.toFixed(1).padStart(15)}  ${r.p95.toFixed(1).padStart(6)}  ` +
      `${r.own.map((kb) => (kb / 1024).toFixed(1)).join("/")} (${((r.own[1] - r.own[0]) / 1024 / Math.max(1, r.playing)).toFixed(2)})`
        .padEnd(41) + r.checker.map((kb) => (kb / 1024).toFixed(1)).join("/"));
  }
  const checks = await checkTimes(warm, 40);
  const checkMedian = median(checks);
  console.log(`the login checker alone: a right password's check ${checkMedian.toFixed(1)} ms (median of 40), ` +
    `p95 ${p95(checks).toFixed(1)} ms`);
  for (let i = 0; i + 1 < rows.length; i += 2) {
    const [base, ours] = [rows[i], rows[i + 1]];
    const per = (ours.full - ours.idle) / 1024 / ours.playing;
    console.log(`session + door: ${per.toFixed(2)} MB per visitor (goal 1.5), ${((ours.after - ours.idle) / 1024).toFixed(1)} MB ` +
      `kept after all left, title ${(ours.median / base.median).toFixed(2)}x the title writer's (goal 1.5); ` +
      `the check is ${(100 * checkMedian / ours.median).toFixed(0)}% of the time to the title with the door, ` +
      `${(100 * checkMedian / base.median).toFixed(0)}% with the title writer`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
