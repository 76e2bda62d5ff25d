// The page in a real browser: scripts/web serves it, Debian's chromium runs it headless through
// puppeteer-core, and everything is done by clicks and keys as a person would. A real game is
// played and after every ply the page's FEN and move list must be what `kelm play` prints for the
// same record; an illegal move, a perpetual check and facing generals are refused with the module's
// verdicts; a take-back is asked and accepted, a draw offered and refused; a resignation and a user
// leaving are settled; a PGN is replayed, and a GBK record opened from a file; a table is watched
// from a status package that the native kelm wrote; and a screenshot of the final position is read
// back, every point's colour held against the board.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';

const run = promisify(execFile);
const puppeteer = createRequire(join(process.env.KELM_NODE_MODULES, 'package.json'))('puppeteer-core');
const root = new URL('../../', import.meta.url).pathname;
const kelmTool = process.env.KELM_TOOL;
const scratch = mkdtempSync(join(tmpdir(), 'kelm-browser-'));
const checks = { plies: 0, fen: 0, moves: 0, points: 0, verdicts: 0, other: 0 };

let server = null;
let browser = null;
let page = null;

// Whatever happens, the server and the browser go.
function stopAll() {
    if (server && server.exitCode === null) {
        try {
            process.kill(-server.pid, 'SIGTERM');
        } catch {}
    }
    server = null;
    browser?.process()?.kill('SIGKILL');
    rmSync(scratch, { recursive: true, force: true });
}
process.on('exit', stopAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));
const deadline = setTimeout(() => {
    console.error('browser test: over its time, stopping');
    process.exit(1);
}, 240_000);
deadline.unref();

async function startServer() {
    server = spawn(join(root, 'scripts/web'), ['--port', '0', '--no-build', '--build-dir', process.env.KELM_WASM_DIR], {
        detached: true,
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    let errors = '';
    server.stderr.on('data', (d) => (errors += d));
    return new Promise((resolve, reject) => {
        let out = '';
        server.stdout.on('data', (d) => {
            out += d;
            const line = out.split('\n');
            if (line.length > 1) resolve(line[0]);
        });
        server.on('exit', (code) => reject(new Error(`scripts/web exited (${code}) before it served: ${errors}`)));
    });
}

// The moves and the final FEN that kelm play prints for a bare list of ICCS moves.
async function kelmPlay(moves) {
    const file = join(scratch, `record-${moves.length}.txt`);
    writeFileSync(file, moves.join(' ') + '\n');
    return kelmPlayFile(file);
}

async function kelmPlayFile(file) {
    const { stdout } = await run(kelmTool, ['play', file]);
    const texts = [];
    for (const line of stdout.split('\n')) {
        const m = line.match(/^\s+\d+\.\s+(.*)$/);
        if (m) texts.push(...m[1].split(/\s+/).filter((t) => t && t !== '…'));
    }
    return { texts, fen: stdout.match(/^ {2}FEN (.*)$/m)[1] };
}

// kelmPlay over many records, a few processes at a time.
async function kelmPlayAll(records) {
    const results = new Array(records.length);
    let next = 0;
    const worker = async () => {
        while (next < records.length) {
            const k = next++;
            results[k] = await kelmPlay(records[k]);
        }
    };
    await Promise.all(Array.from({ length: 6 }, worker));
    return results;
}

// The ICCS moves of real game A, the first of tests/data/real-games.txt.
function gameA() {
    const block = readFileSync(join(root, 'tests/data/real-games.txt'), 'utf8').split(/\n(?=\[B\])/)[0];
    return block.split('\n').filter((l) => /^[a-i]\d/.test(l)).join(' ').split(/\s+/).filter(Boolean);
}

// The settlement as the page shows it, each user's colour and score change, and the stake and bets.
async function settlement() {
    const m = (await text('#settlement')).match(
        /^Settlement \(stake ×(\d+), bets red (\d+) black (\d+)\): user 0 \((red|black)\) ([+-]\d+)(, an escape)?; user 1 \((red|black)\) ([+-]\d+)(, an escape)?$/);
    assert.ok(m, `a settlement: '${await text('#settlement')}'`);
    const [stake, red, black] = [+m[1], +m[2], +m[3]];
    const users = [{ colour: m[4], change: +m[5], escaped: !!m[6] }, { colour: m[7], change: +m[8], escaped: !!m[9] }];
    const of = (colour) => users.find((u) => u.colour === colour);
    assert.ok(stake > 0 && of('red') && of('black'), 'one user of each colour, a stake');
    return { stake, bets: { red, black }, red: of('red'), black: of('black') };
}

const point = (name) => `[data-point="${name}"]`;
const text = (selector) => page.$eval(selector, (e) => e.textContent);
const movesShown = () => page.$$eval('#moves > li', (items) => items.map((li) => li.textContent));

async function clickMove(iccs) {
    await page.click(point(iccs.slice(0, 2)));
    await page.click(point(iccs.slice(2, 4)));
}

// The same two clicks as mouse presses at the points' centres, sent together: a long game then
// costs the browser's time, not a round trip per event.
async function pressMove(input, centres, iccs) {
    const presses = [];
    for (const name of [iccs.slice(0, 2), iccs.slice(2, 4)]) {
        const [x, y] = centres[name];
        for (const type of ['mousePressed', 'mouseReleased'])
            presses.push(input.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 }));
    }
    await Promise.all(presses);
}

