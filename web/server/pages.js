// The page: its few files, read once, and how each is sent.
"use strict";

const path = require("path");
const fs = require("fs");
const crypto = require("crypto");
const zlib = require("zlib");

// The files of the page in `webDir`, by their addresses.
function pageFiles(webDir) {
  const xtermDir = path.join(webDir, "node_modules", "@xterm", "xterm");
  return {
    "/": [path.join(webDir, "index.html"), "text/html; charset=utf-8"],
    "/index.html": [path.join(webDir, "index.html"), "text/html; charset=utf-8"],
    "/play.js": [path.join(webDir, "play.js"), "text/javascript; charset=utf-8"],
    "/node_modules/@xterm/xterm/lib/xterm.js": [path.join(xtermDir, "lib", "xterm.js"), "text/javascript; charset=utf-8"],
    "/node_modules/@xterm/xterm/css/xterm.css": [path.join(xtermDir, "css", "xterm.css"), "text/css; charset=utf-8"],
  };
}

// Read once: the page is small, and no path a visitor sends reaches the
// file system. Each file is kept compressed too, and named by a tag of its
// bytes, which a browser that has it already sends back to hear only that
// it is unchanged.
function loadPages(webDir, log) {
  const pages = new Map();
  for (const [url, [file, type]] of Object.entries(pageFiles(webDir))) {
    try {
      const body = fs.readFileSync(file);
      const tag = `"${crypto.createHash("sha256").update(body).digest("base64url").slice(0, 22)}"`;
      pages.set(url, { body, gzipped: zlib.gzipSync(body, { level: 9 }), tag, type });
    } catch (e) {
      log(`cannot read ${file}: ${e.code || e.message}`);
    }
  }
  return pages;
}

const kSecurityHeaders = {
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "no-referrer",
  "Content-Security-Policy":
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'",
  "Cache-Control": "no-cache",
};

// Whether an Accept-Encoding takes gzip (not with q=0).
function acceptsGzip(header) {
  return String(header || "").split(",").some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(";").map((p) => p.trim());
    const q = params.find((p) => p.startsWith("q="));
    return coding === "gzip" && !(q && Number(q.slice(2)) === 0);
  });
}

// The page's files from `pages` (loadPages).
const servePage = (pages) => (req, res) => {
  const url = (req.url || "/").split("?")[0];
  if (req.method !== "GET" && req.method !== "HEAD") {
    res.writeHead(405, { Allow: "GET, HEAD", "Content-Type": "text/plain" });
    return res.end("Only GET here.\n");
  }
  const page = pages.get(url);
  if (!page) {
    res.writeHead(404, { "Content-Type": "text/plain", ...kSecurityHeaders });
    return res.end("Not here.\n");
  }
  const headers = { "Content-Type": page.type, ETag: page.tag, Vary: "Accept-Encoding", ...kSecurityHeaders };
  const known = String(req.headers["if-none-match"] || "").split(",").map((t) => t.trim().replace(/^W\//, ""));
  if (known.includes(page.tag) || known.includes("*")) {
    res.writeHead(304, headers);
    return res.end();
  }
  const gzip = acceptsGzip(req.headers["accept-encoding"]);
  const body = gzip ? page.gzipped : page.body;
  if (gzip) headers["Content-Encoding"] = "gzip";
  res.writeHead(200, { ...headers, "Content-Length": body.length });
  res.end(req.method === "HEAD" ? undefined : body);
};

module.exports = { loadPages, acceptsGzip, servePage };
