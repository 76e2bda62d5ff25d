// The JavaScript interface of kelm.mjs over the bridge's plain functions (web/README.md, kelm.d.mts).
// Emscripten's loader above defines KelmFactory; everything below is this module's own.

/** Step results. */
export const GSR = Object.freeze({ CONTINUE: 0, INVALID: 1, GAMEOVER: 2 });
/** Verdicts of CheckNormalStep. */
export const MOVE = Object.freeze({ ILLEGAL: -1, LEGAL: 0, PERPETUAL_CHECK: 1, GENERALS_FACING: 2 });
/** Step kinds, the first byte of every step. */
export const STEP = Object.freeze({ SETTING: 0, START: 1, MOVE: 2, REQUEST: 3 });
/** Request kinds. */
export const REQUEST = Object.freeze({ REGRET: 1, DRAW: 2, RESIGN: 3, LOSE: 4 });
/** Check status of one side's pieces. */
export const JIANG = Object.freeze({ NONE: 0, CHECK: 1, GENERALS_FACING: 2 });
/** The settings byte that declines instead of proposing. */
export const DECLINE_MODE = 255;
/** The standard opening. */
export const STANDARD_FEN = 'rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w';

const FILES = 'abcdefghi';

/** "e0" for row 0, column 4: ICCS names, file letter then rank. */
export function pointName(point) {
    return FILES[point % 9] + Math.floor(point / 9);
}

/** The point of an ICCS name, -1 when it is none. */
export function pointOf(name) {
    if (typeof name !== 'string' || name.length !== 2) return -1;
    const col = FILES.indexOf(name[0]);
    const row = name.charCodeAt(1) - 48;
    return col < 0 || row < 0 || row > 9 ? -1 : row * 9 + col;
}

/** The 5-byte move record of a move {item, from, to}, points as numbers or ICCS names. */
export function moveRecord(move) {
    const from = typeof move.from === 'string' ? pointOf(move.from) : move.from;
    const to = typeof move.to === 'string' ? pointOf(move.to) : move.to;
    return Uint8Array.of(move.item & 0xff, Math.floor(from / 9), from % 9, Math.floor(to / 9), to % 9);
}

/** The move step (6 bytes) that sends a move. */
export function moveStep(move) {
    const bytes = new Uint8Array(6);
    bytes[0] = STEP.MOVE;
    bytes.set(moveRecord(move), 1);
    return bytes;
}

/** A settings step: start mode (0..3, or DECLINE_MODE), total and per-step seconds. */
export function settingStep(mode, totalSeconds = 1200, stepSeconds = 30) {
    const bytes = new Uint8Array(10);
    const view = new DataView(bytes.buffer);
    bytes[0] = STEP.SETTING;
    bytes[1] = mode;
    view.setInt32(2, totalSeconds, true);
    view.setInt32(6, stepSeconds, true);
    return bytes;
}

/** A request (kind, requester), or the answer to the pending one: its kind and the answering user, -1 to refuse. */
export function requestStep(kind, user) {
    return Uint8Array.of(STEP.REQUEST, kind & 0xff, user & 0xff);
}

/** The bytes of a layout file: records of {board (90 bytes), blackFirst, redBet, blackBet}. */
export function layoutFile(records) {
    const bytes = new Uint8Array(8 + 98 * records.length);
    const view = new DataView(bytes.buffer);
    bytes.set([0x4b, 0x45, 0x4c, 0x4d]); // "KELM"
    view.setInt32(4, records.length, true);
    records.forEach((r, k) => {
        const at = 8 + 98 * k;
        bytes[at] = r.blackFirst ? 1 : 0;
        view.setUint16(at + 4, r.redBet ?? 5, true);
        view.setUint16(at + 6, r.blackBet ?? 5, true);
        bytes.set(r.board, at + 8);
    });
    return bytes;
}

function decodeMoves(bytes, at, count) {
    const moves = [];
    for (let k = 0; k < count; ++k, at += 5)
        moves.push({ item: bytes[at], from: bytes[at + 1] * 9 + bytes[at + 2], to: bytes[at + 3] * 9 + bytes[at + 4] });
    return moves;
}

