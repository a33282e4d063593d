// The web server's pure rules, on Node's own test runner: its command line,
// how addresses are counted and believed, whose pages may open the socket,
// what a first message gives the checker, when the page goes compressed.
"use strict";

const assert = require("node:assert/strict");
const path = require("node:path");
const { test } = require("node:test");

const web = path.join(__dirname, "..", "..", "web", "server");
const { parseArguments } = require(path.join(web, "options"));
const { addressKey, isLoopback, originAllowed, visitorAddress } = require(path.join(web, "addresses"));
const { loginFields } = require(path.join(web, "checker"));
const { acceptsGzip } = require(path.join(web, "pages"));

const needed = ["--dir", "d", "--session", "s"];

test("the command line: defaults, both spellings, ranges and what is needed", () => {
  const o = parseArguments(needed);
  assert.equal(o.port, 8080);
  assert.equal(o.address, "127.0.0.1");
  assert.equal(o.maxVisitors, 100);
  assert.equal(o.forwardedFor, true);
  assert.equal(o.dir, path.resolve("d"));
  assert.equal(o.checker, path.resolve("s"), "the session program checks logins unless another is named");
  assert.equal(parseArguments([...needed, "--port=9000", "--nodes", "16"]).port, 9000);
  assert.equal(parseArguments([...needed, "--port=9000", "--nodes", "16"]).nodes, 16);
  assert.equal(parseArguments([...needed, "--no-forwarded-for"]).forwardedFor, false);
  assert.deepEqual(parseArguments([...needed, "--origin", "https://bbs.example.org/x?y", "--origin=http://a:81"]).origins,
    ["https://bbs.example.org", "http://a:81"]);
  assert.equal(parseArguments([...needed, "--help"]), null);
  const wrong = [
    [["--session", "s"], /--dir is needed/],
    [["--dir", "d"], /--session is needed/],
    [[...needed, "--port"], /needs a value/],
    [[...needed, "--port=65536"], /from 0 to 65535/],
    [[...needed, "--nodes=0"], /from 1 to 99/],
    [[...needed, "--max-visitors=1e3"], /a number/],
    [[...needed, "--max-per-address=-1"], /a number/],
    [[...needed, "--origin=not a url"], /not a URL/],
    [[...needed, "--frobnicate"], /unknown option/],
  ];
  for (const [argv, problem] of wrong) assert.throws(() => parseArguments(argv), problem, argv.join(" "));
});

test("addresses: IPv4 as it is, IPv4 in IPv6 as IPv4, IPv6 by its /64", () => {
  const cases = [
    ["192.0.2.7", "192.0.2.7"],
    ["::ffff:192.0.2.7", "192.0.2.7"],
    ["2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"],
    ["2001:db8:1:2::9", "2001:db8:1:2::/64"],
    ["2001:0db8:0001:0002:ffff::", "2001:db8:1:2::/64"],
    ["2001:db8::1", "2001:db8:0:0::/64"],
    ["::1", "0:0:0:0::/64"],
    ["unknown", "unknown"],
  ];
  for (const [address, key] of cases) assert.equal(addressKey(address), key, address);
  for (const address of ["127.0.0.1", "127.9.8.7", "::1", "::ffff:127.0.0.1"]) assert.ok(isLoopback(address), address);
  for (const address of ["128.0.0.1", "10.0.0.1", "::2", "2001:db8::1"]) assert.ok(!isLoopback(address), address);
});

const request = (peer, headers) => ({ socket: { remoteAddress: peer }, headers });

test("the visitor's address: X-Forwarded-For's last entry, from a loopback peer only", () => {
  const cases = [
    ["127.0.0.1", { "x-forwarded-for": "203.0.113.1, 198.51.100.2" }, true, "198.51.100.2"],
    ["127.0.0.1", { "x-forwarded-for": "2001:db8:1:2::5" }, true, "2001:db8:1:2::/64"],
    ["127.0.0.1", { "x-forwarded-for": "not an address" }, true, "127.0.0.1"],
    ["127.0.0.1", { "x-forwarded-for": "198.51.100.2" }, false, "127.0.0.1"],
    ["192.0.2.9", { "x-forwarded-for": "198.51.100.2" }, true, "192.0.2.9"],
    ["192.0.2.9", {}, true, "192.0.2.9"],
  ];
  for (const [peer, headers, believed, address] of cases)
    assert.equal(visitorAddress(request(peer, headers), believed), address, `${peer} ${JSON.stringify(headers)}`);
});

test("the socket's Origin: the page's own host, one named, or none at all", () => {
  const named = ["https://games.example.org"];
  const cases = [
    ["192.0.2.9", { host: "bbs.example.org:8080" }, true],
    ["192.0.2.9", { host: "bbs.example.org:8080", origin: "http://bbs.example.org:8080" }, true],
    ["192.0.2.9", { host: "bbs.example.org:8080", origin: "http://bbs.example.org" }, false],
    ["192.0.2.9", { host: "bbs.example.org", origin: "https://evil.example" }, false],
    ["192.0.2.9", { host: "bbs.example.org", origin: "https://games.example.org" }, true],
    ["192.0.2.9", { host: "bbs.example.org", origin: "null" }, false],
    ["127.0.0.1", { host: "127.0.0.1:8080", "x-forwarded-host": "bbs.example.org", origin: "https://bbs.example.org" }, true],
    ["192.0.2.9", { host: "127.0.0.1:8080", "x-forwarded-host": "bbs.example.org", origin: "https://bbs.example.org" }, false],
  ];
  for (const [peer, headers, allowed] of cases)
    assert.equal(originAllowed(request(peer, headers), named), allowed, `${peer} ${JSON.stringify(headers)}`);
});

test("the first message: its name and password as they came, nothing of anything else", () => {
  const cases = [
    ['{"name":"Ann","password":"secret pw"}', { name: "Ann", password: "secret pw" }],
    ['{"name":7,"password":null}', { name: 7, password: null }],
    ['{"password":"x"}', { name: undefined, password: "x" }],
    ['{"__proto__":{"name":"Ann"}}', { name: undefined, password: undefined }],
    ['["Ann","secret pw"]', {}],
    ["null", {}],
    ["not json", {}],
    ["\xff\xfe", {}],
  ];
  for (const [text, fields] of cases) assert.deepEqual(loginFields(Buffer.from(text, "latin1")), fields, text);
});

test("the page goes compressed to a browser that takes gzip", () => {
  const cases = [
    ["gzip, deflate, br", true],
    ["br;q=1.0, gzip;q=0.8", true],
    ["GZIP", true],
    ["gzip;q=0", false],
    ["gzip; q=0.0", false],
    ["deflate, br", false],
    ["x-gzip", false],
    ["", false],
    [undefined, false],
  ];
  for (const [header, gzip] of cases) assert.equal(acceptsGzip(header), gzip, String(header));
});