async function newGame(fen = '') {
    await page.click('#tab-play');
    await page.$eval('#start-fen', (e, v) => (e.value = v), fen);
    await page.click('#new-game');
}

// A PNG's pixels (8-bit RGB or RGBA, as chromium writes its screenshots).
function decodePng(png) {
    let at = 8;
    let width = 0, height = 0, channels = 0;
    const data = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        const body = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            assert.equal(body[8], 8, 'an 8-bit PNG');
            channels = { 2: 3, 6: 4 }[body[9]];
            assert.ok(channels, 'an RGB or RGBA PNG');
        } else if (type === 'IDAT') {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; ++x) {
            const a = x >= channels ? pixels[y * stride + x - channels] : 0;
            const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
            const p = a + b - c;
            const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
            pixels[y * stride + x] = (line[x] + predictor) & 0xff;
        }
    }
    return { width, height, channels, pixels };
}

// What stands on each point of a screenshot, by its colours: red ink, black ink, or neither.
async function piecesSeen(png) {
    const image = decodePng(png);
    const boxes = await page.$$eval('[data-point]', (points) =>
        points.map((p) => {
            const r = p.getBoundingClientRect();
            return { name: p.dataset.point, x: r.x + r.width / 2, y: r.y + r.height / 2, size: r.width };
        }));
    const seen = {};
    for (const { name, x, y, size } of boxes) {
        let red = 0, black = 0;
        const radius = size * 0.44;
        for (let dy = -radius; dy <= radius; ++dy) {
            for (let dx = -radius; dx <= radius; ++dx) {
                if (dx * dx + dy * dy > radius * radius) continue;
                const px = Math.round(x + dx), py = Math.round(y + dy);
                const at = (py * image.width + px) * image.channels;
                const [r, g, b] = image.pixels.subarray(at, at + 3);
                if (r > 140 && g < 110 && b < 110 && r - g > 60) ++red;
                else if (r < 70 && g < 70 && b < 70) ++black;
            }
        }
        seen[name] = red >= 25 && red > black ? 'red' : black >= 25 ? 'black' : 'empty';
    }
    return seen;
}

function piecesOfFen(fen) {
    const expected = {};
    fen.split(' ')[0].split('/').forEach((rank, k) => {
        let col = 0;
        for (const c of rank) {
            if (/\d/.test(c)) {
                for (let n = 0; n < +c; ++n) expected['abcdefghi'[col++] + (9 - k)] = 'empty';
            } else {
                expected['abcdefghi'[col++] + (9 - k)] = c === c.toUpperCase() ? 'red' : 'black';
            }
        }
    });
    return expected;
}

