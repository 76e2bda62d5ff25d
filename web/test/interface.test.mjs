// kelm.mjs as an embedder uses it: explicit freeing, nothing leaking over a thousand games, the
// answers a page builds on.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { generator, loadModule } from './support.mjs';

const { api, kelm } = await loadModule();
const { GSR, MOVE, REQUEST, moveStep, settingStep, requestStep, pointOf, pointName } = api;

// A table where red has moved first: a server, both clients following.
function startedTable(mode = 0) {
    kelm.setClock(100);
    const server = kelm.createServer();
    const clients = [kelm.createClient(), kelm.createClient()];
    for (const o of [server, ...clients]) o.seat();
    server.begin(mode);
    const status = server.status(0, true);
    for (const c of clients) {
        c.begin(mode);
        c.restore(status);
    }
    const relay = (user, bytes) => {
        const result = server.step(user, bytes);
        if (result !== GSR.INVALID) for (const c of clients) c.step(user === -1 ? c.view().turn : user, server.lastStep());
        return result;
    };
    for (let k = 0; k < 2; ++k) relay(server.view().turn, settingStep(mode));
    return { server, clients, relay, free: () => [server, ...clients].forEach((o) => o.free()) };
}

test('a freed object refuses every later call, and freeing twice is harmless', () => {
    const before = kelm.liveObjects();
    const server = kelm.createServer();
    assert.equal(kelm.liveObjects(), before + 1);
    server.free();
    server.free();
    assert.equal(server.handle, 0);
    assert.equal(kelm.liveObjects(), before);
    assert.throws(() => server.view(), /freed/);
    assert.throws(() => server.step(0, moveStep({ item: 2, from: 'h2', to: 'e2' })), /freed/);
    // A handle that names nothing, or an object of the other kind, is refused by the module itself.
    const client = kelm.createClient();
    assert.equal(kelm.call('last_step', client.handle), null);
    assert.equal(kelm.call('view', 4242), null);
    assert.equal(kelm.call('free', 4242), -1);
    client[Symbol.dispose]();
    assert.equal(client.handle, 0);
    assert.equal(kelm.liveObjects(), before);
});

test('nothing leaks over a thousand games', () => {
    const pick = generator(7);
    const play = () => {
        const t = startedTable(pick(2));
        for (let ply = 0; ply < 60; ++ply) {
            const v = t.server.view();
            if (v.winner !== -1) break;
            const user = v.turn;
            const black = v.blackUser === user;
            const own = [];
            for (let p = 0; p < 90; ++p) if (v.board[p] && v.board[p] >= 0x80 === black) own.push(p);
            const from = own[pick(own.length)];
            const targets = t.server.targets(user, from);
            if (targets.length === 0) continue;
            const move = { item: v.board[from], from, to: targets[pick(targets.length)] };
            kelm.notation(move);
            kelm.moveText(move, v.board);
            if (t.relay(user, moveStep(move)) === GSR.GAMEOVER) break;
        }
        const late = kelm.createClient();
        late.restore(t.server.status(0, true));
        late.free();
        kelm.boardSvg(t.server.view().board);
        t.server.settle();
        t.free();
    };
    for (let g = 0; g < 20; ++g) play(); // the heap settles at its working size
    const objects = kelm.liveObjects();
    const heap = kelm.heapUsed();
    for (let g = 0; g < 1000; ++g) play();
    console.log(`leaks: 1000 games after 20; live objects ${objects} -> ${kelm.liveObjects()}, heap in use ${heap} -> ${kelm.heapUsed()} bytes`);
    assert.equal(kelm.liveObjects(), objects);
    assert.ok(kelm.heapUsed() <= heap, `the heap grew from ${heap} to ${kelm.heapUsed()} bytes over 1000 games`);
});

test('legal targets are the moves the server accepts', () => {
    const t = startedTable();
    const red = t.server.view().turn;
    // The horse on b0 in the opening: a2 and c2, never d1 (its leg is free, but not a horse move).
    assert.deepEqual(t.server.targets(red, 'b0').map(pointName).sort(), ['a2', 'c2']);
    assert.deepEqual(t.server.targets(1 - red, 'b0'), []); // not that user's piece
    assert.deepEqual(t.server.targets(red, 'e5'), []); // an empty point
    for (const to of t.server.targets(red, 'h2')) assert.equal(t.server.verdict(red, moveStep({ item: 2, from: 'h2', to })), 0);
    assert.equal(t.server.verdict(red, moveStep({ item: 2, from: 'h2', to: 'h8' })), MOVE.ILLEGAL);
    assert.equal(t.relay(red, moveStep({ item: 2, from: 'h2', to: 'h8' })), GSR.INVALID);
    t.free();
});

