#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers into fuzz/corpus/<target>/. Run from the repository."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# table_fuzz operations (one byte each, some with argument bytes)
AGREE, COUNTER, DECLINE, CANDIDATE, POINTS, REPEAT4 = 0, 1, 2, 3, 4, 5
TAKEBACK, DRAW, ACCEPT, REFUSE, RESIGN, LOSE, CLOCK, JOIN, GARBAGE, LEAVE = range(6, 16)


def p(row, col):
    return row * 9 + col


def mv(a, b):
    return [POINTS, p(*a), p(*b)]


def mv_open(a, b):
    """A move that, should it end the game, leaves it unsettled (the harness's `after` odd)."""
    to = p(*b)
    return [POINTS, p(*a) + (90 if to % 2 == 0 else 0), to]


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def table_seeds():
    standard = [COUNTER, 0 + 4 * 2 + 16 * 1, AGREE]  # mode 0, 1200 s, 30 s, agreed
    layout = [COUNTER, 1 + 4 * 2 + 16 * 1, AGREE]  # mode 1: the layout file's record
    shuffle = mv((0, 0), (1, 0)) + mv((9, 0), (8, 0)) + mv((1, 0), (0, 0)) + mv((8, 0), (9, 0))
    # the chariot chases the general round a four-move cycle; the ninth move is refused
    chase = mv((8, 0), (9, 0)) + mv((9, 4), (8, 4)) + mv((9, 0), (8, 0)) + mv((8, 4), (9, 4))
    seeds = {
        "standard-takeback": [0] + standard + mv((2, 7), (2, 4)) + mv((9, 7), (7, 6)) + [TAKEBACK, ACCEPT]
        + mv((2, 1), (2, 4)) + [CANDIDATE, 3, CANDIDATE, 9, TAKEBACK, REFUSE, CANDIDATE, 1],
        "standard-draw": [0] + standard + shuffle + [REPEAT4] * 16 + [DRAW, REFUSE, CANDIDATE, 5, DRAW, ACCEPT],
        "standard-move-limit": [0] + standard + shuffle + [REPEAT4] * 300,
        "standard-resign": [0] + standard + shuffle + [REPEAT4] * 16 + [RESIGN],
        "declared-loss": [0] + standard + [LOSE],
        "declined": [0, COUNTER, 3, DECLINE],
        "counter-proposals": [6, COUNTER, 5, COUNTER, 1 + 4 * 3 + 16 * 2, COUNTER, 2, AGREE, CANDIDATE, 7],
        "timeout": [0] + standard + mv((2, 7), (2, 4)) + [CLOCK, 200, CLOCK, 255],
        "perpetual-check": [0] + layout + chase + chase + mv((8, 0), (9, 0)) + [CANDIDATE, 0xF5, CANDIDATE, 2],
        "general-taken": [0] + layout + mv((8, 0), (9, 0)) + mv((3, 8), (2, 8)) + mv((9, 0), (9, 4)),
        "black-first-joiner": [1] + layout + mv((3, 8), (2, 8)) + [JOIN, 0, CANDIDATE, 4, JOIN, 1, CANDIDATE, 8],
        "request-pending-move": [0] + layout + mv((8, 0), (9, 0)) + [DRAW, CANDIDATE, 1, CANDIDATE, 2, REFUSE]
        + [TAKEBACK, CANDIDATE, 0, JOIN, 0, ACCEPT],
        "leave-and-garbage": [0] + standard + [GARBAGE, 3, 3, 1, 0, 1, CANDIDATE, 2, LEAVE, 1, CANDIDATE, 2],
        # Endings the host has not settled yet: every step after them is refused, time that passes
        # is charged to no one, and an operation whose byte is a multiple of 4 (but the clock's)
        # settles it.
        "general-taken-then-steps": [0] + layout + mv((8, 0), (9, 0)) + mv((3, 8), (2, 8)) + mv_open((9, 0), (9, 4))
        + [CANDIDATE, 1, RESIGN, TAKEBACK, JOIN, 1, CLOCK, 9, AGREE],
        "draw-agreed-then-steps": [0] + standard + shuffle + [REPEAT4] * 16 + [DRAW, DRAW, CANDIDATE, 2, LOSE]
        + [TAKEBACK, DRAW, JOIN, 0, POINTS, 1, 2, AGREE],
        "move-limit-then-steps": [0] + standard + shuffle + [REPEAT4] * 295 + mv_open((9, 1), (7, 2))
        + [CANDIDATE, 4, RESIGN, REPEAT4, DRAW, LOSE, GARBAGE, 3, 3, 1, 0, 1, CLOCK, 9, AGREE],
        "resigned-then-steps": [0] + standard + shuffle + [REPEAT4] * 16 + [RESIGN, 1, CANDIDATE, 6, ACCEPT]
        + [REFUSE, DRAW, LEAVE, 0],
        "declared-loss-then-steps": [1] + layout + [LOSE, 3, CANDIDATE, 1, LOSE, 0, TAKEBACK, CLOCK, 4],
        # The requester on move again after a move instead of an answer: its acceptance is refused,
        # its refusal withdraws the request.
        "requester-accepts-own-offer": [0] + standard + shuffle + [REPEAT4] * 16 + [DRAW, CANDIDATE, 3, DRAW]
        + [ACCEPT, REFUSE, CANDIDATE, 1, TAKEBACK, CANDIDATE, 7, TAKEBACK, ACCEPT, REFUSE, CANDIDATE, 2],
        "modes-two-and-three": [0, COUNTER, 2 + 4 * 1 + 16 * 1, AGREE, CANDIDATE, 3, LOSE, COUNTER, 3 + 4 * 2]
        + [AGREE, CANDIDATE, 5, CANDIDATE, 9, LOSE, COUNTER, 3, AGREE, CANDIDATE, 2],
    }
    # The same endings at a table whose server moves through its snapshot before every call.
    for name in ("draw-agreed-then-steps", "general-taken-then-steps", "requester-accepts-own-offer"):
        seeds["migrating-" + name] = [seeds[name][0] | 0x80] + seeds[name][1:]
    # Games in mode 1 at a moving table, which must read the one-record file: from two records its
    # server and the shadow would draw different layouts, and the harness break on a sound server.
    seeds["migrating-layout-games"] = [0x81] + [COUNTER, 1 + 4 * 2 + 16 * 1, AGREE, LOSE, 0] * 8
    for name, data in seeds.items():
        write("table_fuzz", name, data)


