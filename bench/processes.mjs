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
