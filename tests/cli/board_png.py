#!/usr/bin/env python3
"""board_png.py PNG PLACEMENT: checks a rendered `kelm board --svg` picture against the board.

PLACEMENT is a FEN placement field (ranks from black's back rank down). The picture must show each
piece on its point in its side's colour with its own glyph (pieces of one kind alike, of different
kinds unlike), nothing on an empty point but the lines and, where a cannon or pawn starts, the
point marks, and the river's text inside the river, clear of the pieces of ranks 4 and 5.
Standard library only: the PNG is decoded here.
"""
import math
import struct
import sys
import zlib

# The diagram's geometry: points 50 px apart from a 40 px margin, the river 80 px high.
CELL, MARGIN, RIVER, RADIUS = 50, 40, 80, 21


def point(col, row):
    return MARGIN + col * CELL, MARGIN + (9 - row) * CELL + (RIVER - CELL if row <= 4 else 0)


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, "an 8-bit RGB(A) PNG, not interlaced"
    size = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * size
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = previous[i]
            c = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return lambda x, y: tuple(rows[y][x * size:x * size + 3])


def ink(rgb):
    """'red', 'black' (the pieces), 'brown' (lines, marks, river text, also where they blend into
    the board at their edges) or None (the board, a disc)."""
    r, g, b = rgb
    if r > 150 and g < 120 and b < 110:
        return "red"
    if r < 60 and g < 60 and b < 60:
        return "black"
    if r < 200 and r > g > b and r - b > 40:
        return "brown"
    return None


def main(png, placement):
    pixel = read_png(png)
    board = {}
    ranks = placement.split("/")
    assert len(ranks) == 10, "ten ranks"
    for i, rank in enumerate(ranks):
        col = 0
        for c in rank:
            if c.isdigit():
                col += int(c)
            else:
                board[(col, 9 - i)] = c
                col += 1
    faults = []
    glyphs = {}
    marks = {(c, r) for r in (2, 7) for c in (1, 7)} | {(c, r) for r in (3, 6) for c in range(0, 9, 2)}
    for row in range(10):
        for col in range(9):
            cx, cy = point(col, row)
            name = "abcdefghi"[col] + str(row)
            piece = board.get((col, row))
            want = None if piece is None else "red" if piece.isupper() else "black"
            # The disc's rim, away from the lines and the palaces' diagonals.
            rim = [ink(pixel(round(cx + RADIUS * math.cos(math.radians(a))),
                             round(cy + RADIUS * math.sin(math.radians(a)))))
                   for a in (20, 70, 110, 160, 200, 250, 290, 340)]
            inside = [(dx, dy) for dy in range(-14, 15) for dx in range(-14, 15)
                      if dx * dx + dy * dy <= 14 * 14 and ink(pixel(cx + dx, cy + dy)) in ("red", "black")]
            if want is None:
                if any(k in ("red", "black") for k in rim) or inside:
                    faults.append(f"{name}: a piece drawn on an empty point")
                for dx in (-1, 1):
                    for dy in (-1, 1):
                        shown = ink(pixel(cx + 8 * dx, cy + 4 * dy)) == "brown"
                        wanted = (col, row) in marks and 0 <= col + dx <= 8
                        if shown != wanted:
                            faults.append(f"{name}: point mark {'missing' if wanted else 'where none belongs'}")
                continue
            if rim.count(want) < 6:
                faults.append(f"{name}: no {want} piece's rim ({rim})")
            mask = frozenset(p for p in inside if ink(pixel(cx + p[0], cy + p[1])) == want)
            if len(mask) < 40 or len(mask) < len(inside) - 5:
                faults.append(f"{name}: its glyph is not drawn in {want} ({len(mask)} of {len(inside)} pixels)")
            glyphs.setdefault(piece, []).append((name, mask))
    for piece, seen in glyphs.items():
        if any(mask != seen[0][1] for _, mask in seen):
            faults.append(f"the {piece} pieces are not drawn alike ({', '.join(n for n, _ in seen)})")
    kinds = sorted(glyphs)
    for i, a in enumerate(kinds):
        for b in kinds[i + 1:]:
            if len(glyphs[a][0][1] ^ glyphs[b][0][1]) < 30:
                faults.append(f"{a} and {b} look the same")
    # The river's text: there, and (where no piece stands on ranks 4 and 5 to blend its rim into the
    # river) wholly inside the band that the pieces of those ranks leave free.
    top, bottom = point(0, 5)[1], point(0, 4)[1]
    left, right = point(0, 0)[0] + 3, point(8, 0)[0] - 3
    text = [y for y in range(top + 3, bottom - 2) for x in range(left, right) if ink(pixel(x, y)) == "brown"]
    if len(text) < 300:
        faults.append(f"no river text ({len(text)} pixels)")
    elif not any(r in (4, 5) for _, r in board) and (min(text) <= top + RADIUS or max(text) >= bottom - RADIUS):
        faults.append(f"the river text spans rows {min(text)}..{max(text)}, into the pieces' "
                      f"{top + RADIUS}..{bottom - RADIUS}")
    for fault in faults:
        print(f"{png}: {fault}")
    print(f"{png}: {len(board)} pieces, {len(glyphs)} kinds, river text {len(text)} pixels, "
          f"{'as the board' if not faults else str(len(faults)) + ' faults'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2].split()[0]))
