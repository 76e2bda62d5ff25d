// The page: a table two people play at one screen, a replay of a record, and a late joiner watching
// a table from its status package. Every judgement, notation and record reading is the module's
// (kelm.mjs); this file only draws what the module answers and sends what is clicked.
import { GSR, JIANG, MOVE, REQUEST, layoutFile, loadKelm, moveStep, pointName, requestStep, settingStep } from './kelm.mjs';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';
const VERDICTS = {
    [MOVE.ILLEGAL]: 'MOVE_ILLEGAL: the module refuses this move: the piece cannot go there',
    [MOVE.PERPETUAL_CHECK]: 'MOVE_PERPETUAL_CHECK: the module refuses this move: it would repeat a checking cycle a third time',
    [MOVE.GENERALS_FACING]: 'MOVE_GENERALS_FACING: the module refuses this move: the two generals would face each other',
};
const REQUEST_NAMES = { [REQUEST.REGRET]: 'a take-back of two moves', [REQUEST.DRAW]: 'a draw' };
const CHINESE_FILES = '九八七六五四三二一';
const FULL_WIDTH_FILES = '１２３４５６７８９';
const USERS = [
    { name: 'player0', stakeBasis: 5200 },
    { name: 'player1', stakeBasis: 31000 },
];

let kelm;
const state = {
    mode: 'play',
    selected: -1, // the point of the picked piece, -1 none
    targets: [],
    cursor: 4, // the point the keyboard is on
};

// ---- The board -------------------------------------------------------------------------------

// The module's SVG, with a layer of points on top that take clicks and show the selection, and
// the Chinese file numbers above (black's) and below (red's).
function drawBoard(board, lastMove, interactive) {
    const holder = $('board');
    holder.innerHTML = kelm.boardSvg(board, lastMove).replace(/^<\?xml[^>]*>\s*/, '');
    const svg = holder.querySelector('svg');
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    svg.setAttribute('role', 'grid');
    // The points' places, from the lines the module drew: the ten ranks are the lines across the
    // whole board, the nine files the upright ones (the river may be wider than a rank).
    const lines = Array.from(svg.querySelectorAll('line'), (l) => ['x1', 'y1', 'x2', 'y2'].map((a) => +l.getAttribute(a)));
    const left = Math.min(...lines.map((l) => Math.min(l[0], l[2])));
    const right = Math.max(...lines.map((l) => Math.max(l[0], l[2])));
    const distinct = (values) => [...new Set(values)].sort((a, b) => a - b);
    const ys = distinct(lines.filter((l) => l[1] === l[3] && Math.min(l[0], l[2]) === left && Math.max(l[0], l[2]) === right).map((l) => l[1]));
    const xs = distinct(lines.filter((l) => l[0] === l[2]).map((l) => l[0]));
    if (ys.length !== 10 || xs.length !== 9) throw new Error('the board drawing has no grid of 10 ranks and 9 files');
    const cell = (xs[8] - xs[0]) / 8;
    const at = (p) => [xs[p % 9], ys[9 - Math.floor(p / 9)]];
    const [vx, vy, vw, vh] = svg.getAttribute('viewBox').split(/\s+/).map(Number);
    const room = Math.round(cell * 0.5);
    svg.setAttribute('viewBox', `${vx} ${vy - room} ${vw} ${vh + 2 * room}`);
    const layer = document.createElementNS(SVG, 'g');
    layer.setAttribute('class', 'points');
    for (let col = 0; col < 9; ++col) {
        for (const [text, y] of [[FULL_WIDTH_FILES[col], vy - room * 0.25], [CHINESE_FILES[col], vy + vh + room * 0.8]]) {
            const label = document.createElementNS(SVG, 'text');
            label.setAttribute('x', xs[col]);
            label.setAttribute('y', y);
            label.setAttribute('class', 'file');
            label.textContent = text;
            layer.append(label);
        }
    }
    for (let p = 0; p < 90; ++p) {
        const [x, y] = at(p);
        const g = document.createElementNS(SVG, 'g');
        g.setAttribute('data-point', pointName(p));
        g.setAttribute('role', 'gridcell');
        g.setAttribute('aria-label', pointName(p) + (board[p] ? ' ' + pieceName(board[p]) : ''));
        const hit = document.createElementNS(SVG, 'rect');
        hit.setAttribute('x', x - cell / 2);
        hit.setAttribute('y', y - cell / 2);
        hit.setAttribute('width', cell);
        hit.setAttribute('height', cell);
        hit.setAttribute('class', 'hit');
        g.append(hit);
        if (p === state.selected) g.append(ring(x, y, cell * 0.46, 'selected'));
        if (state.targets.includes(p)) g.append(board[p] ? ring(x, y, cell * 0.46, 'capture') : ring(x, y, cell * 0.12, 'target'));
        if (interactive && p === state.cursor && holder.classList.contains('keyboard')) g.append(ring(x, y, cell * 0.5, 'cursor'));
        if (interactive) g.addEventListener('click', () => pointClicked(p));
        layer.append(g);
    }
    svg.append(layer);
    holder.classList.toggle('interactive', interactive);
}

