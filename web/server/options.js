// The server's command line.
"use strict";

const path = require("path");
const { kDoorIdleSeconds } = require("./limits");

const kUsage = `usage: flintmarlin-web.js --dir DIR --session PATH [--checker PATH] [--door PATH] [--port N] [--address A]
  [--nodes N] [--origin URL]... [--max-visitors N] [--max-per-address N]
  [--accounts-per-day N] [--idle-seconds N] [--no-forwarded-for]
  [--rlogin-port N] [--rlogin-address A] [--max-per-board N]`;

// The options of a command line; null when it asks for the usage. A
// wrong one throws, with what is wrong.
function parseArguments(argv) {
  const o = {
    port: 8080, address: "127.0.0.1", dir: null, nodes: 8, session: null, checker: null, door: null, origins: [],
    maxVisitors: 100, maxPerAddress: 4, accountsPerDay: 3, idleSeconds: kDoorIdleSeconds, forwardedFor: true,
    // The RLogin front for linked boards: off unless a port is named.
    rloginPort: null, rloginAddress: "0.0.0.0", maxPerBoard: 10,
  };
  const numbers = {
    "--port": ["port", 0, 65535], "--nodes": ["nodes", 1, 99], "--max-visitors": ["maxVisitors", 1, 10000],
    "--max-per-address": ["maxPerAddress", 1, 10000], "--accounts-per-day": ["accountsPerDay", 0, 10000],
    "--idle-seconds": ["idleSeconds", 1, 86400], "--rlogin-port": ["rloginPort", 0, 65535],
    "--max-per-board": ["maxPerBoard", 1, 10000],
  };
  for (let i = 0; i < argv.length; i++) {
    let [option, value] = argv[i].startsWith("--") && argv[i].includes("=")
      ? [argv[i].slice(0, argv[i].indexOf("=")), argv[i].slice(argv[i].indexOf("=") + 1)] : [argv[i], undefined];
    if (option === "--no-forwarded-for") { o.forwardedFor = false; continue; }
    if (option === "-h" || option === "--help") return null;
    const known = ["--dir", "--session", "--checker", "--door", "--address", "--origin", "--rlogin-address",
      ...Object.keys(numbers)];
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
    } else if (option === "--rlogin-address") {
      o.rloginAddress = value;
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

module.exports = { kUsage, parseArguments };
