#!/usr/bin/env python3
"""The host executables' --screen-png as a viewer reads it: a PNG whose
every chunk's CRC holds, decoded here with Python's own zlib, whose cells
are the glyphs of the console font (read here from the font file and its
Unicode table) for the characters the screen text shows, light grey on
black in attribute 07h, in the geometry of the run's mode."""
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import zlib

LIDRA = os.environ["LIDRA_HOST_EXE"]
FONT = os.environ.get("TORVI_SCREEN_FONT", "/usr/share/consolefonts/default8x16.psf.gz")
GREY, BLACK = (0xAA, 0xAA, 0xAA), (0, 0, 0)


def decode_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, chunks, idat = 8, [], b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, "wrong CRC in " + kind.decode()
        chunks.append(kind.decode())
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0), "not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert chunks[0] == "IHDR" and chunks[-1] == "IEND", chunks
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    assert len(raw) == stride * height
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0, "a filter this reader does not undo"
        rows.append([tuple(line[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, rows


def load_font(path):
    """The glyphs by Unicode character, from a PSF 1 font's table."""
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04" and data[2] & 2, "a PSF 1 font with a Unicode table"
    height, count = data[3], 512 if data[2] & 1 else 256
    table, glyph, at, by_char = data[4 + count * height:], 0, 0, {}
    while glyph < count:
        (code,) = struct.unpack("<H", table[at:at + 2])
        at += 2
        if code == 0xFFFF:
            glyph += 1
        elif code != 0xFFFE:
            by_char.setdefault(chr(code), data[4 + glyph * height:4 + (glyph + 1) * height])
    return height, by_char


def run(*options):
    with tempfile.TemporaryDirectory() as work:
        picture = os.path.join(work, "screen.png")
        shown = subprocess.run([LIDRA, "--screen-png", picture, "--screen", "attributes", *options], capture_output=True, text=True)
        with open(picture, "rb") as file:
            return shown.stdout.split("\n"), decode_png(file.read())


failures = []
passes = 0


def check(name, condition, detail=""):
    global passes
    if condition:
        passes += 1
        print("ok  ", name)
    else:
        failures.append(name)
        print("FAIL", name, detail)


height, glyphs = load_font(FONT)
for name, options, columns, rows, dot in [
        ("80 x 25", ["--cd", "E="], 80, 25, 1),
        ("40 x 25, each dot two wide", ["--cd", "E=", "--mode", "1"], 40, 25, 2),
        ("80 x 50", ["--cd", "E=", "--rows", "50"], 80, 50, 1),
        ("80 x 25 on the MDA", ["--cd", "E=", "--adapter", "mda"], 80, 25, 1)]:
    text, (width, picture_height, pixels) = run(*options)
    check(name + ": the picture's size", (width, picture_height) == (columns * 8 * dot, rows * height),
          (width, picture_height))
    # The text rows above the attribute rule, all in 07h.
    rule = text.index("-" * columns)
    text, attributes = text[:rule], text[rule + 1:]
    check(name + ": every cell shown in 07h", set("".join(attributes)) == set("07"), set("".join(attributes)))
    check(name + ": some text to compare", len("".join(text).strip()) > 100)
    wrong = []
    for row in range(rows):
        line = text[row] if row < len(text) else ""
        for column in range(columns):
            glyph = glyphs[line[column] if column < len(line) else " "]
            for scan in range(height):
                for x in range(8 * dot):
                    lit = glyph[scan] & (0x80 >> (x // dot))
                    got = pixels[row * height + scan][column * 8 * dot + x]
                    if got != (GREY if lit else BLACK):
                        wrong.append((column, row, scan, x, got))
    check(name + ": every cell its glyph, grey on black", not wrong, wrong[:3])

print(f"{passes} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
