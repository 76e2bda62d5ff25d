#!/usr/bin/env python3
"""Checks kelm's --json output on standard input against the shapes docs/kelm.md gives.

    json_check.py SHAPE [--count N]

Every line must be one JSON object of SHAPE (play, decode, layout, selfplay or perft), with no
other text on standard output, and hold what the shape promises (plies that count the moves,
outcomes that add up to the games, a divide that adds up to the count). With --count, exactly N
objects. Prints "N objects" and exits 0, else names the line and what is wrong and exits 1.
"""
import json
import sys

STR, INT, BOOL, NUM, OBJ, LIST = str, int, bool, (int, float), dict, list
NULLABLE_STR = (str, type(None))


def need(obj, key, kind, line):
    if key not in obj:
        raise ValueError(f"line {line}: no {key!r}")
    value = obj[key]
    # bool is an int in Python: a number must not be a bool, nor a bool a number.
    if kind is INT and (isinstance(value, bool) or not isinstance(value, int)):
        raise ValueError(f"line {line}: {key!r} is {value!r}, not a whole number")
    if kind is NUM and (isinstance(value, bool) or not isinstance(value, (int, float))):
        raise ValueError(f"line {line}: {key!r} is {value!r}, not a number")
    if kind not in (INT, NUM) and not isinstance(value, kind):
        raise ValueError(f"line {line}: {key!r} is {value!r}, not of type {kind}")
    return value


def one_of(value, choices, key, line):
    if value not in choices:
        raise ValueError(f"line {line}: {key!r} is {value!r}, not one of {sorted(choices, key=str)}")


def strings(values, key, line):
    if not all(isinstance(v, str) for v in values):
        raise ValueError(f"line {line}: {key!r} holds something other than strings")


def play(o, n):
    need(o, "game", INT, n)
    need(o, "title", STR, n)
    if not need(o, "played", BOOL, n):
        need(o, "error", STR, n)
        return
    need(o, "red_user", INT, n)
    one_of(need(o, "start", STR, n), {"standard", "layout"}, "start", n)
    need(o, "start_fen", STR, n)
    for key in ("red_bet", "black_bet", "move_limit", "plies"):
        need(o, key, INT, n)
    moves = need(o, "moves", LIST, n)
    strings(moves, "moves", n)
    if len(moves) != o["plies"]:
        raise ValueError(f"line {n}: {len(moves)} moves but plies {o['plies']}")
    one_of(need(o, "ending", STR, n),
           {"general taken", "move limit", "draw agreed", "resignation", "declared loss", "recorded", "open"},
           "ending", n)
    one_of(need(o, "winner", NULLABLE_STR, n), {"red", "black", "none", None}, "winner", n)
    need(o, "final_fen", STR, n)
    if "settlement" in o:
        s = need(o, "settlement", OBJ, n)
        for key in ("stake", "red_bet", "black_bet"):
            need(s, key, INT, n)
        scores = need(s, "scores", LIST, n)
        if len(scores) != 2 or not all(isinstance(x, int) for x in scores):
            raise ValueError(f"line {n}: scores {scores!r} are not two whole numbers")
    if "spectator_ply" in o:
        need(o, "spectator_ply", INT, n)


def decode(o, n):
    need(o, "package", INT, n)
    need(o, "source", STR, n)
    one_of(need(o, "as", STR, n), {"step", "status", "refused"}, "as", n)
    length = need(o, "length", INT, n)
    if len(need(o, "bytes", STR, n).split()) != length:
        raise ValueError(f"line {n}: bytes do not hold {length} bytes")
    fields = need(o, "fields", OBJ, n)
    strings(fields.values(), "fields", n)
    if o["as"] == "refused" and not any(k in fields for k in ("as_a_step", "as_a_status")):
        raise ValueError(f"line {n}: a refused package with no reason")
    if "history" in o:
        strings(need(o, "history", LIST, n), "history", n)


def layout(o, n):
    if "file" in o:
        need(o, "bytes", INT, n)
        one_of(need(o, "module", STR, n), {"standard opening"}, "module", n)
        need(o, "reason", STR, n)
        return
    need(o, "record", INT, n)
    need(o, "of", INT, n)
    if "to" in o:
        need(o, "to", INT, n)
        one_of(need(o, "module", STR, n), {"replaced", "empty"}, "module", n)
        need(o, "reason", STR, n)
        return
    need(o, "first", STR, n)
    need(o, "red_bet", INT, n)
    need(o, "black_bet", INT, n)
    need(o, "fen", STR, n)
    module = need(o, "module", STR, n)
    one_of(module, {"used", "replaced", "other"}, "module", n)
    if module == "used":
        strings(need(o, "warnings", LIST, n), "warnings", n)
    elif module == "replaced":
        need(o, "reason", NULLABLE_STR, n)
    else:
        need(o, "loaded", OBJ, n)


def selfplay(o, n):
    for key in ("games", "tables", "threads", "seed", "steps", "plies", "checks", "take_backs", "refused",
                "late_joiners"):
        need(o, key, INT, n)
    outcomes = need(o, "outcomes", OBJ, n)
    if sum(outcomes.values()) != o["games"]:
        raise ValueError(f"line {n}: the outcomes add up to {sum(outcomes.values())}, not {o['games']}")
    need(o, "seconds", NUM, n)
    if need(o, "ok", BOOL, n):
        if o.get("error", 0) is not None:
            raise ValueError(f"line {n}: ok, yet error is {o.get('error')!r}")
    else:
        need(o, "error", STR, n)


def perft(o, n):
    need(o, "fen", STR, n)
    if len(o) == 1:
        return  # --print-fen
    one_of(need(o, "rules", STR, n), {"standard", "module"}, "rules", n)
    for key in ("depth", "nodes", "threads"):
        need(o, key, INT, n)
    need(o, "seconds", NUM, n)
    ok = need(o, "ok", BOOL, n)
    if "divide" in o:
        divide = need(o, "divide", LIST, n)
        total = 0
        for entry in divide:
            need(entry, "move", STR, n)
            total += need(entry, "nodes", INT, n)
        if total != o["nodes"]:
            raise ValueError(f"line {n}: the divide adds up to {total}, not {o['nodes']}")
    if "expected" in o and ok != (need(o, "expected", INT, n) == o["nodes"]):
        raise ValueError(f"line {n}: ok is {ok} for {o['nodes']} nodes, {o['expected']} expected")


SHAPES = {"play": play, "decode": decode, "layout": layout, "selfplay": selfplay, "perft": perft}


def main():
    if len(sys.argv) not in (2, 4) or sys.argv[1] not in SHAPES or (len(sys.argv) == 4 and sys.argv[2] != "--count"):
        print(__doc__, file=sys.stderr)
        return 2
    check = SHAPES[sys.argv[1]]
    count = 0
    try:
        for n, text in enumerate(sys.stdin.buffer.read().decode("utf-8").split("\n"), 1):
            if text == "" and n > 1:
                continue
            try:
                obj = json.loads(text)
            except json.JSONDecodeError as error:
                raise ValueError(f"line {n}: not JSON ({error}): {text[:80]!r}")
            if not isinstance(obj, dict):
                raise ValueError(f"line {n}: not an object")
            check(obj, n)
            count += 1
        if len(sys.argv) == 4 and count != int(sys.argv[3]):
            raise ValueError(f"{count} objects, not {sys.argv[3]}")
    except (ValueError, UnicodeDecodeError) as error:
        print(f"json_check {sys.argv[1]}: {error}")
        return 1
    print(f"{count} objects")
    return 0


if __name__ == "__main__":
    sys.exit(main())
