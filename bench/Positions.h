#pragma once

// The positions the step benchmarks play on: the opening, middle games and endgames of the real
// games and the published perft positions, and a side in check (game A at ply 35: red's cannon
// checks over black's advisor). bench/step_bench.cpp times every one; web/bench/ratio_bench.cpp
// four of them, natively and as WebAssembly.
namespace bench {

struct NamedPosition {
    const char* name;
    const char* fen;
};

constexpr NamedPosition kPositions[] = {
    {"opening", "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w"},
    {"middle_game_A40", "1Ccakab2/9/4b1n1c/r3p3p/2p6/1R3NP2/P3P3P/B1N1n4/4A4/4KAB2 w"},
    {"middle_game_perft2", "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w"},
    {"endgame_perft4", "5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w"},
    {"endgame_B_final", "3akc3/9/4ba3/r7p/P1bC5/9/8P/3AB1N2/4K1nR1/2B6 b"},
    {"in_check_A35", "C2akab2/9/2c1b1n1c/2r1p3p/2p6/1R4P2/P1n1P3P/B1N1C1N2/4A4/4KAB2 b"},
};

}  // namespace bench
