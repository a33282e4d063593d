// The door's screen in xterm.js over one WebSocket. The first message is
// the login (name and password, never in the socket's URL); after it the
// door's bytes go to the terminal as they come and the terminal's keys go
// back as bytes.
"use strict";

// The PC's sixteen text colours, as the door's screens were drawn for.
const pcColours = {
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
};
const kCols = 80;
const kRows = 25;
const kFont = '"DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", Menlo, monospace';
// The server takes frames of at most 16 KiB: a paste goes in pieces.
const kLargestSend = 4096;
// What the server's closing codes mean for the page: the visitor never got
// to play (a refused login, a full board, too many tabs), and goes back to
// the login with the reason.
const kRefused = [4001, 4002, 4003, 4005];
// No player has the name: the visitor is asked to type the password again
// if they mean a new player (a returning visitor's typo claims nothing).
const kNewName = 4006;
const kShortestPassword = 8;

const welcome = document.getElementById("welcome");
const login = document.getElementById("login");
const nameField = document.getElementById("name");
const passwordField = document.getElementById("password");
const repeatField = document.getElementById("repeat");
const changeBox = document.getElementById("change");
const newPasswordField = document.getElementById("new-password");
const newAgainField = document.getElementById("new-again");
// The name the visitor is asked to confirm as a new player's, if any.
let newName = null;
const problem = document.getElementById("problem");
const screen = document.getElementById("screen");
const status = document.getElementById("status");
const statusText = document.getElementById("status-text");

const term = new Terminal({
  cols: kCols,
  rows: kRows,
  scrollback: 0,
  // A first guess from the window (a cell is about 0.6 by 1.2 of the
  // font); fit() then sets it from what is drawn.
  fontSize: Math.max(3, Math.min(22, Math.floor(Math.min((window.innerWidth - 40) / 48, (window.innerHeight - 120) / 30)))),
  fontFamily: kFont,
  theme: pcColours,
  allowProposedApi: false,
});
window.fmTerm = term;  // read by the browser test
window.fmState = "idle";

// ---- the terminal's size ---------------------------------------------------

// The room the terminal has: the window less the page's margins, the
// heading and the status line.
function room() {
  // The screen's padding and the page's: less on a touch screen, where
  // the terminal has the whole width.
  const margin = window.matchMedia("(pointer: coarse)").matches ? 2 * 2 + 2 * 4 : 2 * 6 + 2 * 10;
  const heading = document.querySelector("h1").offsetHeight + 16;
  const below = 48;
  return { width: window.innerWidth - margin, height: window.innerHeight - margin - heading - below };
}

function screenBox() {
  const element = screen.querySelector(".xterm-screen");
  return element ? element.getBoundingClientRect() : { width: 0, height: 0 };
}

// The largest font at which 80 by 25 fits, found from what xterm.js draws
// at the present size (the cells grow in proportion), then checked.
let fitting = false;
let again = false;
function fit() {
  if (screen.hidden || !term.element) return;
  if (fitting) {
    again = true;
    return;
  }
  fitting = true;
  const { width, height } = room();
  const size = term.options.fontSize;
  const box = screenBox();
  let next = size;
  if (box.width > 0 && box.height > 0) next = size * Math.min(width / box.width, height / box.height);
  // On a narrow phone the width decides: the screen is scaled to it and
  // the page scrolls if the height is short.
  if (window.innerWidth < 600) next = size * (width / Math.max(1, box.width));
  next = Math.max(3, Math.min(40, Math.floor(next * 2) / 2));
  if (next !== size) term.options.fontSize = next;
  requestAnimationFrame(() => {
    // Cells are whole pixels: step down until it truly fits.
    let steps = 0;
    while (steps++ < 10 && term.options.fontSize > 3 && screenBox().width > width) {
      term.options.fontSize -= 0.5;
    }
    fitting = false;
    window.fmFitted = (window.fmFitted || 0) + 1;  // read by the browser test
    if (again) {
      again = false;
      fit();
    }
  });
}
window.addEventListener("resize", fit);
if (window.visualViewport) window.visualViewport.addEventListener("resize", fit);

// ---- the call ----------------------------------------------------------------

let socket = null;
const encoder = new TextEncoder();
function sendKeys(data) {
  if (!socket || socket.readyState !== WebSocket.OPEN || window.fmState !== "playing") return;
  const bytes = encoder.encode(data);
  for (let at = 0; at < bytes.length; at += kLargestSend) socket.send(bytes.subarray(at, at + kLargestSend));
}
term.onData(sendKeys);

// ---- keys on a touch screen ------------------------------------------------

