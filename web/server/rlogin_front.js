// The RLogin front: linked boards (DIR/linked-boards.json, kept by
// `flintmarlin-admin boards`) connect here for each of their callers who
// chose the game, and each call runs the door as a web visitor's does, on
// the same nodes and places. Everything is decided before any process is
// started for a call: the handshake's bound and deadline, the door code,
// the board's tag and address (its secret with the login checker), the
// board's share of the places.
"use strict";

const fs = require("fs");
const net = require("net");
const path = require("path");
const { addressKey } = require("./addresses");
const { log, logRefusal } = require("./log");
const { kCloseGraceMs, kMoreConnectionsPerAddress, kText, kWrongAnswerPauseMs } = require("./limits");
const { admission, boardAddress, boardCaller, kHandshakeMs, kMostWithoutPlace, readBoards, readHandshake,
  wantsThisGame, windowChangeAllowance, windowChangeFilter } = require("./rlogin");
const { startSession } = require("./session");
const { count, joinLine } = require("./visitor");

const kBoardsFile = "linked-boards.json";

// The linked boards as the file says now (no file: none), or { problem }.
function loadBoards(dir, done) {
  fs.readFile(path.join(dir, kBoardsFile), "utf8", (error, text) => {
    if (error) return done(error.code === "ENOENT" ? { boards: [] } : { problem: error.message });
    done(readBoards(text));
  });
}

