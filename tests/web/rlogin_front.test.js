// The RLogin front's bounds against a hostile client, on Node's own test
// runner: the front itself on loopback (a real socket each), with a login
// checker that is only asked and a session program that writes a title.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");

const web = path.join(__dirname, "..", "..", "web", "server");
const { createRloginFront } = require(path.join(web, "rlogin_front"));
const { kMostWithoutPlace } = require(path.join(web, "rlogin"));
const { createBoard, joinLine } = require(path.join(web, "visitor"));

test("a line of waiting connections closes the one that has waited longest to make room", () => {
  const closed = [];
  const line = new Map();
  for (const key of ["a", "b", "c"]) joinLine(line, key, () => closed.push(key), 2);
  assert.deepEqual([...line.keys()], ["b", "c"]);
  assert.deepEqual(closed, ["a"]);
  line.delete("b");  // one that left on its own makes room too
  joinLine(line, "d", () => closed.push("d"), 2);
  assert.deepEqual([...line.keys()], ["c", "d"]);
  assert.deepEqual(closed, ["a"]);
});

const kTitle = "THE TITLE";
let work;
before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "fm-rlogin-front-"));
  fs.writeFileSync(path.join(work, "session"), `#!/bin/sh\nprintf '${kTitle}'\nexec cat >/dev/null\n`, { mode: 0o755 });
  fs.writeFileSync(path.join(work, "linked-boards.json"), JSON.stringify({ version: 1, boards: [
    { tag: "LEGIT", addresses: ["127.0.0.2"], secret: "", added: 1 },
    { tag: "VAULT", addresses: ["127.0.0.20"], secret: "$argon2id$a hash", added: 1 },
  ] }));
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

// A front on a port of its own; its checker remembers every question and
// never answers.
async function startFront(t, overrides = {}) {
  const options = { dir: work, session: path.join(work, "session"), nodes: 4, door: null, maxVisitors: 100,
    maxPerAddress: 4, maxPerBoard: 10, idleSeconds: 180, ...overrides };
  const asked = [];
  const checkBoard = (tag, secret, address) => {
    const question = { tag, secret, address, withdrawn: false };
    asked.push(question);
    return () => { question.withdrawn = true; };
  };
  const front = createRloginFront({ options, board: createBoard(), checkBoard });
  await new Promise((done) => front.listen(0, "127.0.0.1", done));
  const sockets = [];
  t.after(() => { for (const s of sockets) s.destroy(); front.close(); });
  const connect = (from, bytes) => {
    const socket = net.connect({ host: "127.0.0.1", port: front.address().port, localAddress: from });
    socket.on("error", () => {});
    if (bytes !== undefined) socket.write(bytes);
    sockets.push(socket);
    return socket;
  };
  return { asked, connect };
}

const handshake = (tag, name, password = name) => Buffer.from(`\0${password}\0${tag}${name}\0xtrn=flintmarlin/38400\0`);
const until = async (what, ms = 5000) => {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 10))) if (what()) return true;
  return false;
};
// What a call is shown until the title, its close, or 5 s.
function shown(socket) {
  return new Promise((done) => {
    let text = "";
    const timer = setTimeout(() => done(text), 5000);
    socket.on("data", (chunk) => { text += chunk; if (text.includes(kTitle)) { clearTimeout(timer); done(text); } });
    socket.on("close", () => { clearTimeout(timer); done(text || "(closed)"); });
  });
}

test("wrong secrets from anyone, still with the checker, leave a board's share to its own callers", async (t) => {
  const { asked, connect } = await startFront(t, { maxPerBoard: 1 });
  connect("127.0.0.9", handshake("VAULT", "Stranger", "a wrong secret"));
  assert.ok(await until(() => asked.length === 1), "the stranger's secret goes to the checker");
  const own = shown(connect("127.0.0.20", handshake("VAULT", "Own Caller")));
  assert.match(await own, new RegExp(kTitle));
});

test("a call that hangs up while its board's secret is checked takes the check back", async (t) => {
  const { asked, connect } = await startFront(t);
  const socket = connect("127.0.0.9", handshake("VAULT", "Caller", "some secret"));
  assert.ok(await until(() => asked.length === 1));
  socket.end();
  assert.ok(await until(() => asked[0].withdrawn), "the check is withdrawn");
});

test("silent connections from many addresses leave room for a linked board's call", async (t) => {
  const { connect } = await startFront(t, { maxVisitors: 4 });
  const silent = [];
  for (let i = 0; silent.length < kMostWithoutPlace + 44; i++) {
    for (let j = 0; j < 12; j++) silent.push(connect(`127.0.7.${i + 1}`));
  }
  await until(() => silent.every((s) => s.readyState === "open" || s.destroyed));
  await new Promise((r) => setTimeout(r, 200));
  assert.match(await shown(connect("127.0.0.2", handshake("LEGIT", "Legit Caller"))), new RegExp(kTitle));
});

test("window changes: a burst, then a few a second; past that the call floods", () => {
  const { kWindowChangesAtOnce: burst, kWindowChangesPerSecond: rate, windowChangeAllowance } = require(path.join(web, "rlogin"));
  const cases = [
    // [window changes, at ms] in order, and whether the call is still within its allowance after each
    { name: "a resize now and then", steps: [[1, 0], [1, 1000], [3, 60000]], within: [true, true, true] },
    { name: "the whole burst at once", steps: [[burst, 0]], within: [true] },
    { name: "one past the burst", steps: [[burst, 0], [1, 0]], within: [true, false] },
    { name: "the burst again after it has come back", steps: [[burst, 0], [burst, (burst / rate) * 1000]], within: [true, true] },
    { name: "a window dragged for a minute", steps: Array.from({ length: 600 }, (_, i) => [1, i * (1000 / rate)]),
      within: Array(600).fill(true) },
    { name: "a flood in small pieces", steps: Array.from({ length: 200 }, (_, i) => [1, i]),
      within: Array.from({ length: 200 }, (_, i) => i < burst + 1) },
  ];
  for (const { name, steps, within } of cases) {
    const allowance = windowChangeAllowance();
    assert.deepEqual(steps.map(([changes, at]) => allowance(changes, at)), within, name);
  }
});

test("a call that floods window changes is closed; one that resizes plays on", async (t) => {
  const { connect } = await startFront(t);
  const change = Buffer.from([0xff, 0xff, 0x73, 0x73, 0, 25, 0, 80, 0, 0, 0, 0]);
  for (const [changes, closed] of [[20, false], [5000, true]]) {
    const socket = connect("127.0.0.2", handshake("LEGIT", `Caller ${changes}`));
    assert.match(await shown(socket), new RegExp(kTitle));
    socket.write(Buffer.concat(Array(changes).fill(change)));
    assert.equal(await until(() => socket.destroyed || socket.readyState === "closed", 1000), closed, `${changes} changes`);
  }
});