before(async () => {
    const url = await startServer();
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${join(scratch, 'profile')}`];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: process.env.KELM_CHROMIUM, headless: true, args, pipe: true });
    page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
    page.problems = problems;
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(url);
    await page.waitForSelector('body[data-ready]', { timeout: 20_000 });
});

after(async () => {
    await browser?.close();
    browser = null;
    stopAll();
    console.log(`browser: ${checks.plies} plies played by clicks; ${checks.fen} FEN and ${checks.moves} move-list checks ` +
        `against kelm play; ${checks.verdicts} verdicts; ${checks.points} points read from the screenshot; ${checks.other} other checks`);
});

test('on load red is to move in the standard opening, at a fresh table', async () => {
    assert.equal(await text('#fen'), 'rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w');
    assert.equal((await page.$$('[data-point]')).length, 90);
    assert.match(await text('#status'), /^red .* to move$/);
    checks.other += 3;
});

test('a real game played by clicks: after every ply the FEN and the moves are what kelm play prints', async () => {
    const moves = gameA();
    assert.equal(moves.length, 143);
    const expected = await kelmPlayAll(moves.map((_, k) => moves.slice(0, k + 1)));
    await newGame();
    const input = await page.createCDPSession();
    const centres = Object.fromEntries(await page.$$eval('[data-point]', (points) => points.map((p) => {
        const r = p.getBoundingClientRect();
        return [p.dataset.point, [r.x + r.width / 2, r.y + r.height / 2]];
    })));
    for (let k = 0; k < moves.length; ++k) {
        await pressMove(input, centres, moves[k]);
        ++checks.plies;
        const shown = await page.evaluate(() => ({
            fen: document.getElementById('fen').textContent,
            moves: Array.from(document.querySelectorAll('#moves > li'), (li) => li.textContent),
        }));
        assert.equal(shown.fen, expected[k].fen, `the FEN after ply ${k + 1} (${moves[k]})`);
        assert.deepEqual(shown.moves, expected[k].texts, `the moves after ply ${k + 1}`);
        checks.fen++;
        checks.moves++;
    }
    await input.detach();
    // The final position, photographed: every point's colour is the board's.
    await page.mouse.move(0, 0);
    const png = await page.screenshot({ path: process.env.KELM_SCREENSHOT || undefined });
    const seen = await piecesSeen(png);
    const wanted = piecesOfFen(expected.at(-1).fen);
    for (const [name, colour] of Object.entries(wanted)) {
        assert.equal(seen[name], colour, `the screenshot at ${name}`);
        ++checks.points;
    }
    assert.equal(Object.values(wanted).filter((c) => c !== 'empty').length, 15);
});

test('an illegal move, a perpetual check and facing generals are refused with the module\'s verdicts', async () => {
    await newGame();
    await clickMove('h2h8'); // the cannon cannot jump without taking
    assert.match(await text('#verdict'), /^MOVE_ILLEGAL: /);
    assert.deepEqual(await movesShown(), []);
    // Red's chariot checks along rank 9 and rank 8 while black's general steps between them.
    await newGame('3k5/R8/9/9/9/9/9/9/9/5K3 w');
    const cycle = ['a8a9', 'd9d8', 'a9a8', 'd8d9'];
    for (const move of [...cycle, ...cycle]) await clickMove(move);
    assert.equal((await movesShown()).length, 8);
    assert.match((await movesShown())[0], /^俥.*\+$/);
    await clickMove('a8a9'); // the cycle a third time
    assert.match(await text('#verdict'), /^MOVE_PERPETUAL_CHECK: /);
    assert.equal((await movesShown()).length, 8);
    // The chariot between the generals may not leave their file.
    await newGame('4k4/9/9/9/9/9/9/9/4R4/4K4 w');
    await clickMove('e1a1');
    assert.match(await text('#verdict'), /^MOVE_GENERALS_FACING: /);
    assert.deepEqual(await movesShown(), []);
    checks.verdicts += 3;
    checks.other += 5;
});

test('a take-back is asked and accepted', async () => {
    await newGame();
    await clickMove('h2e2');
    await clickMove('h9g7');
    await page.click('#regret');
    assert.equal(await page.$eval('#answer', (e) => e.hidden), false);
    await page.click('#accept');
    assert.deepEqual(await movesShown(), []);
    assert.equal(await text('#fen'), 'rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w');
    checks.other += 3;
});

test('a draw offered and refused, then a resignation settled by the module', async () => {
    // Twenty moves of game A: the fewest after which the standard opening allows a draw offer.
    const moves = gameA();
    await newGame();
    for (const move of moves.slice(0, 20)) await clickMove(move);
    await page.click('#draw');
    assert.equal(await page.$eval('#answer', (e) => e.hidden), false);
    assert.match(await text('#question'), /^red asks for a draw; black answers:$/);
    await page.click('#refuse');
    assert.equal(await text('#verdict'), 'black refuses a draw.');
    assert.equal(await page.$eval('#answer', (e) => e.hidden), true);
    await clickMove(moves[20]);
    assert.equal((await movesShown()).length, 21);
    // Black, on move, resigns: red wins red's bet times the stake.
    await page.click('#resign');
    assert.equal(await text('#verdict'), 'black resigns: red wins.');
    assert.equal(await text('#status'), 'The game is over.');
    const s = await settlement();
    assert.deepEqual([s.red.change, s.black.change], [s.bets.red * s.stake, -s.bets.red * s.stake]);
    assert.ok(!s.red.escaped && !s.black.escaped);
    checks.other += 8;
});

test('a user leaving a running game is settled as an escape', async () => {
    await newGame();
    await clickMove('h2e2');
    await page.click('#leave');
    assert.match(await text('#verdict'), /^black \(user \d\) leaves the table: the game is abandoned\.$/);
    // Black pays twice red's bet times the stake; red is credited nothing.
    const s = await settlement();
    assert.deepEqual([s.black.change, s.black.escaped, s.red.change, s.red.escaped], [-2 * s.bets.red * s.stake, true, 0, false]);
    assert.equal(await page.$eval('#leave', (e) => e.disabled), true);
    checks.other += 3;
});

test('a pasted PGN is replayed, first to last and back by the keys', async () => {
    const file = join(root, 'tests/data/records/handicap.pgn');
    const record = readFileSync(file, 'utf8');
    const played = await kelmPlayFile(file);
    const finalFen = played.fen;
    await page.click('#tab-replay');
    await page.$eval('#record', (e, v) => (e.value = v), record);
    await page.click('#load-record');
    assert.equal(await text('#fen'), finalFen);
    const shown = await movesShown();
    assert.deepEqual(shown, played.texts);
    assert.ok(shown.length > 10);
    await page.keyboard.press('Home');
    assert.equal(await text('#fen'), 'rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/9/1C5C1/9/RN2K2NR w');
    await page.keyboard.press('ArrowRight');
    assert.equal(await text('#ply'), `1 / ${shown.length}`);
    await page.keyboard.press('End');
    assert.equal(await text('#fen'), finalFen);
    await page.click('#previous');
    assert.equal(await text('#ply'), `${shown.length - 1} / ${shown.length}`);
    checks.fen += 3;
    checks.moves += 1;
    checks.other += 2;
});

test('a record opened from a file, in GBK, is replayed as kelm play reads it', async () => {
    const file = join(root, 'tests/data/records/chinese-traditional-gbk.txt');
    const played = await kelmPlayFile(file);
    await page.click('#tab-replay');
    await (await page.$('#record-file')).uploadFile(file);
    await page.waitForFunction((fen) => document.getElementById('fen').textContent === fen, { timeout: 5000 }, played.fen);
    const shown = await movesShown();
    assert.deepEqual(shown, played.texts);
    assert.ok(shown.length > 10);
    assert.equal(await text('#ply'), `${shown.length} / ${shown.length}`);
    checks.fen += 1;
    checks.moves += 1;
    checks.other += 1;
});

test('a table watched from a status package that the native kelm wrote', async () => {
    const capture = join(scratch, 'capture.txt');
    await run(kelmTool, ['play', '--capture', capture]);
    const lines = readFileSync(capture, 'utf8').split('\n');
    const at = lines.findIndex((l) => l === '# game 1, status package after ply 72');
    assert.ok(at >= 0);
    const expected = await kelmPlay(gameA().slice(0, 72));
    await page.click('#tab-watch');
    await page.$eval('#status-hex', (e, v) => (e.value = v), lines[at + 1]);
    await page.click('#watch');
    assert.equal(await text('#fen'), expected.fen);
    assert.match(await text('#status'), /^red \(user 1\) to move/);
    assert.deepEqual(await movesShown(), expected.texts);
    // Bytes the module refuses change nothing and say so.
    await page.$eval('#status-hex', (e) => (e.value = '00 01 02'));
    await page.click('#watch');
    assert.match(await text('#verdict'), /refuses this status package/);
    checks.fen += 1;
    checks.moves += 1;
    checks.other += 2;
});

test('the page reads in a narrow window and no script failed', async () => {
    await page.setViewport({ width: 360, height: 740 });
    await page.click('#tab-play');
    const layout = await page.evaluate(() => ({
        overflow: document.documentElement.scrollWidth - window.innerWidth,
        board: document.querySelector('#board svg').getBoundingClientRect().width,
    }));
    assert.ok(layout.overflow <= 0, `the page is ${layout.overflow}px wider than the window`);
    assert.ok(layout.board > 300 && layout.board <= 360, `the board is ${layout.board}px wide`);
    assert.deepEqual(page.problems.filter((p) => !/favicon/.test(p)), []);
    checks.other += 3;
});