function ring(x, y, r, cls) {
    const c = document.createElementNS(SVG, 'circle');
    c.setAttribute('cx', x);
    c.setAttribute('cy', y);
    c.setAttribute('r', r);
    c.setAttribute('class', cls);
    return c;
}

function pieceName(code) {
    const kind = ['', 'pawn', 'cannon', 'horse', 'chariot', 'elephant', 'advisor', 'general'][code & 7];
    return (code & 0x80 ? 'black ' : 'red ') + kind;
}

function showMoves(texts, current = -1) {
    const list = $('moves');
    list.replaceChildren(...texts.map((text, k) => {
        const li = document.createElement('li');
        li.textContent = text;
        if (k === current) li.setAttribute('aria-current', 'step');
        if (state.mode === 'replay') li.addEventListener('click', () => replayTo(k + 1));
        return li;
    }));
    // The current ply kept in sight inside the list, without scrolling the page.
    const item = list.querySelector('[aria-current]');
    if (item) {
        const top = item.offsetTop, bottom = top + item.offsetHeight;
        if (top < list.scrollTop) list.scrollTop = top;
        else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
    }
}

function say(text) {
    $('verdict').textContent = text;
}

// ---- Play: a server table and two clients at one screen ----------------------------------------

const play = { server: null, clients: [], texts: [], over: false };

function colourOf(view, user) {
    return view.blackUser === user ? 'black' : 'red';
}

// Sends a step from a user; the server's relayed step goes to both clients.
function send(user, bytes) {
    const result = play.server.step(user, bytes);
    if (result === GSR.INVALID) return result;
    const relayed = play.server.lastStep();
    for (const c of play.clients) c.step(relayed[0] === 1 ? c.view().turn : user, relayed);
    return result;
}

function newGame() {
    const fen = $('start-fen').value.trim();
    let mode = 0;
    if (fen) {
        const start = kelm.parseFen(fen);
        if (!start) return say(`'${fen}' is not a Xiangqi FEN`);
        kelm.writeLayout(layoutFile([{ board: start.board, blackFirst: start.blackToMove }]));
        mode = 1;
    }
    if (!play.server) {
        play.server = kelm.createServer();
        play.clients = [kelm.createClient(), kelm.createClient()];
        for (const o of [play.server, ...play.clients]) o.seat(USERS);
    } else {
        play.server.end();
        for (const c of play.clients) c.end();
    }
    play.server.begin(mode);
    const status = play.server.status(0, true);
    for (const c of play.clients) {
        c.begin(mode);
        c.restore(status);
    }
    // The settings: the user on move proposes the default times, the other repeats them.
    for (let round = 0; round < 2 && !play.server.view().started; ++round)
        send(play.server.view().turn, settingStep(mode, 1200, 30));
    if (mode === 1) kelm.writeLayout(null);
    play.texts = [];
    play.over = false;
    state.selected = -1;
    state.targets = [];
    $('settlement').textContent = '';
    const v = play.server.view();
    say(`A new game: red is user ${1 - v.blackUser}, black is user ${v.blackUser}; ${colourOf(v, v.turn)} to move.`);
    refreshPlay();
}

