// What the RLogin front costs, side by side in one run: the web server
// with its RLogin port (web/flintmarlin-web.js --rlogin-port), one linked
// board (GOLD, from 127.0.0.1, no secret) calling in for CALLERS callers,
// once with the session program and the real door for each call and once
// with a program that just writes the title in their place. For each: the
// memory (PSS of the server and every process under it) idle, with the
// callers connected at the title, and after they all left; and the time
// from the connection to the whole title, each caller measured as it joins
// the ones already there (the caller's terminal answers the door's
// question about its character set at once, as a BBS terminal does). Both
// servers run at once and each caller joins the one, then the other, so
// that a busy moment of a shared machine falls on both alike. Only
// 127.0.0.1.
//
//   node bench/rlogin_front.mjs [--callers N] [--build DIR]
//
// What bounds the callers at once: the nodes (--nodes, at most 99, shared
// with the web's visitors), the board's share (--max-per-board) and the
// server's places (--max-visitors); here 99 nodes, and the board's share
// and the places above them, so a 100th caller is told all nodes are busy.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { rloginCall } from "./callers.mjs";
import { freePort, sideBySide, sleep, waitServing } from "./processes.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { values: opts } = parseArgs({
  options: {
    callers: { type: "string", default: "99" },
    build: { type: "string", default: join(root, "build") },
  },
});
const callers = Number(opts.callers);
const session = join(opts.build, "flintmarlin-web-session");
const door = join(opts.build, "flintmarlin");

// One caller of GOLD, as ENiGMA½'s goldmine module calls.
const call = (port, name, keep) => rloginCall(port, "GOLD", name, { keep });

function startServer(port, rloginPort, dir, program) {
  const args = [join(root, "web/flintmarlin-web.js"), `--port=${port}`, `--rlogin-port=${rloginPort}`,
    "--rlogin-address=127.0.0.1", `--dir=${dir}`, "--nodes=99", `--session=${program}`, `--checker=${session}`,
    `--door=${door}`, "--max-visitors=1000", "--max-per-board=1000"];
  return spawn(process.execPath, args, { stdio: ["ignore", "ignore", "ignore"] });
}

async function runSideBySide(programs, dir) {
  const servers = [];
  for (const program of programs) {
    const [port, rlogin] = [await freePort(), await freePort()];
    servers.push({ program, rlogin, port, process: startServer(port, rlogin, dir, program) });
  }
  return sideBySide(servers, callers, (s, i, keep) => call(s.rlogin, `Bench Caller ${i}`, keep), (socket) => socket.end());
}

const work = mkdtempSync(join(tmpdir(), "fm-rloginbench-"));
try {
  const dir = join(work, "door");
  mkdirSync(join(dir, "data"), { recursive: true });
  execFileSync(join(opts.build, "flintmarlin-admin"), ["-C", dir, "boards", "add", "GOLD", "--address", "127.0.0.1"],
    { stdio: "ignore" });
  // The door's title as a caller gets it, for the program that writes it
  // alone; and every caller's player made once.
  const [port, rlogin] = [await freePort(), await freePort()];
  const server = startServer(port, rlogin, dir, session);
  await waitServing(port);
  let title = "";
  const keep = [];
  for (let i = 0; i < callers; i += 10) {
    const batch = Array.from({ length: Math.min(10, callers - i) }, (_, j) => call(rlogin, `Bench Caller ${i + j}`, keep));
    for (const { text } of await Promise.all(batch)) if (!title) title = text.slice(text.indexOf("\x1b[2J"));
    while (keep.length) keep.pop().end();
    await sleep(500);
  }
  server.kill("SIGTERM");
  await new Promise((r) => server.once("exit", r));
  const titleFile = join(work, "title.bin");
  writeFileSync(titleFile, Buffer.from(title, "latin1"));
  const writer = join(work, "write-title");
  writeFileSync(writer, `#!/bin/sh\ncat '${titleFile}'\nexec cat >/dev/null\n`);
  chmodSync(writer, 0o755);

  const [base, ours] = await runSideBySide([writer, session], dir);
  console.log(`${callers} callers of one linked board over RLogin, each measured as it joins the others`);
  console.log("(99 nodes: a 100th is told all nodes are busy); PSS of the server and every process below it");
  console.log("program          idle MB  at N MB  per caller MB  after MB  title median ms  p95 ms  playing");
  for (const r of [{ ...base, program: "title writer" }, { ...ours, program: "session + door" }]) {
    const per = (r.full - r.idle) / 1024 / Math.max(1, r.playing);
    console.log(`${r.program.padEnd(16)} ${(r.idle / 1024).toFixed(1).padStart(7)}  ` +
      `${(r.full / 1024).toFixed(1).padStart(7)}  ${per.toFixed(2).padStart(13)}  ${(r.after / 1024).toFixed(1).padStart(8)}  ` +
      `${r.median.toFixed(1).padStart(15)}  ${r.p95.toFixed(1).padStart(6)}  ${String(r.playing).padStart(7)}`);
  }
  console.log(`session + door: title ${(ours.median / base.median).toFixed(2)}x the title writer's`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
