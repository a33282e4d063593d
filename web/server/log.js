// The server's log: standard output, the journal under systemd.
"use strict";

function log(text) { console.log(`flintmarlin-web: ${text}`); }

// A refusal is told at once the first time in a while; the ones of its
// kind that follow are told in one line at the end of the while, so that a
// flood cannot flood the log (nor push other lines past journald's rate).
const kRefusalSummaryMs = 10000;
const kMostAddressesTold = 10000;
const refusals = new Map();  // kind -> { count, addresses: Map(address -> count) }

function logRefusal(kind, address, detail) {
  const r = refusals.get(kind);
  if (r) {
    r.count += 1;
    if (r.addresses.has(address) || r.addresses.size < kMostAddressesTold)
      r.addresses.set(address, (r.addresses.get(address) || 0) + 1);
    return;
  }
  log(`refused ${kind} from ${address}${detail ? `: ${detail}` : ""}`);
  refusals.set(kind, { count: 0, addresses: new Map() });
  setTimeout(() => {
    const { count, addresses } = refusals.get(kind);
    refusals.delete(kind);
    if (count === 0) return;
    const most = [...addresses].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([a, n]) => `${a} ${n}`).join(", ");
    log(`refused ${count} more ${kind} in ${kRefusalSummaryMs / 1000} s, from ${addresses.size} addresses (most: ${most})`);
  }, kRefusalSummaryMs).unref();
}

module.exports = { log, logRefusal };
