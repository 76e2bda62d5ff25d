// Types of kelm.mjs, the module's JavaScript interface over kelm.wasm (web/README.md).

/** A point of the board: row * 9 + column, row 0 red's back rank, column 0 file a. */
export type Point = number;
/** A point by its ICCS name, "a0" .. "i9". */
export type PointName = string;

/** A move: the piece code (kind in the low seven bits, 0x80 for black) and its two points. */
export interface Move {
    item: number;
    from: Point | PointName;
    to: Point | PointName;
}

/** Step results (Gc_Game_StepResult). */
export declare const GSR: { readonly CONTINUE: 0; readonly INVALID: 1; readonly GAMEOVER: 2 };
/** Verdicts of CheckNormalStep. */
export declare const MOVE: { readonly ILLEGAL: -1; readonly LEGAL: 0; readonly PERPETUAL_CHECK: 1; readonly GENERALS_FACING: 2 };
/** Step kinds, the first byte of every step. */
export declare const STEP: { readonly SETTING: 0; readonly START: 1; readonly MOVE: 2; readonly REQUEST: 3 };
/** Request kinds: take back two moves, offer a draw, resign, declare one's own loss. */
export declare const REQUEST: { readonly REGRET: 1; readonly DRAW: 2; readonly RESIGN: 3; readonly LOSE: 4 };
/** Check status of one side's pieces. */
export declare const JIANG: { readonly NONE: 0; readonly CHECK: 1; readonly GENERALS_FACING: 2 };
/** The settings mode byte that declines instead of proposing. */
export declare const DECLINE_MODE: 255;
/** The standard opening as FEN. */
export declare const STANDARD_FEN: string;

export declare function pointName(point: Point): PointName;
/** -1 when the name is none. */
export declare function pointOf(name: PointName): Point;
/** The 5-byte move record. */
export declare function moveRecord(move: Move): Uint8Array;
/** The 6-byte move step. */
export declare function moveStep(move: Move): Uint8Array;
/** A 10-byte settings step: start mode 0..3 (or DECLINE_MODE), total and per-step seconds. */
export declare function settingStep(mode: number, totalSeconds?: number, stepSeconds?: number): Uint8Array;
/** A request step, or the answer to the pending request (its kind; the answering user, or -1 to refuse). */
export declare function requestStep(kind: number, user: number): Uint8Array;
/** The bytes of a layout file map.kelm. */
export declare function layoutFile(records: { board: Uint8Array; blackFirst?: boolean; redBet?: number; blackBet?: number }[]): Uint8Array;

/** A game's record as the module keeps it. */
export interface GameView {
    /** The user whose step is expected, -1 nobody. */
    turn: number;
    started: boolean;
    mode: number;
    /** True for the standard opening, false for a layout of the layout file. */
    normal: boolean;
    /** The pending request's kind, 0 none, and who made it (-1 none). */
    request: number;
    requester: number;
    blackUser: number;
    /** [user][kind - 1]: take-backs and draw offers left. */
    requestsLeft: [[number, number], [number, number]];
    /** The winning user, -1 none (running, drawn, declined). */
    winner: number;
    maxSteps: number;
    /** GetJiangStatus after each user's latest move (JIANG). */
    jiang: [number, number];
    totalTime: [number, number];
    stepTime: [number, number];
    /** 90 bytes, row 0 first. */
    board: Uint8Array;
    startBoard: Uint8Array;
    moves: { item: number; from: Point; to: Point }[];
}

export interface User {
    name: string;
    stakeBasis?: number;
}

/** The settlement record of one user (Gc_Game_Score). */
export interface Score {
    scoreChange: number;
    escapeCount: number;
    gameCount: number;
    winCount: number;
    loseCount: number;
    /** All 816 bytes. */
    record: Uint8Array;
}

