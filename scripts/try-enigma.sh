#!/usr/bin/env bash
# Plays FlintMARLIN from a real ENiGMA½ board over RLogin, as a linked
# board's caller would: a fresh ENiGMA½ board on loopback with its own gOLD
# mINE door entry pointing at this tree's game server, a telnet caller who
# applies, logs in, opens the doors menu, plays a turn and quits the game,
# and the check that ENiGMA½'s menu is back and the turn is stored as
# NAME@TAG.
#
#   scripts/try-enigma.sh ENIGMA_SOURCE [--keep DIR]
#
# ENIGMA_SOURCE is a checkout of ENiGMA½'s source (github.com/NuSkooler/
# enigma-bbs), or a bare clone of it; it is copied, never changed. Its npm packages come from the
# npm registry. Nothing listens beyond 127.0.0.1. With --keep the board, the
# game server's directory and the logs stay in DIR.
set -euo pipefail

usage() { echo "usage: scripts/try-enigma.sh ENIGMA_SOURCE [--keep DIR]"; }
[ $# -ge 1 ] || { usage >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
shift
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=${2:?}; shift 2 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ -f "$source_dir/main.js" ] && [ -d "$source_dir/core" ]; then
  copy_source() { (cd "$source_dir" && tar --exclude=./node_modules --exclude=./config --exclude=./db --exclude=./logs -cf - .); }
elif git --git-dir="$source_dir" cat-file -e HEAD:main.js 2>/dev/null; then
  copy_source() { git --git-dir="$source_dir" archive HEAD; }  # a bare clone
else
  echo "$source_dir is not ENiGMA½'s source" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
fi
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$keep" ] || rm -rf "$work"
}
trap finish EXIT

telnet_port=$((20000 + RANDOM % 20000))
rlogin_port=$((telnet_port + 1))
web_port=$((telnet_port + 2))

cd "$root"
scripts/install-deps.sh
scripts/install-web-deps.sh
[ -f /usr/include/node/node.h ] || scripts/apt-install-missing.sh libnode-dev
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target flintmarlin flintmarlin-admin flintmarlin-web-session

echo "== ENiGMA½ from $source_dir"
board="$work/enigma"
rm -rf "$board"
mkdir -p "$board"
copy_source | tar -xf - -C "$board"
cd "$board"
# What the registry holds: telnet-socket 0.2.6 is not published there (0.2.4
# is, and wants the `buffers` package from GitHub, for which the registry's
# 0.1.1 stands in, made to index Buffers as today's Node.js needs), nor
# fatfs-volume-driver 0.0.5 (its file-area tools only); sharp 0.33 comes
# with its own built library. Native modules are built against the
# installed Node.js.
node -e '
  const fs = require("fs");
  const p = JSON.parse(fs.readFileSync("package.json", "utf8"));
  const pin = { "telnet-socket": "0.2.4", "fatfs-volume-driver": "0.0.4" };
  for (const [name, version] of Object.entries(pin)) if (p.dependencies[name]) p.dependencies[name] = version;
  p.overrides = Object.assign({}, p.overrides, { buffers: "0.1.1", sharp: "0.33.5" });
  fs.writeFileSync("package.json", JSON.stringify(p, null, 4));'
rm -f package-lock.json
npm install --omit=dev --ignore-scripts --engine-strict=false --no-audit --no-fund --loglevel=error
sed -i 's/return this\.buffers\[pos\.buf\]\.get(pos\.offset);/return this.buffers[pos.buf][pos.offset];/;
        s/return this\.buffers\[pos\.buf\]\.set(pos\.offset, b);/return (this.buffers[pos.buf][pos.offset] = b);/' \
  node_modules/buffers/index.js
gyp=$(dirname "$(command -v npm)")/../lib/node_modules/npm/node_modules/node-gyp/bin/node-gyp.js
[ -f "$gyp" ] || gyp=/usr/share/nodejs/node-gyp/bin/node-gyp.js
for module in better-sqlite3 node-pty; do
  (cd "node_modules/$module" && node "$gyp" rebuild --release --nodedir=/usr >"$work/build-$module.log" 2>&1) ||
    { tail -20 "$work/build-$module.log"; exit 1; }
done

