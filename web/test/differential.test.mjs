// The WebAssembly build against the native library: real and random whole games played through
// kelm.mjs, every call into the module recorded and replayed against the native build of the same
// bridge, and every answer compared byte for byte: step results, relayed steps, status packages,
// the game records of the server, both clients and a late joiner, legal targets, verdicts,
// notation, records read and settlements.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { answerLine, callLine, generator, loadModule, NativePeer } from './support.mjs';

const { api, kelm } = await loadModule();
const { GSR, MOVE, REQUEST, DECLINE_MODE, moveStep, settingStep, requestStep, layoutFile } = api;
const peer = new NativePeer();
const totals = { games: 0, steps: 0, moves: 0, relayed: 0, statuses: 0, calls: 0 };

let calls = [];
let answers = [];
function record(name, args, result) {
    calls.push(callLine(name, args));
    answers.push(answerLine(result));
}

// Replays the calls recorded since the last comparison against the native library; fails at the
// first answer that differs.
async function compareWithNative(what) {
    const sent = calls;
    const expected = answers;
    calls = [];
    answers = [];
    const native = await peer.ask(sent);
    for (let k = 0; k < sent.length; ++k) {
        if (native[k] !== expected[k]) {
            let at = 0;
            while (native[k][at] === expected[k][at]) ++at;
            const from = Math.max(0, at - 40);
            assert.fail(`${what}: call ${k + 1}, ${sent[k].slice(0, 120)}: the answers differ from character ${at}\n` +
                `  wasm   ...${expected[k].slice(from, at + 80)}\n  native ...${native[k].slice(from, at + 80)}`);
        }
    }
    totals.calls += sent.length;
    for (const line of sent) {
        if (line.startsWith('last_step ')) ++totals.relayed;
        else if (line.startsWith('status ')) ++totals.statuses;
    }
}

// Clock values at which both builds' colour draws agree: [red is user 0, red is user 1]. The draw
// uses the C library's rand, which differs between the two, so the tables start only at these.
async function agreeingClocks() {
    const found = [null, null];
    kelm.trace = record;
    for (let t = 1; t < 500 && (found[0] === null || found[1] === null); ++t) {
        kelm.setClock(t);
        const s = kelm.createServer();
        s.seat();
        s.begin(0);
        const wasmBlack = s.view().blackUser;
        s.free();
        const sent = calls;
        calls = [];
        answers = [];
        const native = await peer.ask(sent);
        const nativeBlack = parseInt(native[sent.indexOf(sent.find((l) => l.startsWith('view ')))].slice(12, 14), 16);
        if (wasmBlack === nativeBlack && found[1 - wasmBlack] === null) found[1 - wasmBlack] = t;
    }
    kelm.trace = null;
    assert.ok(found[0] !== null && found[1] !== null, 'no clock value where both builds draw alike');
    return found;
}

const USERS = [
    { name: 'player0', stakeBasis: 5200 },
    { name: 'player1', stakeBasis: 31000 },
];

// A server and two clients as a host runs them; a late joiner when asked. Every relayed step goes
// to every client, whose result and record must be the server's.
class Table {
    constructor(clock) {
        this.clock = clock;
        kelm.setClock(clock);
        this.server = kelm.createServer();
        this.clients = [kelm.createClient(), kelm.createClient()];
        this.spectator = null;
        this.server.seat(USERS);
        for (const c of this.clients) c.seat(USERS);
    }

    followers() {
        return this.spectator ? [...this.clients, this.spectator] : this.clients;
    }

    tick(seconds) {
        this.clock += seconds;
        kelm.setClock(this.clock);
    }

    send(user, bytes) {
        const result = this.server.step(user, bytes);
        ++totals.steps;
        if (bytes[0] === 2 && result !== GSR.INVALID) ++totals.moves;
        if (result === GSR.INVALID) {
            this.server.verdict(user, bytes);
            return result;
        }
        const relayed = this.server.lastStep();
        const start = relayed[0] === 1;
        for (const c of this.followers()) {
            const from = start ? c.view().turn : user;
            assert.equal(c.step(from, relayed), result, 'a client does not reach the server result');
        }
        const server = this.server.view();
        for (const c of this.followers()) {
            const v = c.view();
            assert.deepEqual([v.turn, v.board, v.moves, v.jiang, v.winner], [server.turn, server.board, server.moves, server.jiang, server.winner]);
        }
        this.server.status(0, 1);
        return result;
    }

