// One admitted caller's door: flintmarlin-web-session run for them, its
// output written to the caller's connection and their keys to its input.
// The connection is a WebSocket (visitor.js) or an RLogin socket
// (rlogin_front.js), behind `link`:
//   send(bytes, written)  write the door's output; `written` once it is out
//   held()                bytes written and not yet taken by the caller
//   drop()                close at once, dropping what is held
//   end(how, text)        close when the call ends: how is "ended", "failed"
//                         or "refused" (the session's refusal, in `text`)
//   resume()              read the caller's keys again
"use strict";

const { spawn } = require("child_process");
const { log } = require("./log");
const { kCloseGraceMs, kMostBufferedOutput, kMostHeldPerSocket } = require("./limits");

function minutesSince(start) {
  return `${((Date.now() - start) / 60000).toFixed(1)} min`;
}

// Runs the session for `name` (a linked board's caller: `board` is the
// board's tag, and the session makes the name "name@TAG") and gives
// { write(bytes) -> false when the caller should wait for drain,
//   onDrain(f), hangUp() }.
function startSession({ options, address, name, board = null, link }) {
  log(`${address} plays as ${JSON.stringify(name)}${board ? ` of board ${board}` : ""}`);
  const started = Date.now();
  const args = ["--dir", options.dir, "--nodes", String(options.nodes), `--name=${name}`];
  if (board) args.push("--board", board);
  if (options.door) args.push("--door", options.door);
  let session = spawn(options.session, args, {
    stdio: ["pipe", "pipe", "inherit", "pipe"],
    env: { PATH: process.env.PATH || "/usr/bin:/bin", LANG: "C.UTF-8" },
  });
  let refusal = null;
  session.on("error", (e) => { log(`cannot run ${options.session}: ${e.message}`); link.end("failed"); });
  session.stdin.on("error", () => {});
  let status = "";
  session.stdio[3].on("data", (chunk) => {
    status += chunk.toString("utf8");
    if (status.length > 4096) status = status.slice(0, 4096);
    const line = status.split("\n")[0];
    if (status.includes("\n") && line.startsWith("refused ")) refusal = line.slice(8);
  });
  session.stdio[3].on("error", () => {});
  const out = session.stdout;
  out.on("data", (chunk) => {
    link.send(chunk, () => { if (link.held() < kMostBufferedOutput && out.isPaused()) out.resume(); });
    // A connection that holds more than it may for writing is not read
    // any more: it is ended, and what it held goes with it.
    if (link.held() > kMostHeldPerSocket) return link.drop();
    if (link.held() >= kMostBufferedOutput) out.pause();
  });
  session.on("close", (code, signal) => {
    session = null;
    log(`${JSON.stringify(name)} from ${address} ended after ${minutesSince(started)}` +
      (refusal ? `: ${refusal}` : signal ? ` (signal ${signal})` : code ? ` (exit ${code})` : ""));
    if (refusal) link.end("refused", refusal);
    else link.end("ended");
  });
  link.resume();

  return {
    write: (bytes) => (session ? session.stdin.write(bytes) : true),
    onDrain: (f) => { if (session) session.stdin.once("drain", f); },
    // The door takes the end of its input as a hang-up; a session that is
    // still there after a grace is told to end it.
    hangUp: () => {
      const s = session;
      if (!s) return;
      s.stdin.end();
      const term = setTimeout(() => s.kill("SIGTERM"), kCloseGraceMs);
      const kill = setTimeout(() => s.kill("SIGKILL"), kCloseGraceMs + 10000);
      s.on("close", () => { clearTimeout(term); clearTimeout(kill); });
    },
  };
}

module.exports = { startSession, minutesSince };