// The RLogin server of `board` (visitor.js's createBoard, shared with the
// web front): its places, nodes and visitors.
function createRloginFront({ options, board, checkBoard }) {
  const server = net.createServer({ pauseOnConnect: false });
  // The connections that hold a place, and those that hold none (bounded
  // below), and room for those closed and not yet gone.
  server.maxConnections = options.maxVisitors + 2 * kMostWithoutPlace;
  const unadmitted = new Map();  // connections not (yet) let in, by address
  const withoutPlace = new Map();  // connections that hold no place, oldest first -> close it
  const perBoard = new Map();    // calls at play, by tag

  server.on("connection", (socket) => {
    socket.on("error", () => {});
    const peer = socket.remoteAddress || "unknown";
    const address = addressKey(peer);
    // An address's connections count from their first byte, until the call
    // is let in: from then on its board's share of the places bounds it.
    if ((unadmitted.get(address) || 0) >= options.maxPerAddress + kMoreConnectionsPerAddress) {
      logRefusal("an RLogin connection (too many from its address)", address);
      return socket.destroy();
    }
    count(unadmitted, address, 1);
    let admitted = false;
    const letIn = () => { if (!admitted) count(unadmitted, address, -1); admitted = true; };
    socket.once("close", letIn);
    joinLine(withoutPlace, socket, () => {
      logRefusal("an RLogin connection (the longest waiting of too many)", address);
      socket.destroy();
    }, kMostWithoutPlace);
    socket.once("close", () => withoutPlace.delete(socket));
    socket.setNoDelay(true);
    socket.setKeepAlive(true, 60000);

    let gone = false;
    socket.once("close", () => { gone = true; });
    // A refusal is a line on the caller's screen, then the close.
    const refuse = (message, why, detail) => {
      if (why) logRefusal(`an RLogin call (${why})`, address, detail);
      if (gone) return;
      socket.end(`\r\n${message}\r\n`);
      const grace = setTimeout(() => socket.destroy(), kCloseGraceMs).unref();
      socket.once("close", () => clearTimeout(grace));
    };

    let got = Buffer.alloc(0);
    const deadline = setTimeout(() => {
      logRefusal("an RLogin connection (no handshake in time)", address);
      socket.destroy();
    }, kHandshakeMs);
    socket.once("close", () => clearTimeout(deadline));
    const onHandshake = (chunk) => {
      got = Buffer.concat([got, chunk]);
      const hand = readHandshake(got);
      if (hand.more) return;
      clearTimeout(deadline);
      socket.removeListener("data", onHandshake);
      socket.pause();
      if (hand.problem) {
        logRefusal(`an RLogin connection (${hand.problem})`, address);
        return socket.destroy();
      }
      // The client is told the handshake is in; from here on it shows what
      // comes, a refusal too.
      socket.write("\0");
      if (!wantsThisGame(hand.terminal))
        return refuse(kText.otherDoor, "another door's code", JSON.stringify(hand.terminal.slice(0, 40)));
      loadBoards(options.dir, (linked) => {
        if (gone) return;
        if (linked.problem) {
          log(`cannot read ${path.join(options.dir, kBoardsFile)}: ${linked.problem}`);
          return refuse(kText.cannotStart);
        }
        admit(hand, linked.boards);
      });
    };
    socket.on("data", onHandshake);

    const admit = (hand, boards) => {
      const caller = boardCaller(hand, boards.map((b) => b.tag));
      if (caller.problem)
        return refuse(kText.notLinked, caller.problem, JSON.stringify(hand.serverUser.slice(0, 40)));
      const linked = boards.find((b) => b.tag === caller.tag);
      const how = admission(linked, peer, caller.password);
      if (!how) return refuse(kText.notLinked, `board ${caller.tag} from an address it was not added with`);
      if (board.placesTaken >= options.maxVisitors) return refuse(kText.full, "the server is full");
      const boardIsFull = () => (perBoard.get(caller.tag) || 0) >= options.maxPerBoard;
      const refuseBoardFull = () => refuse(kText.boardFull, `board ${caller.tag} has all its places`);
      if (boardIsFull()) return refuseBoardFull();
      // The server's place is the call's from the check of the secret on;
      // the board's share is taken only by calls that play, so that
      // anyone's wrong secrets cannot hold it.
      withoutPlace.delete(socket);
      const call = runCall(socket, address, caller, hand.rest, letIn);
      const play = () => {
        if (!boardIsFull()) return call.play();
        call.givePlaceBack();
        refuseBoardFull();
      };
      if (how === "address") return play();
      const withdraw = checkBoard(caller.tag, caller.password, boardAddress(peer), (answer) => {
        if (gone) return;
        if (answer && answer.result === "play") return play();
        call.givePlaceBack();
        if (!answer) return refuse(kText.cannotStart, "no login checker");
        // A wrong secret waits before it is told, as a wrong password does.
        setTimeout(() => refuse(kText.notLinked, `board ${caller.tag}: a wrong secret`), kWrongAnswerPauseMs);
      });
      socket.once("close", withdraw);
    };
  });

  // One call let in (its board's secret maybe still with the checker):
  // its place on the board, its board's share once it plays, and its
  // session.
  function runCall(socket, address, caller, early, letIn) {
    let holdsPlace = true;
    let holdsShare = false;
    board.placesTaken += 1;
    const givePlaceBack = () => {
      if (holdsShare) count(perBoard, caller.tag, -1);
      if (holdsPlace) board.placesTaken -= 1;
      holdsPlace = holdsShare = false;
    };
    let session = null;
    let idleTimer = null;
    const visitor = { stop: () => socket.end(`\r\nThe board is closing.\r\n`) };
    board.visitors.add(visitor);
    const idle = () => {
      clearTimeout(idleTimer);
      // The door keeps its own idle limit and ends the call itself; this is
      // the backstop for one that does not.
      idleTimer = setTimeout(() => link.end("idle"), (options.idleSeconds + 30) * 1000);
    };
    const link = {
      send: (bytes, written) => { if (!socket.destroyed) socket.write(bytes, written); },
      held: () => socket.writableLength,
      drop: () => socket.destroy(),
      end: (how) => {
        // A refusal of the session's own (all nodes busy) is on the screen.
        const words = { failed: kText.cannotStart, idle: kText.idleKeys }[how];
        socket.end(words ? `\r\n${words}\r\n` : undefined);
        setTimeout(() => socket.destroy(), kCloseGraceMs).unref();
      },
      resume: () => socket.resume(),
    };
    const allowance = windowChangeAllowance();
    const keysOf = windowChangeFilter((changes) => {
      if (allowance(changes, Date.now())) return;
      logRefusal("an RLogin call's window changes (a flood: the call was closed)", address);
      socket.destroy();
    });
    const toDoor = (bytes) => {
      const keys = keysOf(bytes);
      if (keys.length && !session.write(keys)) {
        socket.pause();
        session.onDrain(() => socket.resume());
      }
    };
    socket.once("close", () => {
      clearTimeout(idleTimer);
      givePlaceBack();
      board.visitors.delete(visitor);
      if (session) session.hangUp();
    });
    return {
      givePlaceBack,
      play: () => {
        letIn();
        holdsShare = true;
        count(perBoard, caller.tag, 1);
        session = startSession({ options, address, name: caller.name, board: caller.tag, link });
        // The keys that came with the handshake are the door's.
        toDoor(early);
        idle();
        socket.on("data", (bytes) => { idle(); toDoor(bytes); });
      },
    };
  }

  return server;
}

// Starts the RLogin front when the options name its port.
function serveRlogin({ options, board, checker }) {
  if (options.rloginPort === null) return null;
  const server = createRloginFront({ options, board, checkBoard: checker.checkBoard });
  server.listen(options.rloginPort, options.rloginAddress, () => {
    const { address, port } = server.address();
    log(`serving rlogin ${address.includes(":") ? `[${address}]` : address}:${port} ` +
      `(linked boards in ${path.join(options.dir, kBoardsFile)}, at most ${options.maxPerBoard} callers a board)`);
  });
  server.on("error", (e) => { console.error(`flintmarlin-web: rlogin: ${e.message}`); process.exit(1); });
  return server;
}

module.exports = { createRloginFront, serveRlogin };
