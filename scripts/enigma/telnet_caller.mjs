// A telnet caller on an 80 by 25 terminal (xterm.js without a page) that
// shows what the board sends as CP437: it answers the board's option
// requests (terminal type "ansi", the window size), and the script reads
// the screen as text and types.
import net from 'node:net';
import headless from '@xterm/headless';
import iconv from 'iconv-lite';
const { Terminal } = headless;

export function connect(port, host = '127.0.0.1') {
  const term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
  const sock = net.connect(port, host);
  const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  let state = 0, cmd = 0, sb = [];
  let raw = '';
  sock.on('data', (buf) => {
    const out = [];
    for (const b of buf) {
      if (state === 0) { if (b === IAC) state = 1; else out.push(b); }
      else if (state === 1) {
        if (b === IAC) { out.push(IAC); state = 0; }
        else if (b === SB) { state = 3; sb = []; }
        else if (b >= WILL && b <= DONT) { cmd = b; state = 2; }
        else state = 0;
      } else if (state === 2) {
        const opt = b;
        if (cmd === DO) {
          if (opt === 24 || opt === 31 || opt === 0 || opt === 3) sock.write(Buffer.from([IAC, WILL, opt]));
          else sock.write(Buffer.from([IAC, WONT, opt]));
          if (opt === 31) sock.write(Buffer.from([IAC, SB, 31, 0, 80, 0, 25, IAC, SE]));
        } else if (cmd === WILL) {
          if (opt === 1 || opt === 3 || opt === 0) sock.write(Buffer.from([IAC, DO, opt]));
          else sock.write(Buffer.from([IAC, DONT, opt]));
        }
        state = 0;
      } else if (state === 3) {
        if (b === IAC) state = 4; else sb.push(b);
      } else if (state === 4) {
        if (b === SE) {
          if (sb[0] === 24 && sb[1] === 1) sock.write(Buffer.concat([Buffer.from([IAC, SB, 24, 0]), Buffer.from('ansi'), Buffer.from([IAC, SE])]));
          state = 0;
        } else { sb.push(b); state = 3; }
      }
    }
    if (out.length) { const s = Buffer.from(out).toString('latin1'); raw += s; term.write(iconv.decode(Buffer.from(out), 'cp437')); }
  });
  term.onData((d) => sock.write(Buffer.from(d, 'binary')));
  const screen = () => {
    const lines = [];
    const b = term.buffer.active;
    for (let y = 0; y < term.rows; y++) lines.push(b.getLine(b.viewportY + y).translateToString(true));
    return lines.join('\n');
  };
  const closed = new Promise((r) => sock.on('close', r));
  let isClosed = false; closed.then(() => { isClosed = true; });
  async function waitFor(re, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      await new Promise((r) => setTimeout(r, 100));
      const s = screen();
      if (typeof re === 'string' ? s.includes(re) : re.test(s)) return s;
      if (Date.now() > end || isClosed) throw new Error(`waited for ${re}; screen:\n${s}`);
    }
  }
  const send = (s) => sock.write(Buffer.from(s, 'latin1'));
  return { term, sock, screen, waitFor, send, closed, get closedNow() { return isClosed; }, get raw() { return raw; } };
}