function refreshPlay() {
    const v = play.server.view();
    // Each client follows the server; the board shown is the one client 0 holds.
    const seen = play.clients[0].view();
    const mover = v.turn;
    const last = v.moves.at(-1) ?? null;
    drawBoard(seen.board, last, !play.over);
    $('fen').textContent = kelm.fen(seen.board, play.over ? blackMovedLast(v) === false : colourOf(v, mover) === 'black');
    play.texts.length = Math.min(play.texts.length, v.moves.length);
    showMoves(play.texts, play.texts.length - 1);
    let status = play.over ? 'The game is over.' : `${colourOf(v, mover)} (user ${mover}) to move`;
    const checked = v.turn >= 0 && v.jiang[1 - v.turn] === JIANG.CHECK;
    if (!play.over && checked) status += ', in check';
    $('status').textContent = status;
    const pending = !play.over && v.requester >= 0;
    $('answer').hidden = !pending;
    if (pending) $('question').textContent = `${colourOf(v, v.requester)} asks for ${REQUEST_NAMES[v.request]}; ${colourOf(v, v.turn)} answers:`;
    for (const id of ['regret', 'draw', 'resign', 'lose']) $(id).disabled = play.over || pending;
    $('leave').disabled = play.over;
}

function blackMovedLast(v) {
    const last = v.moves.at(-1);
    return last ? (last.item & 0x80) !== 0 : null;
}

function pointClicked(p) {
    if (state.mode !== 'play' || play.over) return;
    const v = play.server.view();
    const user = v.turn;
    if (v.requester >= 0) return say('A request waits for its answer.');
    const code = v.board[p];
    const own = code !== 0 && ((code & 0x80) !== 0) === (colourOf(v, user) === 'black');
    state.cursor = p;
    if (own) {
        state.selected = state.selected === p ? -1 : p;
        state.targets = state.selected >= 0 ? play.server.targets(user, p) : [];
        return refreshPlay();
    }
    if (state.selected < 0) return say(code ? 'That piece is not on move.' : 'Pick a piece of the side on move.');
    const move = { item: v.board[state.selected], from: state.selected, to: p };
    state.selected = -1;
    state.targets = [];
    const step = moveStep(move);
    const text = kelm.moveText(move, v.board);
    const result = send(user, step);
    if (result === GSR.INVALID) {
        say(VERDICTS[play.server.verdict(user, step)] ?? 'The module refuses this move.');
        return refreshPlay();
    }
    const after = play.server.view();
    play.texts.push(text + (result !== GSR.GAMEOVER && after.jiang[user] === JIANG.CHECK ? '+' : ''));
    say(`${colourOf(v, user)} plays ${text}`);
    if (result === GSR.GAMEOVER) return gameOver(after, after.winner === user ? `${colourOf(v, user)} takes the general` : 'the move limit is reached');
    refreshPlay();
}

function ask(kind) {
    const v = play.server.view();
    const user = v.turn;
    const result = send(user, requestStep(kind, user));
    if (result === GSR.INVALID) {
        say(`The module refuses ${colourOf(v, user)}'s request now${kind === REQUEST.RESIGN ? ' (too early to resign: a declared loss is always taken)' : ''}.`);
    } else if (result === GSR.GAMEOVER) {
        return gameOver(play.server.view(), `${colourOf(v, user)} ${kind === REQUEST.RESIGN ? 'resigns' : 'declares its loss'}`);
    } else {
        say(`${colourOf(v, user)} asks for ${REQUEST_NAMES[kind]}.`);
    }
    refreshPlay();
}

function answer(accept) {
    const v = play.server.view();
    const user = v.turn;
    const kind = v.request;
    const result = send(user, requestStep(kind, accept ? user : -1));
    if (result === GSR.INVALID) say('The module refuses the answer.');
    else if (result === GSR.GAMEOVER) return gameOver(play.server.view(), `${colourOf(v, user)} accepts the draw`);
    else say(`${colourOf(v, user)} ${accept ? 'accepts' : 'refuses'} ${REQUEST_NAMES[kind]}.`);
    refreshPlay();
}

