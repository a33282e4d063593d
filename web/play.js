// The door's screen in xterm.js over one WebSocket: the door's bytes go to
// the terminal as they come, the terminal's keys go back as bytes.
"use strict";

// The PC's sixteen text colours, as the door's screens were drawn for.
const pcColours = {
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
};

const login = document.getElementById("login");
const nameField = document.getElementById("name");
const hint = document.getElementById("hint");
const screen = document.getElementById("screen");
const status = document.getElementById("status");
const statusText = document.getElementById("status-text");

// Big enough to read, small enough that 80 by 25 fits the window.
function fontSize() {
  const byWidth = (window.innerWidth - 60) / (80 * 0.6);
  const byHeight = (window.innerHeight - 160) / (25 * 1.2);
  return Math.max(10, Math.min(22, Math.floor(Math.min(byWidth, byHeight))));
}

const term = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  fontSize: fontSize(),
  fontFamily: '"DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", Menlo, monospace',
  theme: pcColours,
  allowProposedApi: false,
});
window.fmTerm = term;  // read by the browser test
window.fmState = "idle";

let socket = null;
const encoder = new TextEncoder();
term.onData((data) => {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
});

function playUrl(name) {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const base = location.pathname.replace(/[^/]*$/, "");
  return `${scheme}//${location.host}${base}play?name=${encodeURIComponent(name)}`;
}

function play(name) {
  login.hidden = true;
  hint.hidden = true;
  status.hidden = true;
  screen.hidden = false;
  if (!term.element) term.open(screen);
  term.reset();
  term.focus();
  window.fmState = "connecting";
  window.fmOpened = performance.now();
  socket = new WebSocket(playUrl(name));
  socket.binaryType = "arraybuffer";
  socket.onopen = () => { window.fmState = "playing"; };
  socket.onmessage = (event) => {
    term.write(typeof event.data === "string" ? event.data : new Uint8Array(event.data));
  };
  socket.onclose = () => {
    socket = null;
    window.fmState = "ended";
    statusText.textContent = "The call has ended.";
    status.hidden = false;
  };
}

login.addEventListener("submit", (event) => {
  event.preventDefault();
  const name = nameField.value.trim();
  if (name) play(name);
});

document.getElementById("again").addEventListener("click", () => {
  status.hidden = true;
  screen.hidden = true;
  login.hidden = false;
  hint.hidden = false;
  nameField.focus();
});

const given = new URLSearchParams(location.search).get("name");
if (given && given.trim()) {
  nameField.value = given.trim();
  play(given.trim());
}
