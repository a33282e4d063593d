// The web front in a real browser: the web server serves the page and runs
// the session program, headless Chromium loads the page, a name and a
// password are typed into its form, and xterm.js's own buffer is read until
// the title is drawn and, after a key, the main menu. The terminal is
// checked to fit the window at three sizes, a phone's among them, and
// after each resize; a wrong password is refused on the form.
//
//   node play_in_browser.mjs --session BIN --door BIN --web DIR [--screenshots DIR]
//
// Prints the time from opening the page to the title drawn.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { parseArgs } from "node:util";

const { values: opts } = parseArgs({
  options: {
    session: { type: "string" },
    door: { type: "string" },
    web: { type: "string" },
    browser: { type: "string", default: process.env.CHROMIUM || "/usr/bin/chromium" },
    screenshots: { type: "string" },
    name: { type: "string", default: "Web Tester" },
  },
});
for (const needed of ["session", "door", "web"]) {
  if (!opts[needed]) throw new Error(`--${needed} is needed`);
}

const kTimeoutMs = 60000;
const kSkipped = 77;  // CTest's SKIP_RETURN_CODE

// What the test needs comes from scripts/install-web-deps.sh --browser; on
// CI a missing piece is a failure, elsewhere the test is skipped.
function missing(what) {
  console.error(`${what} is missing (scripts/install-web-deps.sh --browser installs it)`);
  process.exit(process.env.CI ? 1 : kSkipped);
}
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  missing("puppeteer-core");
}
if (!existsSync(opts.browser)) missing(opts.browser);
if (!existsSync(join(opts.web, "node_modules", "@xterm", "xterm", "lib", "xterm.js"))) missing("xterm.js");

// The program that process `pid` runs: its executable, or where that is
// qemu-user's (an arm64 build tested on x86-64) the program the emulator
// runs, which its command line names after the emulator.
function programOf(pid) {
  const exe = readlinkSync(`/proc/${pid}/exe`);
  if (!basename(exe).startsWith("qemu-")) return exe;
  return realpathSync(readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0")[1]);
}

// PSS and RSS in kB of the processes whose executable is `program` and
// whose working directory or command line names `dir`.
// The processes of `program` for `dir`: the visitors' (checker false) or the
// login checker (true).
function memoryOf(program, dir, checker = false) {
  const wanted = realpathSync(program);
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (programOf(pid) !== wanted) continue;
      const cwd = readlinkSync(`/proc/${pid}/cwd`);
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "latin1");
      if (cwd !== dir && !cmdline.includes(dir)) continue;
      if (cmdline.includes("--check-logins") !== checker) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "latin1");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)[1]);
      found.push({ pid, pss: field("Pss"), rss: field("Rss") });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

let lastScreen = "";
async function until(what, test, timeoutMs = kTimeoutMs) {
  const start = Date.now();
  for (;;) {
    const result = await test();
    if (result) return result;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}; the screen:\n${lastScreen}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function serving(port) {
  try {
    const answer = await fetch(`http://127.0.0.1:${port}/`);
    return answer.ok;
  } catch {
    return false;
  }
}

// xterm.js's buffer as lines of text.
async function screenText(page) {
  lastScreen = await page.evaluate(() => {
    const buffer = window.fmTerm.buffer.active;
    const lines = [];
    for (let y = 0; y < window.fmTerm.rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      lines.push(line ? line.translateToString(true) : "");
    }
    return `[${window.fmState}]\n` + lines.join("\n");
  });
  return lastScreen;
}

function rssOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "latin1");
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]);
}

const kPassword = "dice and marlins";