/** What a server and a client share. Each holds an object of the module: call free() when done. */
declare class Table {
    /** The module's handle of the object, 0 once freed. */
    readonly handle: number;
    /** Frees the module's object; every later call throws. Freeing twice does nothing. */
    free(): void;
    /** free(), for `using` (TypeScript 5.2 on, with lib esnext.disposable or later). */
    [Symbol.dispose](): void;
    /** A bridge function by name with this object's handle first (for tests that replay calls); throws once freed. */
    call(name: string, ...args: (number | string | Uint8Array)[]): unknown;
    /** SetUserInfos with two users. */
    seat(users?: [User, User]): boolean;
    /** BeginGame with a ruler in start mode 0..3. */
    begin(mode?: number): boolean;
    /** Step: a step's bytes from a user; the result (GSR). */
    step(user: number, bytes: Uint8Array): number;
    /** EndGame. */
    end(): void;
    view(): GameView;
    /** The judgement of a step before it is sent: 0 when it may be applied; for a move the verdict (MOVE). */
    verdict(user: number, bytes: Uint8Array): number;
    /** The points the user's piece on a point may move to now. */
    targets(user: number, point: Point | PointName): Point[];
    isUserOnStep(user: number): boolean;
}

/** A server table (KELMServer). */
export declare class Server extends Table {
    /** The step to relay to every client (GetLastStep). */
    lastStep(): Uint8Array;
    /** A status package for a late joiner (GetGameStatus). */
    status(user?: number, flag?: boolean): Uint8Array;
    terms(): { clockTime: number; redBet: number; blackBet: number; stakeRate: number; totalTime: number; stepTime: number; lastMode: number };
    /** SettleGame; null when refused. */
    settle(): [Score, Score] | null;
    /** SettleEscape of the user who left; null when refused. */
    settleEscape(user: number): [Score, Score] | null;
}

/** A client (KELMClient). */
export declare class Client extends Table {
    /** RestoreGame from a status package. */
    restore(bytes: Uint8Array): boolean;
}

/** One game of a record, read and replayed by the module as kelm reads it. */
export interface RecordGame {
    title: string;
    tags: [string, string][];
    ending: 'none' | 'red' | 'black' | 'draw';
    declaredLoss: boolean;
    /** Why the game could not be replayed (then fens and moves are missing). */
    error?: string;
    blackFirst?: boolean;
    /** The FEN before each move and after the last. */
    fens?: string[];
    /** Each move with its ICCS and its Chinese text as kelm play prints it ("+" for a check). */
    moves?: { move: { item: number; from: Point; to: Point }; iccs: string; text: string }[];
}

export declare class Kelm {
    /** A new server table: free it with free(). */
    createServer(): Server;
    /** A new client: free it with free(). */
    createClient(): Client;
    readonly version: string;
    /** Holds every server's clock at a time in seconds; null gives back the wall clock. */
    setClock(seconds: number | null): void;
    liveObjects(): number;
    heapUsed(): number;
    /** The module's Chinese notation of a move, "红：炮二平五". */
    notation(move: Move): string;
    /** A move as kelm writes it from the board before it. */
    moveText(move: Move, board: Uint8Array, notation?: 'chinese' | 'iccs' | 'wxf'): string;
    fen(board: Uint8Array, blackToMove: boolean): string;
    parseFen(text: string): { board: Uint8Array; blackToMove: boolean } | null;
    /** kelm board --svg's diagram. */
    boardSvg(board: Uint8Array, lastMove?: Move | null): string;
    /** Throws on text that is no record at all. */
    readRecord(text: string | Uint8Array): RecordGame[];
    /** Writes the layout file that a server reads in start mode 1; null removes it. */
    writeLayout(bytes: Uint8Array | null): boolean;
    /** Called after every call into the module. */
    trace: ((name: string, args: (number | Uint8Array)[], result: number | Uint8Array | null | undefined) => void) | null;
    call(name: string, ...args: (number | string | Uint8Array)[]): unknown;
}

export interface LoadOptions {
    /** The bytes of kelm.wasm (outside a browser, or to skip the fetch). */
    wasmBinary?: ArrayBuffer | Uint8Array;
    /** Where to fetch kelm.wasm from; by default beside kelm.mjs. */
    wasmUrl?: string | URL;
    print?: (text: string) => void;
    printErr?: (text: string) => void;
}

export declare function loadKelm(options?: LoadOptions): Promise<Kelm>;
