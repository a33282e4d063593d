// The web server's pure rules, on Node's own test runner: its command line,
// how addresses are counted and believed, whose pages may open the socket,
// what a first message gives the checker, when the page goes compressed,
// what a linked board's RLogin handshake names.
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
    ['{"name":"Ann","password":"secret pw","newPlayer":true}', { name: "Ann", password: "secret pw", newPlayer: true }],
    ['{"name":"Ann","password":"secret pw","newPlayer":"yes"}', { name: "Ann", password: "secret pw" }],
    ['{"name":"Ann","password":"secret pw","newPassword":5}', { name: "Ann", password: "secret pw", newPassword: 5 }],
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

const rlogin = require(path.join(web, "rlogin"));

test("the RLogin handshake: four fields or a clear refusal, within its bound", () => {
  const hand = (text) => rlogin.readHandshake(Buffer.from(text, "latin1"));
  const done = hand("\0ann\0[GOLD]ann\0xtrn=flintmarlin/38400\0keys");
  assert.equal(done.clientUser, "ann");
  assert.equal(done.serverUser, "[GOLD]ann");
  assert.equal(done.terminal, "xtrn=flintmarlin");
  assert.equal(done.speed, "38400");
  assert.equal(done.rest.toString(), "keys", "what follows the handshake is the caller's");
  assert.deepEqual({ ...hand("\0a\0GOLDa\0\0"), rest: null }, { clientUser: "a", serverUser: "GOLDa", terminal: "",
    speed: "", rest: null });
  for (const partial of ["", "\0", "\0ann", "\0ann\0GOLDann\0", "\0ann\0GOLDann\0ansi/9600"])
    assert.deepEqual(hand(partial), { more: true }, JSON.stringify(partial));
  const refused = [
    ["GET / HTTP/1.1\r\n", /not an RLogin/],
    ["\0a\x1b[2J\0b\0\0", /control character/],
    ["\0a\0b\x7f\0\0", /control character/],
    ["\0" + "a".repeat(rlogin.kLongestHandshake + 1), /longer/],
    ["\0a\0" + "b".repeat(rlogin.kLongestHandshake) + "\0\0", /longer/],
  ];
  for (const [text, problem] of refused) assert.match(hand(text).problem, problem, JSON.stringify(text.slice(0, 20)));
});

test("the RLogin door code: this game's, none or a terminal's name starts it; another door's does not", () => {
  for (const terminal of ["", "xtrn=flintmarlin", "XTRN=FlintMARLIN", "ansi", "vt100"])
    assert.ok(rlogin.wantsThisGame(terminal), terminal);
  for (const terminal of ["xtrn=lord", "xtrn=", "xtrn=flintmarlin2", "XTRN=tw2002"])
    assert.ok(!rlogin.wantsThisGame(terminal), terminal);
});

test("the RLogin board and caller: tag in brackets or bare, the name again or a password", () => {
  const tags = ["GOLD", "GO", "PI"];
  const cases = [
    [["Ann", "[GOLD]Ann"], { tag: "GOLD", name: "Ann", password: null }],
    [["Ann", "[gold]Ann"], { tag: "GOLD", name: "Ann", password: null }],
    [["Ann", "GOLDAnn"], { tag: "GOLD", name: "Ann", password: null }],
    [["LDAnn", "GOLDAnn"], { tag: "GO", name: "LDAnn", password: null }],  // the tag whose rest is the name
    [["s3cret-words", "[PI]Bob Smith"], { tag: "PI", name: "Bob Smith", password: "s3cret-words" }],
    [["s3cret-words", "PIBob"], { tag: "PI", name: "Bob", password: "s3cret-words" }],
  ];
  for (const [[clientUser, serverUser], want] of cases)
    assert.deepEqual(rlogin.boardCaller({ clientUser, serverUser }, tags), want, serverUser);
  const refused = [
    [["Ann", "[NOPE]Ann"], /no board/],
    [["Ann", "NOPEAnn"], /no board/],
    [["Ann", "Ann"], /no board/],
    [["", "[GOLD]"], /no caller/],
    [["x", "[GOLD]   "], /no caller/],
    [["Ann", "[GO LD]Ann"], /no board/],
  ];
  for (const [[clientUser, serverUser], problem] of refused)
    assert.match(rlogin.boardCaller({ clientUser, serverUser }, tags).problem, problem, serverUser);
});

