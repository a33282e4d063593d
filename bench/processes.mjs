// What the benchmarks of the web server share: a free port, the memory of
// a process and everything below it, and the order statistics they print.
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";

export function freePort() {
  return new Promise((done) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The processes at and below `pid`: their PSS in kB, their private memory
// (which other programs on the machine cannot make look smaller by
// sharing pages), and whether each is the login checker.
export function treeOf(pid) {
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
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "latin1");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)[1]);
      const checker = readFileSync(`/proc/${p}/cmdline`, "latin1").includes("--check-logins");
      found.push({ kb: field("Pss"), own: field("Private_Clean") + field("Private_Dirty"), checker });
    } catch { /* gone */ }
  }
  return found;
}

// PSS in kB of `pid` and every process below it.
export function treePss(pid) {
  return treeOf(pid).reduce((sum, p) => {
    sum.kb += p.kb;
    sum.own += p.own;
    sum.processes += 1;
    if (p.checker) sum.checker += p.kb;
    return sum;
  }, { kb: 0, own: 0, processes: 0, checker: 0 });
}

export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
export const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.95)]; };

// The web server's page answers on `port`.
export async function waitServing(port) {
  for (let i = 0; i < 200; i++) {
    try { if ((await fetch(`http://127.0.0.1:${port}/`)).ok) return; } catch { /* not yet */ }
    await sleep(50);
  }
  throw new Error("the server does not answer");
}

// Servers at once (each { process, port, ... } as started), `count`
// callers taking turns: caller i joins the one, then the other, so that
// all meet the same moments of a shared machine. `join(server, i, keep)`
// resolves with { ms } (null: not let in) and keeps the connection in
// `keep`; `leave(connection)` ends one. Gives each server's memory idle,
// with all callers there and after they left (treePss), the times to the
// title and how many played; the servers are stopped.
export async function sideBySide(servers, count, join, leave) {
  try {
    for (const s of servers) Object.assign(s, { keep: [], times: [], playing: 0 });
    for (const s of servers) await waitServing(s.port);
    await sleep(500);
    for (const s of servers) s.idle = treePss(s.process.pid);
    for (let i = 0; i < count; i++) {
      for (const s of servers) {
        const { ms } = await join(s, i, s.keep);
        if (ms !== null) { s.times.push(ms); ++s.playing; }
      }
    }
    await sleep(500);
    for (const s of servers) s.full = treePss(s.process.pid);
    for (const s of servers) for (const connection of s.keep) leave(connection);
    // Every caller's processes gone (the server and its login checker
    // stay), then a moment for the servers.
    const callersLeft = (s) => treeOf(s.process.pid).filter((p) => !p.checker).length > 1;
    for (let i = 0; i < 200 && servers.some(callersLeft); i++) await sleep(100);
    await sleep(3000);
    for (const s of servers) s.after = treePss(s.process.pid);
    return servers.map((s) => ({
      program: s.program, idle: s.idle.kb, full: s.full.kb, after: s.after.kb, playing: s.playing,
      median: median(s.times), p95: p95(s.times), own: [s.idle.own, s.full.own, s.after.own],
      checker: [s.idle.checker, s.full.checker, s.after.checker],
    }));
  } finally {
    for (const s of servers) {
      s.process.kill("SIGTERM");
      await new Promise((r) => s.process.once("exit", r));
    }
  }
}
