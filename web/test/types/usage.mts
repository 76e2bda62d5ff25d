// kelm.d.mts as an embedder's TypeScript meets it (run-type-check: tsc --strict --noEmit). The
// lines marked @ts-expect-error must stay errors: declarations that grew too loose fail the check.
import { GSR, MOVE, REQUEST, loadKelm, moveStep, pointName, requestStep, settingStep } from '../../wasm/kelm.mjs';
import type { GameView, Kelm, Score, Server } from '../../wasm/kelm.mjs';

const kelm: Kelm = await loadKelm({ wasmUrl: new URL('kelm.wasm', import.meta.url) });

{
    // Freed at the end of the block.
    using server = kelm.createServer();
    using client = kelm.createClient();
    for (const table of [server, client]) table.seat([{ name: 'ann', stakeBasis: 5200 }, { name: 'bo' }]);
    server.begin(0);
    client.begin(0);
    const restored: boolean = client.restore(server.status());
    const send = (user: number, bytes: Uint8Array): number => {
        const result = server.step(user, bytes);
        if (result !== GSR.INVALID) client.step(user, server.lastStep());
        return result;
    };
    send(server.view().turn, settingStep(0, 1200, 30));
    send(server.view().turn, settingStep(0));
    const view: GameView = server.view();
    const targets: number[] = server.targets(view.turn, 'h2');
    const move = { item: 2, from: 'h2', to: pointName(targets[0] ?? 22) };
    if (server.verdict(view.turn, moveStep(move)) === MOVE.GENERALS_FACING) console.log('refused');
    send(view.turn, requestStep(REQUEST.RESIGN, view.turn));
    const scores: [Score, Score] | null = server.settle() ?? server.settleEscape(0);
    if (scores) console.log(restored, scores[0].scoreChange + scores[1].escapeCount, kelm.notation(move));
    // The raw bridge, this object's handle first.
    const raw: unknown = server.call('last_step');
    console.log(raw, client.handle);
    // @ts-expect-error a client relays nothing
    client.lastStep();
    // @ts-expect-error a server is not restored from a package
    server.restore(new Uint8Array(0));
    // @ts-expect-error bytes go in as a Uint8Array, not a list of numbers
    server.step(0, [2, 2, 2, 7, 2, 4]);
}

const settle = (server: Server): number => server.settle()?.[0].gameCount ?? -1;
const manual = kelm.createServer();
console.log(settle(manual));
manual[Symbol.dispose]();
// @ts-expect-error no such verdict
console.log(MOVE.CHECKMATE);