test("the RLogin admission: a board's own address, else its secret, else nothing", () => {
  const open = { addresses: ["192.0.2.7", "2001:db8::7"], hasSecret: false };
  const secret = { addresses: [], hasSecret: true };
  const cases = [
    [open, "192.0.2.7", null, "address"],
    [open, "::ffff:192.0.2.7", null, "address"],
    [open, "2001:db8::7", null, "address"],
    [open, "192.0.2.8", null, null],
    [open, "192.0.2.8", "guess", null],   // no secret to guess
    [open, "2001:db8::8", null, null],
    [secret, "198.51.100.1", "words", "secret"],
    [secret, "198.51.100.1", null, null],  // the name again is no secret
    [secret, "198.51.100.1", "", null],
  ];
  for (const [board, peer, password, how] of cases)
    assert.equal(rlogin.admission(board, peer, password), how, `${peer} ${password}`);
});

test("RLogin window changes are taken out of the caller's keys, however the chunks split them", () => {
  const change = Buffer.from([0xff, 0xff, 0x73, 0x73, 0, 24, 0, 80, 0, 0, 0, 0]);
  const stream = Buffer.concat([Buffer.from("ab"), change, Buffer.from("c\xff\xffd", "latin1"), change, change,
    Buffer.from("e")]);
  const keys = Buffer.from("abc\xff\xffde", "latin1");  // a lone FF FF is the caller's
  for (let size = 1; size <= stream.length; size++) {
    const filter = rlogin.windowChangeFilter();
    const out = [];
    for (let at = 0; at < stream.length; at += size) out.push(filter(stream.subarray(at, at + size)));
    assert.deepEqual(Buffer.concat(out), keys, `chunks of ${size}`);
  }
  // The start of one at a chunk's end waits for the rest.
  const filter = rlogin.windowChangeFilter();
  assert.equal(filter(Buffer.from([0x41, 0xff, 0xff, 0x73])).toString(), "A");
  assert.equal(filter(Buffer.from([0x73, 1, 2, 3, 4, 5, 6, 7, 8, 0x42])).toString(), "B");
});

test("the boards file as the RLogin front reads it: tags, addresses and whether there is a secret", () => {
  const text = JSON.stringify({ version: 1, boards: [
    { tag: "GOLD", addresses: ["192.0.2.7"], secret: "", added: 1 },
    { tag: "PI", addresses: [], secret: "$argon2id$...", added: 2 },
  ] });
  assert.deepEqual(rlogin.readBoards(text), { boards: [
    { tag: "GOLD", addresses: ["192.0.2.7"], hasSecret: false },
    { tag: "PI", addresses: [], hasSecret: true },
  ] });
  for (const bad of ["", "{", "[]", '{"version":2,"boards":[]}', '{"version":1}',
    '{"version":1,"boards":[{"tag":"gold","addresses":[],"secret":""}]}',
    '{"version":1,"boards":[{"tag":"GOLD","addresses":[7],"secret":""}]}',
    '{"version":1,"boards":[{"tag":"GOLD","addresses":[]}]}', '{"version":1,"boards":[null]}'])
    assert.ok(rlogin.readBoards(bad).problem, bad);
});

test("the RLogin front's options: off unless a port is named", () => {
  const o = parseArguments(needed);
  assert.equal(o.rloginPort, null);
  assert.equal(o.rloginAddress, "0.0.0.0");
  assert.equal(o.maxPerBoard, 10);
  const on = parseArguments([...needed, "--rlogin-port=2513", "--rlogin-address", "::", "--max-per-board", "3"]);
  assert.deepEqual([on.rloginPort, on.rloginAddress, on.maxPerBoard], [2513, "::", 3]);
  assert.throws(() => parseArguments([...needed, "--rlogin-port=70000"]), /from 0 to 65535/);
  assert.throws(() => parseArguments([...needed, "--max-per-board=0"]), /from 1 to/);
});