function decodeView(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const signed = (at) => view.getInt8(at);
    return {
        turn: signed(0),
        started: bytes[1] !== 0,
        mode: bytes[2],
        normal: bytes[3] !== 0,
        request: bytes[4],
        requester: signed(5),
        blackUser: bytes[6],
        requestsLeft: [[bytes[7], bytes[8]], [bytes[9], bytes[10]]],
        winner: view.getInt32(11, true),
        maxSteps: view.getInt32(15, true),
        jiang: [bytes[19], bytes[20]],
        totalTime: [view.getInt32(21, true), view.getInt32(29, true)],
        stepTime: [view.getInt32(25, true), view.getInt32(33, true)],
        board: bytes.slice(37, 127),
        startBoard: bytes.slice(127, 217),
        moves: decodeMoves(bytes, 221, view.getInt32(217, true)),
    };
}

function decodeScores(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const scores = [];
    for (let at = 0; at + 816 <= bytes.length; at += 816)
        scores.push({
            scoreChange: view.getInt32(at + 4, true),
            escapeCount: view.getInt32(at + 24, true),
            gameCount: view.getInt32(at + 28, true),
            winCount: view.getInt32(at + 32, true),
            loseCount: view.getInt32(at + 36, true),
            record: bytes.slice(at, at + 816),
        });
    return scores;
}

const NOTATIONS = { chinese: 0, iccs: 1, wxf: 2 };

/** The functions of one loaded module, as the bridge lists them. */
class Core {
    #module;
    #functions = new Map();
    #scratch = 0;
    #scratchSize = 0;
    #encoder = new TextEncoder();
    #decoder = new TextDecoder();
    trace = null;

    constructor(module) {
        this.#module = module;
        this.#functions.set('signatures', { returns: 't', args: '', fn: module._kelm_signatures });
        for (const line of this.call('signatures').split('\n')) {
            if (!line) continue;
            const [name, returns, args = ''] = line.split(' ');
            const fn = module['_kelm_' + name];
            if (typeof fn !== 'function') throw new Error(`kelm.wasm lacks kelm_${name}`);
            this.#functions.set(name, { returns, args, fn });
        }
    }