def standard_board():
    back = [4, 3, 5, 6, 7, 6, 5, 3, 4]
    b = [0] * 90
    for c in range(9):
        b[c] = back[c]
        b[81 + c] = back[c] | 0x80
    b[p(2, 1)] = b[p(2, 7)] = 2
    b[p(7, 1)] = b[p(7, 7)] = 0x82
    for c in range(0, 9, 2):
        b[p(3, c)] = 1
        b[p(6, c)] = 0x81
    return b


def package(turn=0, started=1, mode=0, normal=1, request=0, requester=0xFF, black=1, moves=()):
    head = bytes([turn & 0xFF, started, mode, normal, request, requester & 0xFF, black, 3, 3, 3, 3])
    head += struct.pack("<iiii", 1200, 1200, 30, 30) + bytes(standard_board())
    head += struct.pack("<ii", 300, len(moves))
    for m in moves:
        head += bytes(m)
    return head


def restore_seeds():
    ok = [(0x02, 2, 7, 2, 4), (0x83, 9, 7, 7, 6)]
    seeds = {
        "empty": package(),
        "two-moves": package(moves=ok),
        "pending-takeback": package(turn=1, request=1, requester=0, moves=ok),
        "settings-phase": package(started=0, mode=200),
        "horse-five-up": package(moves=[(0x03, 0, 1, 5, 2)]),
        "red-twice": package(moves=[(0x02, 2, 7, 2, 4), (0x02, 2, 1, 2, 2)]),
        "resigned": package(request=3),
    }
    for i, (name, data) in enumerate(seeds.items()):
        write("restore_fuzz", name + "-restore", bytes([0]) + data)
        write("restore_fuzz", name + "-start", bytes([1]) + data)