// The terminal drawn inside the window, its 80 columns all seen.
async function checkFits(page, what) {
  await until(`the terminal refitted (${what})`, () => page.evaluate(() => (window.fmFitted || 0) > 0));
  await new Promise((r) => setTimeout(r, 300));
  const m = await page.evaluate(() => {
    const box = document.querySelector("#screen .xterm-screen").getBoundingClientRect();
    return { left: box.left, right: box.right, top: box.top, width: box.width, height: box.height,
             innerWidth: window.innerWidth, innerHeight: window.innerHeight, font: window.fmTerm.options.fontSize,
             cols: window.fmTerm.cols, rows: window.fmTerm.rows };
  });
  if (m.cols !== 80 || m.rows !== 25) throw new Error(`${what}: the terminal is ${m.cols} by ${m.rows}`);
  if (m.left < 0 || m.right > m.innerWidth) throw new Error(`${what}: the columns go past the window: ${JSON.stringify(m)}`);
  // A wide window is filled: the terminal takes most of the width or the height.
  if (m.width < 0.8 * (m.innerWidth - 40) && m.height < 0.7 * m.innerHeight)
    throw new Error(`${what}: the terminal stays small in a large window: ${JSON.stringify(m)}`);
  console.log(`${what}: window ${m.innerWidth}x${m.innerHeight}, terminal ${m.width.toFixed(0)}x${m.height.toFixed(0)} px, ` +
              `font ${m.font} px`);
  return m;
}