// The game's keys as buttons: the bets (A to J, P, S), the menus' and the
// play board's commands, the digits of a bet, Enter and a correction.
const letter = (key) => [key, key];
const kTouchKeys = [
  ...[..."ABCDEFGHIJ", ..."PSLQRY?"].map(letter), ["\b", "\u232b Back", "wide"],
  ...[..."1234567890"].map(letter), ["\r", "Enter \u21b5", "wide whole"],
];
for (const [bytes, label, kind] of kTouchKeys) {
  const button = document.createElement("button");
  button.type = "button";
  button.tabIndex = -1;
  button.textContent = label;
  if (kind) button.className = kind;
  // Sent as it is touched; the button takes no focus, so no keyboard opens.
  button.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    sendKeys(bytes);
  });
  document.getElementById("keys").appendChild(button);
}

function playUrl() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const base = location.pathname.replace(/[^/]*$/, "");
  return `${scheme}//${location.host}${base}play`;
}

// Every password field of the form emptied: none stays after a try.
function clearPasswords() {
  for (const field of [passwordField, repeatField, newPasswordField, newAgainField]) field.value = "";
}

function showAll(selector, shown) {
  for (const element of document.querySelectorAll(selector)) element.hidden = !shown;
}

// The login form, with `message` (why the visitor is back), asking for the
// password again when `confirmName` is a new name to confirm.
function showLogin(message, confirmName) {
  document.body.classList.remove("playing");
  screen.hidden = true;
  status.hidden = true;
  welcome.hidden = false;
  problem.textContent = message || "";
  newName = confirmName || null;
  showAll(".new-player", newName !== null);
  clearPasswords();
  (nameField.value ? passwordField : nameField).focus();
}

changeBox.addEventListener("change", () => showAll(".change-to", changeBox.checked));

// The door's last screen may hold boxes of its closing steps; the end of
// the call is a screen of its own.
function showEnd(reason) {
  term.reset();
  term.write("\x1b[?25l\x1b[2J\x1b[H\r\n\r\n");
  term.write(`\x1b[1;36m        ${reason}\x1b[0m\r\n\r\n`);
  term.write("\x1b[37m        Thank you for playing FlintMARLIN.\x1b[0m\r\n");
  statusText.textContent = reason;
  status.hidden = false;
  document.getElementById("again").focus();
}

// `wish`: { newPlayer: true } or { newPassword }, sent with the login.
function play(name, password, wish) {
  document.body.classList.add("playing");
  welcome.hidden = true;
  status.hidden = true;
  screen.hidden = false;
  if (!term.element) term.open(screen);
  term.reset();
  fit();
  term.focus();
  window.fmState = "connecting";
  window.fmOpened = performance.now();
  let login = JSON.stringify({ name, password, ...wish });
  let opened = false;
  socket = new WebSocket(playUrl());
  socket.binaryType = "arraybuffer";
  socket.onopen = () => {
    opened = true;
    socket.send(login);
    login = null;
    window.fmState = "playing";
  };
  socket.onmessage = (event) => {
    term.write(typeof event.data === "string" ? event.data : new Uint8Array(event.data));
  };
  socket.onclose = (event) => {
    socket = null;
    login = null;
    window.fmState = "ended";
    window.fmCloseCode = event.code;
    if (event.code === kNewName) {
      showLogin(event.reason, name);
      return;
    }
    if (kRefused.includes(event.code)) {
      showLogin(event.reason);
      return;
    }
    // Refused before it opened (this page's address not allowed, too many
    // connections, the server away): there was no call to end.
    if (!opened) {
      showLogin("The game could not be reached just now; please try again in a few minutes.");
      return;
    }
    showEnd(event.code >= 4000 && event.reason ? event.reason : "The call has ended.");
  };
}

login.addEventListener("submit", (event) => {
  event.preventDefault();
  const name = nameField.value.trim();
  const password = passwordField.value;
  const refuse = (why) => { problem.textContent = why; };
  if (!name || !password) return;
  let wish = {};
  if (newName !== null && name === newName) {
    if (repeatField.value !== password) return refuse("The two passwords differ: type the same one twice.");
    wish = { newPlayer: true };
  } else if (changeBox.checked) {
    const next = newPasswordField.value;
    if ([...next].length < kShortestPassword) return refuse("A new password is 8 to 128 characters.");
    if (newAgainField.value !== next) return refuse("The two new passwords differ: type the same one twice.");
    wish = { newPassword: next };
  }
  clearPasswords();
  changeBox.checked = false;
  showAll(".change-to", false);
  play(name, password, wish);
});

document.getElementById("again").addEventListener("click", () => showLogin(""));

// A link may name the player; the password is always typed.
const given = new URLSearchParams(location.search).get("name");
if (given && given.trim()) nameField.value = given.trim();
showLogin("");
