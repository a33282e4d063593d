// One caller of an ENiGMA½ board: applies (first run) or logs in, opens the
// doors menu, starts FlintMARLIN through the board's RLogin door entry, plays
// one turn, quits the door and checks that the board's menu is back.
import { connect } from './telnet_caller.mjs';

const [port, name, password, doorCommand, apply] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const c = connect(+port);
const type = async (keys) => { for (const k of keys) { c.send(k); await sleep(40); } };
const step = (what) => console.log(`-- ${what}`);

await sleep(5000);  // the connect art and the login matrix
if (apply === 'apply') {
  step('applying');
  c.send('\x1b[B'); await sleep(500); c.send('\r');
  await c.waitFor('smash your keyboard'); c.send(' ');
  await c.waitFor('NEW USER APPLICATION');
  for (const f of [name, `${name} Trial`, '19900101', 'F', 'Leeds', '', `${name.toLowerCase()}@example.org`, '', password, password]) {
    await type(f + '\t');
  }
  await sleep(500); c.send('\r');
} else {
  step('logging in');
  c.send('\r'); await sleep(1500);
  await type(name + '\r'); await sleep(500); await type(password + '\r');
}
// The board's own screens on the way in (the welcome, an achievement) each
// wait for a key.
for (let screens = 0; ; ++screens) {
  const shown = await c.waitFor(/MAIN MENU|smash your keyboard/, 20000);
  if (shown.includes('MAIN MENU')) break;
  if (screens === 8) throw new Error(`no main menu after ${screens} screens:\n${shown}`);
  c.send(' ');
  await sleep(1500);
}
step('main menu; to the doors');
await type('d\r');
await c.waitFor('Doors Menu');
step(`doors menu; ${doorCommand}`);
await type(doorCommand + '\r');
const title = await c.waitFor(/PAUSE|Please enter your name|cannot|refused/i, 30000);
if (!/PAUSE/.test(title)) { console.log(title); throw new Error('the game did not start'); }
step('the title');
c.send(' ');
await c.waitFor('Play Marlin'); c.send('P');
await c.waitFor("Today's High"); c.send(' ');
await c.waitFor('Your choice : ');
step('betting 10 on A');
c.send('A');
await c.waitFor('Enter bet, ');
await type('10\r');
await sleep(1500);
const afterRoll = await c.waitFor('Your choice : ', 30000);
console.log(afterRoll);
c.send('Q');
await c.waitFor('Quit to BBS'); c.send('Q');
step('quit to the BBS');
const back = await c.waitFor('Doors Menu', 30000);
console.log(back);
step('back at the doors menu: the trial passed');
c.sock.destroy();
process.exit(0);
