// The web front in a real browser: websocketd serves the page and runs the
// session program, headless Chromium loads the page, a name is typed into
// its form, and xterm.js's own buffer is read until the title is drawn and,
// after a key, the main menu.
//
//   node play_in_browser.mjs --session BIN --door BIN --web DIR [--screenshot FILE]
//
// Prints the time from opening the page to the title drawn.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";

const { values: opts } = parseArgs({
  options: {
    session: { type: "string" },
    door: { type: "string" },
    web: { type: "string" },
    browser: { type: "string", default: process.env.CHROMIUM || "/usr/bin/chromium" },
    screenshot: { type: "string" },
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

// PSS and RSS in kB of the processes whose executable is `program` and
// whose working directory or command line names `dir`.
function memoryOf(program, dir) {
  const wanted = realpathSync(program);
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== wanted) continue;
      const cwd = readlinkSync(`/proc/${pid}/cwd`);
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "latin1");
      if (cwd !== dir && !cmdline.includes(dir)) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "latin1");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)[1]);
      found.push({ pid, pss: field("Pss"), rss: field("Rss") });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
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

const dir = realpathSync(mkdtempSync(join(tmpdir(), "fm-browser-")));
const port = await freePort();
const websocketd = spawn(
  "websocketd",
  [`--port=${port}`, "--address=127.0.0.1", "--binary", "--closems=3000", `--staticdir=${opts.web}`,
   opts.session, `--dir=${dir}`, "--nodes=2", `--door=${opts.door}`],
  { stdio: ["ignore", process.env.FM_WEBSOCKETD_LOG ? "inherit" : "ignore", "inherit"] },
);
let browser;
let failed = false;
try {
  await until("websocketd", () => serving(port), 15000);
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
  await page.type("#name", opts.name);
  const played = performance.now();
  await page.click("#login button");
  await until("the title", async () => (await screenText(page)).includes("PAUSE"));
  const drawn = performance.now();
  console.log(`page opened to title drawn: ${(drawn - opened).toFixed(0)} ms ` +
              `(of which from the Play button: ${(drawn - played).toFixed(0)} ms)`);
  const sessions = memoryOf(opts.session, dir);
  const doors = memoryOf(opts.door, dir);
  if (sessions.length !== 1 || doors.length !== 1) throw new Error("not one session and one door for the visitor");
  console.log(`memory per visitor: session PSS ${sessions[0].pss} kB (RSS ${sessions[0].rss} kB), ` +
              `door PSS ${doors[0].pss} kB (RSS ${doors[0].rss} kB), ` +
              `together PSS ${sessions[0].pss + doors[0].pss} kB; ` +
              `websocketd for all visitors: RSS ${rssOf(websocketd.pid)} kB`);
  const title = await screenText(page);
  if (!title.includes("v1.0")) throw new Error(`the title lacks its version:\n${title}`);
  // Nothing scrolls (no scrollback), so no scrollbar may cover the last column.
  const scrollbar = await page.$eval(".xterm-viewport", (e) => e.offsetWidth - e.clientWidth);
  if (scrollbar !== 0) throw new Error(`a scrollbar ${scrollbar} px wide covers the terminal's right edge`);
  if (opts.screenshot) {
    await page.screenshot({ path: opts.screenshot });
    console.log(`screenshot: ${opts.screenshot}`);
  }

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
  const players = readFileSync(join(dir, "data", "FltMRLIN.Dat"));
  if (!players.includes(Buffer.from(opts.name))) throw new Error("the player is not in the web front's data");
  console.log("the call ended and the page offers another");
} catch (error) {
  console.error(error.stack || String(error));
  failed = true;
} finally {
  if (browser) await browser.close();
  websocketd.kill("SIGTERM");
  await new Promise((r) => websocketd.once("exit", r));
  if (existsSync(dir)) rmSync(dir, { recursive: true, force: true });
}
console.log(failed ? "0 passed, 1 failed" : "1 passed, 0 failed");
process.exit(failed ? 1 : 0);