# The board's configuration as `oputil.js config new` makes it, its answers
# given on a terminal (the defaults, the board named "Marlin Trial").
python3 "$root/scripts/enigma/answer_on_pty.py" 'y\r' '\r' 'Marlin Trial\r' '\r' '\r' '\r' '\r' '\r' -- node oputil.js config new >/dev/null
[ -f config/config.hjson ] || { echo "oputil.js config new made no configuration" >&2; exit 1; }
menus=config/menus
node - "$telnet_port" "$rlogin_port" <<'EOF'
const fs = require("fs");
const [telnetPort, rloginPort] = process.argv.slice(2);
const edit = (file, from, to) => {
  const text = fs.readFileSync(file, "utf8");
  if (!from.test(text)) throw new Error(`${file}: ${from} not found`);
  fs.writeFileSync(file, text.replace(from, to));
};
const [doors] = fs.readdirSync("config/menus").filter((f) => f.endsWith("-doors.hjson"));
const [login] = fs.readdirSync("config/menus").filter((f) => f.endsWith("-login.hjson"));
// Telnet on loopback only, at a port of the trial's own; ssh and the rest
// stay off as config new leaves them.
edit("config/config.hjson", /(telnet: \{[^}]*?port:\s*)\d+/, `$1${telnetPort}`);
edit("config/config.hjson", /(telnet: \{)/, `$1\n            address: 127.0.0.1`);
// The doors menu's FM runs the game server through ENiGMA½'s gOLD mINE
// module, the board tag ENIG.
edit(`config/menus/${doors}`, /(submit: \[\n)/, `$1                {\n                    value: { command: "FM" }\n                    action: @menu:doorFlintMarlinServer\n                }\n`);
edit(`config/menus/${doors}`, /(\n\s*doorAbracadabraExample: \{)/, `
        doorFlintMarlinServer: {
            desc: Playing FlintMARLIN
            module: goldmine
            config: {
                host: 127.0.0.1
                rloginPort: ${rloginPort}
                bbsTag: "[ENIG]"
                directDoorCode: flintmarlin
            }
        }
$1`);
// From the welcome straight to the main menu (last callers, oneliners and
// the new-scan are the board's, not the trial's).
edit(`config/menus/${login}`, /(fullLoginSequenceLoginArt: \{[\s\S]*?next: )fullLoginSequenceLastCallers/, "$1mainMenu");
EOF
npm install --prefix "$work/caller" --no-audit --no-fund --loglevel=error @xterm/headless iconv-lite >/dev/null
cp "$root/scripts/enigma/telnet_caller.mjs" "$root/scripts/enigma/enigma_caller.mjs" "$work/caller/"

echo "== the game server, board ENIG linked from 127.0.0.1"
server="$work/game-server"
rm -rf "$server"
mkdir -p "$server/data"
"$root/build/flintmarlin-admin" -C "$server" boards add ENIG --address 127.0.0.1
node "$root/web/flintmarlin-web.js" --port="$web_port" --address=127.0.0.1 --dir="$server" \
  --session="$root/build/flintmarlin-web-session" --rlogin-port="$rlogin_port" --rlogin-address=127.0.0.1 \
  >"$work/game-server.log" 2>&1 &
pids+=($!)

echo "== ENiGMA½ on telnet 127.0.0.1:$telnet_port"
node main.js >"$work/enigma.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$telnet_port") 2>/dev/null && break
  sleep 0.2
done

cd "$work/caller"
echo "== Carol applies, plays a turn and comes back"
node enigma_caller.mjs "$telnet_port" Carol 'Qz7mPartridge!' FM apply >"$work/carol-1.txt" 2>&1 || { cat "$work/carol-1.txt"; exit 1; }
grep '^--' "$work/carol-1.txt"
echo "== Carol logs in again and plays another"
node enigma_caller.mjs "$telnet_port" Carol 'Qz7mPartridge!' FM >"$work/carol-2.txt" 2>&1 || { cat "$work/carol-2.txt"; exit 1; }
grep '^--' "$work/carol-2.txt"

players=$("$root/build/flintmarlin-admin" -C "$server" players --json)
echo "$players"
node -e '
  const p = JSON.parse(process.argv[1]);
  const carol = p.find((x) => x.name === "Carol@ENIG");
  if (!carol || carol.rolls_today !== 2) { console.error("Carol@ENIG should have played 2 rolls:", JSON.stringify(p)); process.exit(1); }
  console.log("Carol@ENIG played 2 rolls from ENiGMA½: the trial passed");' "$players"
cat "$work/game-server.log"