    join() {
        this.spectator?.free();
        this.spectator = kelm.createClient();
        this.spectator.seat(USERS);
        assert.ok(this.spectator.restore(this.server.status(1, 0)), 'the late joiner refuses the status package');
        this.spectator.view();
    }

    // Settings: the user on move proposes, the other repeats. The clients learn the colours and
    // the turn from a status package, then follow every step.
    begin(mode, total = 1200, perStep = 30) {
        this.server.begin(mode);
        const status = this.server.status(0, 1);
        for (const c of this.clients) {
            c.begin(mode);
            assert.ok(c.restore(status), 'a client refuses the status package of a new game');
        }
        for (let round = 0; round < 2; ++round) {
            const user = this.server.view().turn;
            this.send(user, settingStep(mode, total, perStep));
        }
        return this.server.view().started;
    }

    finish() {
        this.server.settle();
        this.server.terms();
        this.server.end();
        for (const c of this.followers()) c.end();
        this.spectator?.free();
        this.spectator = null;
    }

    free() {
        this.spectator?.free();
        for (const o of [this.server, ...this.clients]) o.free();
    }
}

before(async () => {
    const clocks = await agreeingClocks();
    globalThis.clocks = clocks;
    kelm.trace = record;
});

after(async () => {
    kelm.trace = null;
    assert.equal(await peer.close(), 0);
    console.log(`differential: ${totals.games} games, ${totals.steps} steps sent to a server (${totals.moves} moves played), ` +
        `${totals.relayed} relayed steps, ` +
        `${totals.statuses} status packages, ${totals.calls} calls compared, 0 differences`);
});

test('the real games give the same bytes in both builds', async () => {
    const games = kelm.readRecord(readFileSync(process.env.KELM_REAL_GAMES));
    assert.equal(games.length, 4);
    const table = new Table(globalThis.clocks[0]);
    for (const game of games) {
        assert.equal(game.error, undefined);
        const start = kelm.parseFen(game.fens[0]);
        const standard = game.fens[0] === api.STANDARD_FEN;
        kelm.writeLayout(standard ? null : layoutFile([{ board: start.board, blackFirst: start.blackToMove }]));
        assert.ok(table.begin(standard ? 0 : 1));
        for (const [ply, { move }] of game.moves.entries()) {
            const user = table.server.view().turn;
            table.server.targets(user, move.from);
            assert.notEqual(table.send(user, moveStep(move)), GSR.INVALID, `ply ${ply + 1} refused`);
            if (ply === Math.floor(game.moves.length / 2)) table.join();
        }
        const onMove = table.server.view().turn;
        const black = table.server.view().blackUser;
        if (game.ending === 'draw') {
            table.send(onMove, requestStep(REQUEST.DRAW, onMove));
            assert.equal(table.send(1 - onMove, requestStep(REQUEST.DRAW, 1 - onMove)), GSR.GAMEOVER);
        } else if (game.ending !== 'none') {
            const loser = game.ending === 'red' ? black : 1 - black;
            if (table.send(loser, requestStep(REQUEST.RESIGN, loser)) === GSR.INVALID)
                assert.equal(table.send(loser, requestStep(REQUEST.LOSE, loser)), GSR.GAMEOVER);
        }
        table.finish();
        ++totals.games;
        await compareWithNative(`real game ${game.title.slice(0, 3)}`);
    }
    kelm.writeLayout(null);
    table.free();
    await compareWithNative('the real games\' table');
});

