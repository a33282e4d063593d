// The login checker, one process beside the server.
"use strict";

const { spawn } = require("child_process");
const { kLongestCheckMs } = require("./limits");
const { log } = require("./log");

// One process checks every visitor's login (a few password hashes at
// once), so a visitor costs a process of their own only once admitted. It
// is started again when it ends; the logins it had, and those that come
// before the new one runs, are refused as "cannot start just now".
function createChecker(options) {
  const checker = { process: null, pending: new Map(), nextId: 1, quickEnds: 0, startedAt: 0, closing: false };

  function startChecker() {
    checker.startedAt = Date.now();
    const child = spawn(options.checker,
      ["--check-logins", "--dir", options.dir, "--accounts-per-day", String(options.accountsPerDay)], {
        stdio: ["pipe", "pipe", "inherit"],
        env: { PATH: process.env.PATH || "/usr/bin:/bin", LANG: "C.UTF-8" },
      });
    checker.process = child;
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk.toString("utf8");
      for (let end = text.indexOf("\n"); end >= 0; end = text.indexOf("\n")) {
        const line = text.slice(0, end);
        text = text.slice(end + 1);
        let answer = null;
        try { answer = JSON.parse(line); } catch (e) { /* below */ }
        const done = answer && checker.pending.get(answer.id);
        // A login given up (its socket closed) may still be answered.
        if (!done) {
          if (!answer || !(answer.id > 0 && answer.id < checker.nextId)) log("the login checker gave an answer to no login");
          continue;
        }
        checker.pending.delete(answer.id);
        done(answer);
      }
      if (text.length > 65536) text = "";
    });
    child.stdin.on("error", () => {});
    let ended = false;
    const end = (why) => {
      if (ended) return;
      ended = true;
      if (checker.process === child) checker.process = null;
      for (const done of checker.pending.values()) done(null);
      checker.pending.clear();
      if (checker.closing) return;
      // One that keeps ending at once is started again less and less often.
      checker.quickEnds = Date.now() - checker.startedAt < 10000 ? checker.quickEnds + 1 : 0;
      const delay = Math.min(30000, 100 * 2 ** Math.min(checker.quickEnds, 9));
      log(`the login checker ended (${why}); a new one in ${delay} ms`);
      setTimeout(startChecker, delay).unref();
    };
    child.on("error", (e) => end(`cannot run ${options.checker}: ${e.message}`));
    child.on("close", (code, signal) => end(signal ? `signal ${signal}` : `exit ${code}`));
  }

  // Asks the checker `request` (the fields of one JSON line, without its
  // id): `done` gets its answer, or null when there is no checker or it
  // gave none in time. Gives the function that withdraws the question
  // (the checker drops it if it has not begun it).
  function ask(request, done) {
    if (!checker.process) {
      done(null);
      return () => {};
    }
    const id = checker.nextId++;
    const timer = setTimeout(() => { if (checker.pending.delete(id)) done(null); }, kLongestCheckMs);
    checker.pending.set(id, (answer) => { clearTimeout(timer); done(answer); });
    checker.process.stdin.write(JSON.stringify({ id, ...request }) + "\n");
    return () => {
      if (!checker.pending.delete(id)) return;
      clearTimeout(timer);
      if (checker.process) checker.process.stdin.write(JSON.stringify({ id, cancel: true }) + "\n");
    };
  }
  // A visitor's login, and a linked board's secret.
  const checkLogin = (fields, address, done) => {
    const request = { name: fields.name, password: fields.password, address };
    if (fields.newPlayer === true) request.newPlayer = true;
    if (fields.newPassword !== undefined) request.newPassword = fields.newPassword;
    return ask(request, done);
  };
  const checkBoard = (tag, secret, address, done) => ask({ board: tag, secret, address }, done);

  // No new checker after this one ends; this one ends with its input.
  function stopChecker() {
    checker.closing = true;
    if (checker.process) checker.process.stdin.end();
  }

  return { start: startChecker, check: checkLogin, checkBoard, stop: stopChecker };
}

// The name and the password of a visitor's first message as they came,
// whatever their types, and its wishes (a new player, a new password): the
// checker says what is wrong with them.
function loginFields(bytes) {
  try {
    const message = JSON.parse(bytes.toString("utf8"));
    if (message === null || typeof message !== "object" || Array.isArray(message)) return {};
    const own = (key) => (Object.prototype.hasOwnProperty.call(message, key) ? message[key] : undefined);
    const fields = { name: own("name"), password: own("password") };
    if (own("newPlayer") === true) fields.newPlayer = true;
    if (own("newPassword") !== undefined) fields.newPassword = own("newPassword");
    return fields;
  } catch (e) {
    return {};
  }
}

module.exports = { createChecker, loginFields };
