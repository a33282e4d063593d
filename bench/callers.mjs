// The callers the web server's benchmarks send it, and its start on ports
// of its own choosing: a web visitor loading the page and logging in, and
// a linked board's caller over RLogin, each from a loopback address of the
// benchmark's choosing.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import { connect } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(import.meta.url);
export const WebSocket =
  require(existsSync("/usr/share/nodejs/ws") ? "/usr/share/nodejs/ws" : join(root, "web/node_modules/ws"));
export const kPassword = "bench password";
const ms = (start) => `${(performance.now() - start).toFixed(0)} ms`;

export function rssMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "latin1");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// The server (web/flintmarlin-web.js in `web`) on ports it chooses, with
// `args` after its own; gives { server, port, rloginPort (null unless
// asked for with --rlogin-port=0), log (its standard output so far),
// errors (its standard error and its processes', when captureErrors;
// else they are this program's) }.
export async function startServer({ web, dir, session, door, args = [], captureErrors = false }) {
  const server = spawn(process.execPath, [join(web, "flintmarlin-web.js"), "--port=0", "--address=127.0.0.1",
    `--dir=${dir}`, `--session=${session}`, `--checker=${session}`, `--door=${door}`, "--no-forwarded-for",
    "--nodes=4", "--accounts-per-day=10000", ...args], { stdio: ["ignore", "pipe", captureErrors ? "pipe" : "inherit"] });
  const started = { server, port: null, rloginPort: null, log: "", errors: "" };
  if (captureErrors) server.stderr.on("data", (chunk) => { started.errors += chunk; });
  const wantRlogin = args.some((a) => a.startsWith("--rlogin-port"));
  await new Promise((done, fail) => {
    server.stdout.on("data", (chunk) => {
      started.log += chunk;
      const web = /serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(started.log);
      const rlogin = /serving rlogin 127\.0\.0\.1:(\d+)/.exec(started.log);
      if (web) started.port = Number(web[1]);
      if (rlogin) started.rloginPort = Number(rlogin[1]);
      if (started.port && (!wantRlogin || started.rloginPort)) done();
    });
    server.once("exit", () => fail(new Error(`the server ended: ${started.log}`)));
  });
  return started;
}

// The page from `from`: milliseconds, or what went wrong.
export function loadPage(port, from) {
  const start = performance.now();
  return new Promise((done) => {
    const req = http.get({ host: "127.0.0.1", port, path: "/", localAddress: from, timeout: 10000 }, (res) => {
      res.resume();
      res.on("end", () => done(res.statusCode === 200 ? ms(start) : `HTTP ${res.statusCode}`));
    });
    req.on("timeout", () => { req.destroy(); done("no answer in 10 s"); });
    req.on("error", (e) => done(e.code || e.message));
  });
}

// A login from `from` until the door's first bytes: milliseconds, or the
// refusal.
export function logIn(port, name, from) {
  const start = performance.now();
  return new Promise((done) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { localAddress: from, handshakeTimeout: 10000 });
    const timer = setTimeout(() => { ws.terminate(); done("no title in 30 s"); }, 30000);
    const end = (what) => { clearTimeout(timer); ws.terminate(); done(what); };
    ws.on("open", () => ws.send(JSON.stringify({ name, password: kPassword, newPlayer: true })));
    ws.on("message", () => end(ms(start)));
    ws.on("close", (code, reason) => end(`closed ${code} ${String(reason).slice(0, 60)}`));
    ws.on("error", (e) => end(e.code || e.message));
  });
}

// A linked board's handshake as ENiGMA½'s goldmine module sends it: the
// caller's name, the board's tag before it, this game's door code.
export function handshake(tag, name, password = name) {
  return Buffer.from(`\0${password}\0${tag}${name}\0xtrn=flintmarlin/38400\0`, "latin1");
}

// One caller of board `tag` from `from` (undefined: any): connects, sends
// the handshake, answers the door's cursor question as a CP437 terminal
// does, and waits for the whole title. Resolves with { ms (null when the
// call was refused or timed out), text }, and keeps the connection in
// `keep` (when given; else it is ended).
export function rloginCall(port, tag, name, { from, keep, timeoutMs = 60000 } = {}) {
  return new Promise((done) => {
    const started = performance.now();
    const socket = connect({ port, host: "127.0.0.1", localAddress: from });
    let text = "";
    let finished = false;
    const finish = (value) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (value.ms !== null && keep) keep.push(socket); else socket.end();
      done(value);
    };
    const timer = setTimeout(() => { finish({ ms: null, text }); socket.destroy(); }, timeoutMs);
    socket.on("connect", () => socket.write(handshake(tag, name)));
    socket.on("data", (chunk) => {
      const before = text.length;
      text += chunk.toString("latin1");
      // A CP437 terminal shows the question's three bytes as three
      // characters: the cursor is then in column 4.
      if (text.indexOf("\x1b[6n", Math.max(0, before - 3)) >= 0) socket.write("\x1b[1;4R");
      if (text.includes("PAUSE")) finish({ ms: performance.now() - started, text });
    });
    socket.on("close", () => finish({ ms: null, text }));
    socket.on("error", () => {});
  });
}