// One random whole game: mostly legal moves drawn from the module's own targets, and now and then a
// refused move, a take-back or a draw offer with its answer, a late joiner, a resignation, a
// declared loss, a user leaving, the clock moving on.
function randomGame(table, pick) {
    const mode = [0, 0, 0, 1, 2, 3][pick(6)];
    const total = pick(10) === 0 ? 60 : 1200; // now and then a refused proposal
    if (!table.begin(mode, total)) {
        const user = table.server.view().turn;
        if (pick(2) === 0) {
            table.send(user, settingStep(DECLINE_MODE));
            table.finish();
            return;
        }
        table.send(user, settingStep(mode));
        table.send(1 - user, settingStep(mode));
        if (!table.server.view().started) {
            table.finish();
            return;
        }
    }
    const limit = 40 + pick(260);
    for (let ply = 0; ply < limit; ++ply) {
        const view = table.server.view();
        if (view.winner !== -1 || !view.started) break;
        const user = view.turn;
        const black = view.blackUser === user;
        table.tick(pick(4));
        const roll = pick(100);
        if (roll < 3 && view.moves.length >= 2) {
            table.send(user, requestStep(REQUEST.REGRET, user));
            table.send(1 - user, requestStep(REQUEST.REGRET, pick(2) ? 1 - user : -1));
            continue;
        }
        if (roll < 5) {
            table.send(user, requestStep(REQUEST.DRAW, user));
            if (table.send(1 - user, requestStep(REQUEST.DRAW, pick(4) ? -1 : 1 - user)) === GSR.GAMEOVER) break;
            continue;
        }
        if (roll < 6) table.join();
        const own = [];
        for (let p = 0; p < 90; ++p) if (view.board[p] && (view.board[p] >= 0x80) === black) own.push(p);
        // A piece with targets, or else a point it cannot reach: the module's refusal is compared too.
        let move = null;
        for (let tries = 0; tries < 4 && !move; ++tries) {
            const from = own[pick(own.length)];
            const targets = table.server.targets(user, from);
            if (targets.length) move = { item: view.board[from], from, to: targets[pick(targets.length)] };
            else move = { item: view.board[from], from, to: pick(90) };
        }
        if (roll >= 97) move = { ...move, to: pick(90) };
        if (table.send(user, moveStep(move)) === GSR.GAMEOVER) break;
    }
    const view = table.server.view();
    if (view.winner === -1 && view.started) {
        const user = view.turn;
        const end = pick(3);
        if (end === 0) {
            if (table.send(user, requestStep(REQUEST.RESIGN, user)) === GSR.INVALID) table.send(user, requestStep(REQUEST.LOSE, user));
        } else if (end === 1) {
            table.send(user, requestStep(REQUEST.LOSE, user));
        } else {
            table.server.settleEscape(user);
        }
    }
    table.finish();
}

test('random whole games give the same bytes in both builds', async () => {
    const pick = generator(20240601);
    for (let t = 0; t < 4; ++t) {
        const table = new Table(globalThis.clocks[t % 2] + 0);
        for (let g = 0; g < 40; ++g) {
            randomGame(table, pick);
            ++totals.games;
            await compareWithNative(`random game ${g + 1} at table ${t + 1}`);
        }
        table.free();
        await compareWithNative(`table ${t + 1}`);
    }
});

// Every record form kelm reads, each encoding through the C library's own iconv in each build.
test('every bundled record reads the same in both builds', async () => {
    const dir = join(process.env.KELM_REAL_GAMES, '../records');
    const files = readdirSync(dir).filter((name) => name !== 'expect.txt');
    assert.ok(files.length >= 10);
    for (const name of files) {
        const games = kelm.readRecord(readFileSync(join(dir, name)));
        assert.ok(games.length > 0 && games.every((g) => !g.error), `${name} reads as kelm reads it`);
    }
    await compareWithNative('the bundled records');
});

test('refused input gets the same answers in both builds', async () => {
    const table = new Table(globalThis.clocks[1]);
    table.begin(0);
    const user = table.server.view().turn;
    for (const bytes of [[], [2], [2, 1, 0, 0, 9, 9], [2, 0x87, 0, 4, 1, 4, 0], [0, 9, 0, 0, 0, 0, 0, 0, 0, 0], [3, 9, 0], [1, 0], [200]]) {
        table.send(user, Uint8Array.from(bytes));
        table.server.verdict(user, Uint8Array.from(bytes));
    }
    table.server.targets(user, 200);
    table.server.targets(user, -1);
    kelm.moveText({ item: 0x42, from: 89, to: 0 }, new Uint8Array(90));
    kelm.parseFen('not a fen');
    kelm.boardSvg(new Uint8Array(90), { item: 1, from: 0, to: 9 });
    kelm.readRecord('[Event "x"]\n1. h2e2 h9g7 2. 炮八平五 1-0').length;
    kelm.call('restore', table.clients[0].handle, Uint8Array.of(1, 2, 3));
    kelm.call('step', 999, 0, Uint8Array.of(4));
    table.finish();
    table.free();
    await compareWithNative('refused input');
    assert.equal(kelm.liveObjects(), 0);
});