    // Byte arguments go into one scratch block of the module's heap, grown when it is too small.
    #room(size) {
        if (size <= this.#scratchSize) return this.#scratch;
        if (this.#scratch) this.#module._free(this.#scratch);
        this.#scratchSize = Math.max(size, 2 * this.#scratchSize, 1024);
        this.#scratch = this.#module._malloc(this.#scratchSize);
        if (!this.#scratch) throw new Error('kelm: out of memory');
        return this.#scratch;
    }

    bytes(value) {
        if (value instanceof Uint8Array) return value;
        if (typeof value === 'string') return this.#encoder.encode(value);
        if (value == null) return new Uint8Array(0);
        if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
        if (value instanceof ArrayBuffer || Array.isArray(value)) return new Uint8Array(value);
        throw new TypeError('kelm: bytes wanted, not ' + typeof value);
    }

    call(name, ...values) {
        const f = this.#functions.get(name);
        if (!f) throw new Error('kelm: no function ' + name);
        if (values.length !== f.args.length) throw new TypeError(`kelm: ${name} takes ${f.args.length} arguments`);
        const args = [];
        const blobs = [];
        let size = 0;
        for (let k = 0; k < values.length; ++k) {
            if (f.args[k] === 'b') {
                const b = this.bytes(values[k]);
                blobs.push(b);
                size += b.length;
            } else {
                const n = Number(values[k]);
                if (!Number.isInteger(n)) throw new TypeError(`kelm: ${name}: argument ${k + 1} is not a whole number`);
                values[k] = n | 0;
            }
        }
        const base = blobs.length ? this.#room(size) : 0;
        const heap = this.#module.HEAPU8;
        let at = base;
        for (let k = 0, blob = 0; k < values.length; ++k) {
            if (f.args[k] === 'b') {
                const b = blobs[blob++];
                heap.set(b, at);
                args.push(at, b.length);
                at += b.length;
            } else {
                args.push(values[k]);
            }
        }
        const raw = f.fn(...args);
        let result = raw;
        if (f.returns === 'o' || f.returns === 't') {
            if (raw < 0) {
                result = null;
            } else {
                const out = this.#module._kelm_out();
                const copy = this.#module.HEAPU8.slice(out, out + raw);
                result = f.returns === 't' ? this.#decoder.decode(copy) : copy;
            }
        } else if (f.returns === 'v') {
            result = undefined;
        }
        if (this.trace) {
            const traced = values.map((v, k) => (f.args[k] === 'b' ? this.bytes(v) : v));
            this.trace(name, traced, f.returns === 't' && result !== null ? this.#encoder.encode(result) : result);
        }
        return result;
    }
}

const live = Symbol('live');

/** What a server and a client share: a game the module runs, freed explicitly with free(). */
class Table {
    #core;
    #handle;

    constructor(core, handle) {
        if (!handle) throw new Error('kelm: the module made no object');
        this.#core = core;
        this.#handle = handle;
    }

    /** The handle, 0 once freed. */
    get handle() {
        return this.#handle;
    }

    call(name, ...args) {
        if (!this.#handle) throw new Error('kelm: the object was freed');
        return this.#core.call(name, this.#handle, ...args);
    }

    /** Frees the module's object; the JavaScript object is useless after it. Freeing twice does nothing. */
    free() {
        if (!this.#handle) return;
        this.#core.call('free', this.#handle);
        this.#handle = 0;
    }

    [Symbol.dispose ?? live]() {
        this.free();
    }

    /** Seats the two users (names and stake bases); SetUserInfos. */
    seat(users = [{ name: 'player0' }, { name: 'player1' }]) {
        const names = users.map((u) => String(u.name ?? '').replace(/\n/g, ' ')).join('\n');
        return this.call('seat', names, users[0]?.stakeBasis ?? 0, users[1]?.stakeBasis ?? 0) === 1;
    }

    /** BeginGame with a ruler of the given start mode. */
    begin(mode = 0) {
        return this.call('begin', mode) === 1;
    }

    /** A step from a user; the step result, one of GSR. */
    step(user, bytes) {
        return this.call('step', user, bytes);
    }

    /** EndGame. */
    end() {
        this.call('end');
    }

    /** The game's record: turn, board, moves, check status and the rest (kelm.d.mts GameView). */
    view() {
        return decodeView(this.call('view'));
    }

    /** The module's judgement of a step before it is sent: 0 when it may be applied, else a verdict. */
    verdict(user, bytes) {
        return this.call('verdict', user, bytes);
    }

    /** The points the user's piece on a point may move to now. */
    targets(user, point) {
        const p = typeof point === 'string' ? pointOf(point) : point;
        return Array.from(this.call('targets', user, p) ?? []);
    }

    /** IsUserOnStep. */
    isUserOnStep(user) {
        return this.call('on_step', user) === 1;
    }
}

/** A server table (KELMServer): judges every step and keeps what to relay. */
export class Server extends Table {
    /** The step to relay to the clients (GetLastStep). */
    lastStep() {
        return this.call('last_step');
    }

    /** A status package for a late joiner (GetGameStatus). */
    status(user = 0, flag = true) {
        return this.call('status', user, flag ? 1 : 0);
    }

    /** Bets, stake and agreed terms of the table. */
    terms() {
        const b = this.call('terms');
        const v = new DataView(b.buffer);
        const n = (k) => v.getInt32(4 * k, true);
        return { clockTime: n(0), redBet: n(1), blackBet: n(2), stakeRate: n(3), totalTime: n(4), stepTime: n(5), lastMode: n(6) };
    }

    /** SettleGame: the two users' score records, null when the module refuses. */
    settle() {
        const b = this.call('settle');
        return b ? decodeScores(b) : null;
    }

    /** SettleEscape of a user who left. */
    settleEscape(user) {
        const b = this.call('settle_escape', user);
        return b ? decodeScores(b) : null;
    }
}

/** A client (KELMClient): follows the steps the server relays, or a status package. */
export class Client extends Table {
    /** RestoreGame from a status package. */
    restore(bytes) {
        return this.call('restore', bytes) === 1;
    }
}

/** One loaded module. */
export class Kelm {
    #core;

    constructor(core) {
        this.#core = core;
    }

    /** A new server table; free it with free(). */
    createServer() {
        return new Server(this.#core, this.#core.call('server_new'));
    }

    /** A new client; free it with free(). */
    createClient() {
        return new Client(this.#core, this.#core.call('client_new'));
    }

    /** The library's version. */
    get version() {
        return this.#core.call('version');
    }

    /** Holds every server's clock still at a time in seconds; null gives back the wall clock. */
    setClock(seconds) {
        this.#core.call('set_clock', seconds == null ? -1 : seconds);
    }

    /** Objects made and not yet freed, and the bytes of the module's heap in use. */
    liveObjects() {
        return this.#core.call('live_objects');
    }
    heapUsed() {
        return this.#core.call('heap_used');
    }

    /** The module's Chinese notation of a move ("红：炮二平五"). */
    notation(move) {
        return this.#core.call('notation', moveRecord(move));
    }

    /** A move as kelm writes it, from the board before it: 'chinese' (前/后 for like pieces on a file), 'iccs' or 'wxf'. */
    moveText(move, board, notation = 'chinese') {
        if (!(notation in NOTATIONS)) throw new RangeError('kelm: notation is chinese, iccs or wxf');
        return this.#core.call('move_text', moveRecord(move), board, NOTATIONS[notation]);
    }

    /** The FEN of a board (90 bytes) and the side to move. */
    fen(board, blackToMove) {
        return this.#core.call('fen', board, blackToMove ? 1 : 0);
    }

    /** A FEN read back: {board, blackToMove}, or null when it is none. */
    parseFen(text) {
        const b = this.#core.call('parse_fen', text);
        return b ? { board: b.slice(0, 90), blackToMove: b[90] === 1 } : null;
    }

    /** kelm board --svg's diagram of a board, the last move marked when given. */
    boardSvg(board, lastMove = null) {
        return this.#core.call('board_svg', board, lastMove ? moveRecord(lastMove) : new Uint8Array(0));
    }

    /** A game record read as kelm reads it, every move matched and judged by the module (kelm.d.mts RecordGame). */
    readRecord(text) {
        const parsed = JSON.parse(this.#core.call('read_record', text));
        if (parsed.error) throw new Error(parsed.error);
        for (const game of parsed.games)
            for (const m of game.moves ?? []) {
                const b = m.move.match(/../g).map((h) => parseInt(h, 16));
                m.move = { item: b[0], from: b[1] * 9 + b[2], to: b[3] * 9 + b[4] };
            }
        return parsed.games;
    }

    /** Writes the layout file map.kelm that a server reads in start mode 1 (layoutFile() makes one); null removes it. */
    writeLayout(bytes) {
        return this.#core.call('layout', bytes ?? new Uint8Array(0)) === 0;
    }

    /** Calls fn(name, args, result) after every call into the module; null stops it. */
    set trace(fn) {
        this.#core.trace = fn;
    }
    get trace() {
        return this.#core.trace;
    }

    /** Calls a bridge function by name (for tests that replay calls). */
    call(name, ...args) {
        return this.#core.call(name, ...args);
    }
}

/**
 * Loads the module. In a browser kelm.wasm is fetched from beside kelm.mjs (or from options.wasmUrl);
 * elsewhere pass its bytes as options.wasmBinary.
 */
export async function loadKelm(options = {}) {
    const module = await KelmFactory({
        wasmBinary: options.wasmBinary,
        locateFile: (path) => (options.wasmUrl ? String(options.wasmUrl) : new URL(path, import.meta.url).href),
        print: options.print ?? ((text) => console.log(text)),
        printErr: options.printErr ?? ((text) => console.warn(text)),
    });
    return new Kelm(new Core(module));
}

