// The rounds of web/bench/run: the three programs in turn, each round, then the table of medians.
import { execFileSync } from 'node:child_process';
import { cpus } from 'node:os';

const [rounds, native, portable, simd] = process.argv.slice(2);
const programs = [
    ['native', native, []],
    ['wasm', process.execPath, [portable]],
    ['wasm-simd', process.execPath, [simd]],
];
const figures = {};
for (let round = 0; round < +rounds; ++round) {
    for (const [name, file, args] of programs) {
        for (const line of execFileSync(file, args, { encoding: 'utf8' }).trim().split('\n')) {
            const [what, ns] = line.split(' ');
            ((figures[what] ??= {})[name] ??= []).push(+ns);
        }
    }
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`${rounds} rounds on ${cpus()[0].model}, node ${process.version}; ns per call, median of rounds`);
console.log('| benchmark | native | wasm | wasm/native | wasm SIMD | SIMD/native |');
console.log('|---|---|---|---|---|---|');
const ratios = { CheckNormalStep: [], ServerStepMove: [] };
for (const [what, by] of Object.entries(figures)) {
    const n = median(by.native), w = median(by.wasm), s = median(by['wasm-simd']);
    ratios[what.split('/')[0]].push([w / n, s / n]);
    console.log(`| ${what} | ${n.toFixed(1)} | ${w.toFixed(1)} | ${(w / n).toFixed(2)} | ${s.toFixed(1)} | ${(s / n).toFixed(2)} |`);
}
for (const [what, list] of Object.entries(ratios)) {
    const mean = (k) => Math.exp(list.reduce((a, r) => a + Math.log(r[k]), 0) / list.length);
    console.log(`${what}: wasm/native ${mean(0).toFixed(2)}, wasm SIMD/native ${mean(1).toFixed(2)} (geometric mean over the positions)`);
}