test('notation, FEN and the board are the module\'s and the tool\'s', () => {
    const cannon = { item: 2, from: 'h2', to: 'e2' };
    assert.equal(kelm.notation(cannon), '红：炮二平五');
    const opening = kelm.parseFen(api.STANDARD_FEN);
    assert.equal(kelm.moveText(cannon, opening.board), '炮二平五');
    assert.equal(kelm.moveText(cannon, opening.board, 'wxf'), 'C2.5');
    assert.equal(kelm.fen(opening.board, false), api.STANDARD_FEN);
    assert.equal(kelm.parseFen('9/9/9'), null);
    const svg = kelm.boardSvg(opening.board, cannon);
    assert.match(svg, /^<\?xml[^]*<svg[^]*楚 河[^]*<\/svg>\n$/);
    assert.equal((svg.match(/<circle/g) ?? []).length, 32);
    // Like pieces on one file are named front and rear, as kelm writes them.
    const doubled = kelm.parseFen('4k4/9/9/9/9/9/4R4/9/4R4/4K4 w');
    assert.equal(kelm.moveText({ item: 4, from: 'e3', to: 'e8' }, doubled.board), '前俥进五');
});

test('a record in each notation kelm reads comes back as the same moves', () => {
    const forms = [
        '1. h2e2 h9g7 2. h0g2 i9h9',
        '1. C2.5 H8+7 2. H2+3 R9.8',
        '1. 炮二平五 马８进７ 2. 马二进三 车９平８',
        '[Event "x"]\n[Format "Chinese"]\n1. 炮二平五 馬8進7 {a comment} 2. 傌二進三 車9平8 1-0',
    ];
    const iccs = forms.map((text) => kelm.readRecord(text)[0].moves.map((m) => m.iccs).join(' '));
    for (const line of iccs) assert.equal(line, 'h2e2 h9g7 h0g2 i9h9');
    const game = kelm.readRecord(forms[3])[0];
    assert.equal(game.ending, 'red');
    assert.deepEqual(game.moves.map((m) => m.text), ['炮二平五', '馬８进７', '傌二进三', '車９平８']);
    assert.equal(game.fens.length, 5);
    // GBK bytes are read as the tool reads them.
    const gbk = Uint8Array.of(0x31, 0x2e, 0x20, 0xc5, 0xda, 0xb6, 0xfe, 0xc6, 0xbd, 0xce, 0xe5); // 1. 炮二平五
    assert.equal(kelm.readRecord(gbk)[0].moves[0].iccs, 'h2e2');
    assert.match(kelm.readRecord('1. h2e2 h2e2')[0].error, /ply 2/);
    assert.throws(() => kelm.readRecord('{ never closed'), /comment/);
});

test('a take-back asked and accepted, an early resignation refused, a declared loss settled', () => {
    const t = startedTable();
    const red = t.server.view().turn;
    t.relay(red, moveStep({ item: 2, from: 'h2', to: 'e2' }));
    t.relay(1 - red, moveStep({ item: 0x83, from: 'h9', to: 'g7' }));
    assert.equal(t.relay(red, requestStep(REQUEST.REGRET, red)), GSR.CONTINUE);
    assert.equal(t.server.view().request, REQUEST.REGRET);
    assert.equal(t.relay(1 - red, requestStep(REQUEST.REGRET, 1 - red)), GSR.CONTINUE);
    assert.equal(t.server.view().moves.length, 0);
    assert.deepEqual(t.clients[1].view().board, t.server.view().board);
    // Too early to resign from the opening; a declared loss is always taken.
    assert.equal(t.relay(red, requestStep(REQUEST.RESIGN, red)), GSR.INVALID);
    assert.equal(t.relay(red, requestStep(REQUEST.LOSE, red)), GSR.GAMEOVER);
    const [s0, s1] = t.server.settle();
    assert.equal(t.server.view().winner, 1 - red);
    assert.equal(s0.scoreChange + s1.scoreChange, 0);
    assert.equal([s0, s1][1 - red].winCount, 1);
    t.free();
});