async function shoot(page, name) {
  if (!opts.screenshots) return;
  const file = join(opts.screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

async function logIn(page, name, password, { newName = false } = {}) {
  await page.waitForSelector("#name", { visible: true });
  await page.$eval("#name", (e) => { e.value = ""; });
  await page.type("#name", name);
  await page.type("#password", password);
  await page.click("#login button");
  if (newName) await confirmNewName(page, name, password);
}

// A name nobody has: the page asks for the password again before the name
// is claimed, and nothing is claimed until then.
async function confirmNewName(page, name, password) {
  await until(`the page to ask to confirm ${name}`, () =>
    page.$eval("#repeat", (e) => e.offsetParent !== null), 20000);
  const asked = await page.$eval("#problem", (e) => e.textContent);
  if (!asked.includes(`No player is called ${name} yet`)) throw new Error(`the page asks: ${asked}`);
  if ((await page.$eval("#name", (e) => e.value)) !== name) throw new Error("the name is not kept for the confirmation");
  await page.type("#password", password);
  await page.type("#repeat", password);
  await page.click("#login button");
}

const dir = realpathSync(mkdtempSync(join(tmpdir(), "fm-browser-")));
// The port is the one the system gives the server as it listens (one found
// free beforehand could be taken by another test meanwhile), read from its
// first line.
const server = spawn(
  process.execPath,
  [join(opts.web, "flintmarlin-web.js"), "--port=0", "--address=127.0.0.1", `--dir=${dir}`, "--nodes=2",
   `--session=${opts.session}`, `--door=${opts.door}`],
  { stdio: ["ignore", "pipe", "inherit"] },
);
let serverLog = "";
server.stdout.on("data", (chunk) => {
  serverLog += chunk.toString();
  if (process.env.FM_WEB_LOG) process.stderr.write(chunk);
});
let port = 0;
let browser;
let failed = false;
try {
  await until("the web server", () => {
    const m = /serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(serverLog);
    if (m) port = Number(m[1]);
    return port > 0;
  }, 15000);
  await until("the page", () => serving(port), 15000);
  browser = await puppeteer.launch({
    executablePath: opts.browser,
    headless: true,
    // Scrollbars shown as a desktop browser shows them, so that one over the
    // terminal would be seen.
    ignoreDefaultArgs: ["--hide-scrollbars"],
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    defaultViewport: { width: 1280, height: 760 },
  });
  const page = await browser.newPage();
  page.on("console", (message) => console.error(`page: ${message.text()}`));
  page.on("pageerror", (error) => { console.error(`page error: ${error.message}`); failed = true; });

  const opened = performance.now();
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load" });
  const intro = await page.$eval("#welcome", (e) => e.textContent);
  for (const told of ["dice", "jackpot", "rolls", "30 minutes", "password"]) {
    if (!intro.includes(told)) throw new Error(`the introduction does not tell of ${told}`);
  }
  await shoot(page, "login");
  const played = performance.now();
  await logIn(page, opts.name, kPassword, { newName: true });
  await until("the title", async () => (await screenText(page)).includes("PAUSE"));
  const drawn = performance.now();
  console.log(`page opened to title drawn: ${(drawn - opened).toFixed(0)} ms ` +
              `(of which from the Play button: ${(drawn - played).toFixed(0)} ms)`);
  const sessions = memoryOf(opts.session, dir);
  const doors = memoryOf(opts.door, dir);
  if (sessions.length !== 1 || doors.length !== 1) throw new Error("not one session and one door for the visitor");
  const checkers = memoryOf(opts.session, dir, true);
  if (checkers.length !== 1) throw new Error(`${checkers.length} login checkers, not one`);
  console.log(`memory per visitor: session PSS ${sessions[0].pss} kB (RSS ${sessions[0].rss} kB), ` +
              `door PSS ${doors[0].pss} kB (RSS ${doors[0].rss} kB), ` +
              `together PSS ${sessions[0].pss + doors[0].pss} kB; ` +
              `the login checker for all visitors: PSS ${checkers[0].pss} kB; ` +
              `the web server for all visitors: RSS ${rssOf(server.pid)} kB`);
  const title = await screenText(page);
  if (!title.includes("v1.0")) throw new Error(`the title lacks its version:\n${title}`);
  // Nothing scrolls (no scrollback), so no scrollbar may cover the last column.
  const scrollbar = await page.$eval(".xterm-viewport", (e) => e.offsetWidth - e.clientWidth);
  if (scrollbar !== 0) throw new Error(`a scrollbar ${scrollbar} px wide covers the terminal's right edge`);
  // Three windows, a phone's last, each after a resize in the call.
  const desk = await checkFits(page, "1280x760");
  await shoot(page, "title-1280x760");
  await page.setViewport({ width: 1920, height: 1080 });
  const large = await checkFits(page, "resized to 1920x1080");
  if (large.font <= desk.font) throw new Error(`the font did not grow with the window: ${desk.font} -> ${large.font}`);
  await shoot(page, "title-1920x1080");
  await page.setViewport({ width: 400, height: 700 });
  await checkFits(page, "resized to a narrow 400x700");
  await shoot(page, "title-400x700");
  await page.setViewport({ width: 1280, height: 760 });
  await checkFits(page, "back to 1280x760");

  // Any key goes on; a first caller may meet a notice before the menu.
  await page.keyboard.press("Enter");
  await until("the main menu", async () => {
    const text = await screenText(page);
    if (text.includes("Play Marlin")) return true;
    if (text.includes("PAUSE") && !text.includes("v1.0")) await page.keyboard.press("Enter");
    return false;
  });
  const menu = await screenText(page);
  if (!menu.includes("Quit Marlin")) throw new Error(`no main menu:\n${menu}`);
  if (menu.includes("Sysop")) throw new Error(`a web visitor got the sysop's item:\n${menu}`);
  console.log("main menu reached after a key");

  // A second visitor in another tab closes it mid-call: the door ends as
  // at a hang-up, and the first visitor's door plays on.
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${port}/?name=${encodeURIComponent("Tab Closer")}`, { waitUntil: "load" });
  if ((await tab.$eval("#name", (e) => e.value)) !== "Tab Closer") throw new Error("the link's name is not filled in");
  await tab.type("#password", kPassword);
  await tab.click("#login button");
  await confirmNewName(tab, "Tab Closer", kPassword);
  await until("the second tab's title", async () => (await screenText(tab)).includes("PAUSE"));
  if (memoryOf(opts.door, dir).length !== 2) throw new Error("the second tab has no door of its own");
  const closed = performance.now();
  await tab.close();
  await until("the closed tab's door to end", () => memoryOf(opts.door, dir).length === 1, 10000);
  console.log(`closed tab's door ended after ${(performance.now() - closed).toFixed(0)} ms`);

  // Quit from the main menu and from the closing menu: the call ends and
  // the page says so.
  let lastQuit = 0;
  await until("the end of the call", async () => {
    if (await page.evaluate(() => window.fmState === "ended")) return true;
    if (Date.now() - lastQuit > 1500) {
      await page.keyboard.press("q");
      lastQuit = Date.now();
    }
    return false;
  });
  const ended = await page.$eval("#status-text", (e) => e.textContent);
  if (!ended.includes("ended")) throw new Error(`the page does not show the end: ${ended}`);
  const closing = await screenText(page);
  if (closing.includes("Writing Bulletins") || closing.includes("Please Hold"))
    throw new Error(`the end of the call still shows a closing box:\n${closing}`);
  if (!(await page.$eval("#again", (e) => e.offsetParent !== null))) throw new Error("no Play again button");
  await shoot(page, "call-ended");
  const players = readFileSync(join(dir, "data", "FltMRLIN.Dat"));
  if (!players.includes(Buffer.from(opts.name))) throw new Error("the player is not in the web front's data");
  console.log("the call ended and the page offers another");

  // Play again with a wrong password: the form says so, and no door starts.
  await page.click("#again");
  await logIn(page, opts.name, "not the password");
  await until("the refusal on the form", () =>
    page.$eval("#problem", (e) => e.offsetParent !== null && e.textContent.includes("do not match")), 20000);
  if (memoryOf(opts.door, dir).length !== 0) throw new Error("a door runs after a wrong password");
  await shoot(page, "wrong-password");
  // The name is kept, not the password.
  if ((await page.$eval("#password", (e) => e.value)) !== "") throw new Error("the password stays in the form");
  // And with the right one the game starts again.
  await logIn(page, opts.name, kPassword);
  await until("the title again", async () => (await screenText(page)).includes("PAUSE"));
  console.log("a wrong password was refused on the form; the right one plays again");
  await page.close();

  // A new password, set on the form with the old one; from then on only it
  // plays.
  const changer = await browser.newPage();
  await changer.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load" });
  await changer.type("#name", "Tab Closer");
  await changer.type("#password", kPassword);
  await changer.click("#change");
  await changer.type("#new-password", "marlins and dice");
  await changer.type("#new-again", "marlins and dice");
  await changer.click("#login button");
  await until("the title after the change", async () => (await screenText(changer)).includes("PAUSE"));
  await changer.close();
  await until("the changer's door to end", () => memoryOf(opts.door, dir).length === 0, 10000);
  const after = await browser.newPage();
  await after.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load" });
  await logIn(after, "Tab Closer", kPassword);
  await until("the old password's refusal", () =>
    after.$eval("#problem", (e) => e.offsetParent !== null && e.textContent.includes("do not match")), 20000);
  await logIn(after, "Tab Closer", "marlins and dice");
  await until("the title with the new password", async () => (await screenText(after)).includes("PAUSE"));
  await after.close();
  console.log("a password changed on the form: the old one is refused, the new one plays");

  // A phone: 80 by 25 scaled to its width, from the first screen on.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load" });
  await shoot(phone, "phone-login");
  await logIn(phone, "Phone Player", kPassword, { newName: true });
  await until("the title on the phone", async () => (await screenText(phone)).includes("PAUSE"));
  const onPhone = await checkFits(phone, "a phone, 390x844");
  if (onPhone.width < 0.9 * (onPhone.innerWidth - 40)) throw new Error("the phone's terminal is not scaled to its width");
  await shoot(phone, "title-phone-390x844");
  // The game's keys as buttons under the screen, with a word on typing;
  // their Enter goes on from the title.
  const keys = await phone.$$eval("#keys button", (buttons) =>
    buttons.filter((b) => b.offsetParent !== null).map((b) => b.textContent));
  for (const key of ["A", "J", "P", "S", "Q", "0", "9"]) {
    if (!keys.includes(key)) throw new Error(`no ${key} among the phone's keys: ${keys.join(" ")}`);
  }
  const hint = await phone.$eval("#touch .note", (e) => e.offsetParent !== null && e.textContent);
  if (!hint || !hint.includes("Tap")) throw new Error("the phone is not told how to type");
  const enter = (await phone.$$("#keys button.wide")).at(-1);
  let tapped = 0;
  await until("the main menu from the phone's Enter", async () => {
    const text = await screenText(phone);
    if (text.includes("Play Marlin")) return true;
    if (Date.now() - tapped > 1500) {
      await enter.tap();
      tapped = Date.now();
    }
    return false;
  }, 30000);
  await shoot(phone, "menu-phone-390x844");
  console.log("the phone's keys play the game");
  const accounts = readFileSync(join(dir, "web-accounts.json"), "utf8");
  if (accounts.includes(kPassword)) throw new Error("the password is in the accounts file");
} catch (error) {
  console.error(error.stack || String(error));
  failed = true;
} finally {
  if (browser) await browser.close();
  server.kill("SIGTERM");
  await new Promise((r) => server.once("exit", r));
  if (existsSync(dir)) rmSync(dir, { recursive: true, force: true });
}
console.log(failed ? "0 passed, 1 failed" : "1 passed, 0 failed");
process.exit(failed ? 1 : 0);
