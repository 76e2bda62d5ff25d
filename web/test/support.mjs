// What the Node tests share: loading the module as a browser would, with its bytes handed in; a
// seeded generator; and the native side of the differential test.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const wasmDir = process.env.KELM_WASM_DIR;

export async function loadModule() {
    const api = await import(pathToFileURL(join(wasmDir, 'kelm.mjs')).href);
    const kelm = await api.loadKelm({ wasmBinary: readFileSync(join(wasmDir, 'kelm.wasm')) });
    return { api, kelm };
}

// xorshift128+: the same numbers on every run and machine.
export function generator(seed) {
    let a = BigInt(seed) * 0x9e3779b97f4a7c15n + 1n;
    let b = a ^ 0x6a09e667f3bcc909n;
    const mask = (1n << 64n) - 1n;
    return (n) => {
        let s1 = a;
        const s0 = b;
        a = s0;
        s1 = (s1 ^ (s1 << 23n)) & mask;
        b = s1 ^ s0 ^ (s1 >> 17n) ^ (s0 >> 26n);
        return Number(((b + s0) & mask) >> 11n) % n;
    };
}

export function hex(bytes) {
    if (bytes.length === 0) return '-';
    return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('hex');
}

// A bridge call and its answer as the native peer writes them.
export function callLine(name, args) {
    return [name, ...args.map((a) => (typeof a === 'number' ? String(a) : hex(a)))].join(' ');
}
export function answerLine(result) {
    if (result === undefined) return '-';
    if (result === null) return 'null';
    if (typeof result === 'number') return String(result);
    return hex(result);
}

// The native library behind the same bridge, in a scratch directory of its own (the layout file
// is read from the current directory). ask(lines) sends calls and resolves with one answer each.
export class NativePeer {
    #child;
    #buffer = '';
    #lines = [];
    #waiting = null;
    #dir;

    constructor() {
        this.#dir = mkdtempSync(join(tmpdir(), 'kelm-peer-'));
        this.#child = spawn(process.env.KELM_BRIDGE_PEER, [], { cwd: this.#dir, stdio: ['pipe', 'pipe', 'inherit'] });
        this.#child.stdout.setEncoding('utf8');
        this.#child.stdout.on('data', (chunk) => {
            this.#buffer += chunk;
            const parts = this.#buffer.split('\n');
            this.#buffer = parts.pop();
            this.#lines.push(...parts);
            this.#wake();
        });
        this.exited = new Promise((resolve) => this.#child.on('exit', (code) => {
            this.#wake(code);
            resolve(code);
        }));
    }

    #wake(exitCode) {
        if (!this.#waiting) return;
        const { count, resolve, reject } = this.#waiting;
        if (this.#lines.length >= count) {
            this.#waiting = null;
            resolve(this.#lines.splice(0, count));
        } else if (exitCode !== undefined) {
            this.#waiting = null;
            reject(new Error(`the native peer exited (${exitCode}) after ${this.#lines.length} of ${count} answers`));
        }
    }

    ask(lines) {
        return new Promise((resolve, reject) => {
            this.#waiting = { count: lines.length, resolve, reject };
            this.#child.stdin.write(lines.join('\n') + '\n\n');
            this.#wake();
        });
    }

    async close() {
        this.#child.stdin.end();
        const code = await this.exited;
        rmSync(this.#dir, { recursive: true, force: true });
        return code;
    }
}