// The end of a game through play, or one that a user left (escaped, -1 none), settled by the module.
function gameOver(v, why, escaped = -1) {
    play.over = true;
    const scores = escaped >= 0 ? play.server.settleEscape(escaped) : play.server.settle();
    const result = escaped >= 0 ? 'the game is abandoned' : v.winner < 0 ? 'a draw' : `${colourOf(v, v.winner)} wins`;
    say(`${why}: ${result}.`);
    const terms = play.server.terms();
    const score = (s) => `${s.scoreChange >= 0 ? '+' : ''}${s.scoreChange}${s.escapeCount ? ', an escape' : ''}`;
    $('settlement').textContent = scores
        ? `Settlement (stake ×${terms.stakeRate}, bets red ${terms.redBet} black ${terms.blackBet}): ` +
          scores.map((s, user) => `user ${user} (${colourOf(v, user)}) ${score(s)}`).join('; ')
        : 'The module refuses to settle.';
    refreshPlay();
}

// The user on move leaves a running game: the host settles it as an escape.
function leave() {
    const v = play.server.view();
    gameOver(v, `${colourOf(v, v.turn)} (user ${v.turn}) leaves the table`, v.turn);
}

// ---- Replay: a record read by the module ---------------------------------------------------------

const replay = { games: [], game: null, ply: 0 };

function loadRecord(text) {
    let games;
    try {
        games = kelm.readRecord(text);
    } catch (error) {
        return say(error.message);
    }
    if (!games.length) return say('No game in this record.');
    replay.games = games;
    const select = $('record-game');
    select.replaceChildren(...games.map((g, k) => new Option(`game ${k + 1}${g.title ? ': ' + g.title.slice(0, 60) : ''}`, k)));
    select.hidden = games.length < 2;
    chooseGame(0);
}

function chooseGame(k) {
    replay.game = replay.games[k];
    if (replay.game.error) {
        say(replay.game.error);
        replay.game = null;
        showMoves([]);
        return;
    }
    say(`${replay.game.title || 'game ' + (k + 1)}: ${replay.game.moves.length} plies`);
    replayTo(replay.game.moves.length);
}

function replayTo(ply) {
    const g = replay.game;
    if (!g) return;
    replay.ply = Math.max(0, Math.min(ply, g.moves.length));
    const fen = g.fens[replay.ply];
    const board = kelm.parseFen(fen).board;
    drawBoard(board, replay.ply > 0 ? g.moves[replay.ply - 1].move : null, false);
    $('fen').textContent = fen;
    $('ply').textContent = `${replay.ply} / ${g.moves.length}`;
    $('status').textContent = replay.ply === g.moves.length && g.ending !== 'none'
        ? { red: 'red wins', black: 'black wins', draw: 'a draw' }[g.ending] : '';
    showMoves(g.moves.map((m) => m.text), replay.ply - 1);
}

// ---- Watch: a late joiner restored from a status package -------------------------------------

const watch = { client: null };

function watchFrom(hexText) {
    const digits = hexText.replace(/0x/gi, '').replace(/[^0-9a-f]/gi, '');
    if (digits.length < 2 || digits.length % 2) return say('A status package is an even number of hex digits.');
    const bytes = Uint8Array.from(digits.match(/../g), (h) => parseInt(h, 16));
    watch.client?.free();
    watch.client = kelm.createClient();
    watch.client.seat(USERS);
    if (!watch.client.restore(bytes)) {
        watch.client.free();
        watch.client = null;
        return say(`The module refuses this status package (${bytes.length} bytes).`);
    }
    const v = watch.client.view();
    // The moves' texts, check marks included, as the tool's reader gives them for the package's
    // history replayed from its start board.
    const blackFirst = v.moves.length > 0 && (v.moves[0].item & 0x80) !== 0;
    const history = `[FEN "${kelm.fen(v.startBoard, blackFirst)}"]\n` + v.moves.map((m) => pointName(m.from) + pointName(m.to)).join(' ');
    const replayed = kelm.readRecord(history)[0];
    const texts = replayed.error ? v.moves.map((m) => pointName(m.from) + pointName(m.to)) : replayed.moves.map((m) => m.text);
    const last = v.moves.at(-1) ?? null;
    drawBoard(v.board, last, false);
    const black = v.turn >= 0 ? v.turn === v.blackUser : blackMovedLast(v) === false;
    $('fen').textContent = kelm.fen(v.board, black);
    showMoves(texts, texts.length - 1);
    const checked = v.turn >= 0 && v.jiang[1 - v.turn] === JIANG.CHECK;
    // A resignation or a declared loss stays in the package as its request; a taken general as the winner.
    const over = v.turn < 0 || v.winner !== -1 || v.request >= REQUEST.RESIGN;
    $('status').textContent = !v.started ? 'The game has not begun.'
        : over ? `The game is over${v.winner >= 0 ? `: ${colourOf(v, v.winner)} wins` : ''}.`
        : `${colourOf(v, v.turn)} (user ${v.turn}) to move${checked ? ', in check' : ''}`;
    say(`Watching from a ${bytes.length}-byte status package: ${v.moves.length} moves.`);
}

