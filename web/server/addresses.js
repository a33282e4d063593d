// Visitors' addresses as the limits count them, and whose pages may open
// the game's socket.
"use strict";

const net = require("net");

function isLoopback(address) {
  return address === "::1" || address.startsWith("127.") || address.startsWith("::ffff:127.");
}

// One key per visitor's address: IPv4 as it is, IPv6 by its /64 network,
// which one household or one server gets.
function addressKey(address) {
  if (address.startsWith("::ffff:") && net.isIPv4(address.slice(7))) return address.slice(7);
  if (!net.isIPv6(address)) return address;
  let [head, tail] = address.includes("::") ? address.split("::") : [address, ""];
  const a = head ? head.split(":") : [];
  const b = tail ? tail.split(":") : [];
  const groups = [...a, ...Array(Math.max(0, 8 - a.length - b.length)).fill("0"), ...b];
  return groups.slice(0, 4).map((g) => parseInt(g || "0", 16).toString(16)).join(":") + "::/64";
}

// Behind a reverse proxy on this machine every peer is the proxy: the
// visitor's address is the last one the proxy added to X-Forwarded-For.
function visitorAddress(req, forwardedFor) {
  const peer = req.socket.remoteAddress || "unknown";
  const forwarded = req.headers["x-forwarded-for"];
  if (forwardedFor && forwarded && isLoopback(peer)) {
    const last = String(forwarded).split(",").pop().trim();
    if (net.isIP(last)) return addressKey(last);
  }
  return addressKey(peer);
}

// The page's own origin, or one of `origins` the sysop named. A client
// without an Origin is no browser, and no other site's page can make one.
function originAllowed(req, origins) {
  const origin = req.headers.origin;
  if (origin === undefined) return true;
  let parsed;
  try { parsed = new URL(origin); } catch (e) { return false; }
  if (origins.includes(parsed.origin)) return true;
  const host = req.headers["x-forwarded-host"] && isLoopback(req.socket.remoteAddress || "")
    ? String(req.headers["x-forwarded-host"]).split(",")[0].trim() : req.headers.host;
  return host !== undefined && parsed.host === host;
}

module.exports = { isLoopback, addressKey, visitorAddress, originAllowed };