def layout_seeds():
    def record(first, red, black, board):
        return bytes([first, 0, 0, 0]) + struct.pack("<HH", red, black) + bytes(board)

    small = [0] * 90
    small[p(0, 4)] = 7
    small[p(9, 3)] = 0x87
    small[p(2, 2)] = 4
    three = b"KELM" + struct.pack("<i", 3) + record(0, 2, 8, small) + record(1, 7, 3, standard_board()) \
        + record(1, 65535, 0, small)
    write("layout_fuzz", "three-records", three)
    write("layout_fuzz", "cut-short", three[:-40])
    write("layout_fuzz", "bad-magic", b"KELN" + three[4:])
    write("layout_fuzz", "count-zero", b"KELM" + struct.pack("<i", 0))
    write("layout_fuzz", "first-mover-two", b"KELM" + struct.pack("<i", 1) + record(2, 1, 1, small))
    write("layout_fuzz", "fifo", b"fifo")
    write("layout_fuzz", "directory", b"dir/")


def step_seeds():
    write("step_fuzz", "move", bytes([2, 0x07, 0, 4, 1, 4]))
    write("step_fuzz", "setting", bytes([0, 1]) + struct.pack("<ii", 1200, 30))
    write("step_fuzz", "request", bytes([3, 1, 0]))
    write("step_fuzz", "start", bytes([1]) + package(moves=[(0x02, 2, 7, 2, 4)]))
    write("step_fuzz", "sideways-move", bytes([2, 0x84, 9, 0, 9, 3]))
    write("step_fuzz", "piece-name", b"\x8c\xa2")
    write("step_fuzz", "ruler", struct.pack("<ii", 7, 3))



def server_seeds():
    def op(user, call=0):
        """The op byte of a record: the sender (value % 3) and the host call after the step."""
        return next(v for v in range(call << 4, (call << 4) + 16) if v % 3 == user)

    def record(user, step, call=0):
        return [op(user, call), len(step)] + list(step)

    agree = [0, 0, 0xB0, 4, 0, 0, 30, 0, 0, 0]
    play = record(0, agree) + record(1, agree) + record(0, [2, 2, 7, 2, 4]) + record(1, [2, 0x83, 9, 7, 7, 6])
    # The stake bases (byte 0, an index per user) put the smaller in each bracket of the multiplier.
    for name, stakes in {"agree-and-move": 0x00, "stake-rate-2": 0x54, "stake-rate-4": 0x76,
                         "stake-rate-10": 0x98, "stake-rate-20": 0xBA, "stake-rate-100": 0xDC}.items():
        write("server_fuzz", name, bytes([stakes] + play))
    # Gc_Game_User: name, a host field, the id, host fields, the stake basis, the seed, host fields.
    users = b"".join(struct.pack("<32sii16sii8s4s", n, -1, i, b"", 30000 * i, 7, b"", b"")
                     for n, i in ((b"east", 1), (b"west", 2)))
    assert len(users) == 2 * 76
    write("server_fuzz", "host-calls", bytes([0x98] + play + record(0, [3, 1, 0], 4) + record(1, [3, 1, 0xFF], 5)
                                             + record(0, users, 6) + record(1, users[:80], 6)
                                             + record(0, [9, 0, 0, 0, 3, 0, 0, 0], 7) + record(0, agree)
                                             + record(1, agree, 4) + record(0, [3, 4, 0], 5)))


if __name__ == "__main__":
    table_seeds()
    restore_seeds()
    layout_seeds()
    step_seeds()
    server_seeds()