// ---- Modes, keys, start ------------------------------------------------------------------------

function setMode(mode) {
    state.mode = mode;
    for (const m of ['play', 'replay', 'watch']) {
        $('panel-' + m).hidden = m !== mode;
        $('tab-' + m).setAttribute('aria-selected', String(m === mode));
    }
    if (mode === 'play') refreshPlay();
    else if (mode === 'replay') replay.game ? replayTo(replay.ply) : (drawBoard(play.server.view().startBoard, null, false), showMoves([]));
    else if (watch.client) watchFrom($('status-hex').value);
}

function onKey(event) {
    if (event.target.closest('textarea, input, select')) return;
    if (state.mode === 'replay' && replay.game) {
        const to = { ArrowLeft: replay.ply - 1, ArrowRight: replay.ply + 1, ArrowUp: replay.ply - 1, ArrowDown: replay.ply + 1, Home: 0, End: Infinity }[event.key];
        if (to === undefined) return;
        event.preventDefault();
        replayTo(to);
        return;
    }
    if (state.mode !== 'play' || !event.target.closest('#board')) return;
    const row = Math.floor(state.cursor / 9), col = state.cursor % 9;
    const to = {
        ArrowLeft: col > 0 ? state.cursor - 1 : state.cursor,
        ArrowRight: col < 8 ? state.cursor + 1 : state.cursor,
        ArrowUp: row < 9 ? state.cursor + 9 : state.cursor,
        ArrowDown: row > 0 ? state.cursor - 9 : state.cursor,
    }[event.key];
    if (to !== undefined) {
        event.preventDefault();
        state.cursor = to;
        $('board').classList.add('keyboard');
        refreshPlay();
    } else if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        $('board').classList.add('keyboard');
        pointClicked(state.cursor);
    }
}

async function main() {
    kelm = await loadKelm();
    $('board').tabIndex = 0;
    $('board').addEventListener('pointerdown', () => $('board').classList.remove('keyboard'));
    for (const tab of document.querySelectorAll('[role=tab]')) tab.addEventListener('click', () => setMode(tab.dataset.mode));
    $('new-game').addEventListener('click', newGame);
    $('regret').addEventListener('click', () => ask(REQUEST.REGRET));
    $('draw').addEventListener('click', () => ask(REQUEST.DRAW));
    $('resign').addEventListener('click', () => ask(REQUEST.RESIGN));
    $('lose').addEventListener('click', () => ask(REQUEST.LOSE));
    $('leave').addEventListener('click', leave);
    $('accept').addEventListener('click', () => answer(true));
    $('refuse').addEventListener('click', () => answer(false));
    $('load-record').addEventListener('click', () => loadRecord($('record').value));
    $('record-file').addEventListener('change', async (event) => {
        const file = event.target.files[0];
        if (file) loadRecord(new Uint8Array(await file.arrayBuffer())); // GBK or UTF-8: the module tells
    });
    $('record-game').addEventListener('change', (event) => chooseGame(+event.target.value));
    $('first').addEventListener('click', () => replayTo(0));
    $('previous').addEventListener('click', () => replayTo(replay.ply - 1));
    $('next').addEventListener('click', () => replayTo(replay.ply + 1));
    $('last').addEventListener('click', () => replayTo(Infinity));
    $('watch').addEventListener('click', () => watchFrom($('status-hex').value));
    $('share').addEventListener('click', () => {
        $('status-hex').value = Array.from(play.server.status(0, true), (b) => b.toString(16).padStart(2, '0')).join(' ');
    });
    document.addEventListener('keydown', onKey);
    newGame();
    document.body.dataset.ready = 'true';
}

main().catch((error) => {
    say('The module did not load: ' + error.message);
    throw error;
});
