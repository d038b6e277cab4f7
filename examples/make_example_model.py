#!/usr/bin/env python3
"""Writes examples/soldier.md2, the example model for pathmend, byte by byte.

The model is a textured tetrahedron with three skins and one frame, 496 bytes in all, laid out
as MD2 files are: the 68-byte header, then the skin table, texture coordinates, triangles, the
frame and the GL command list, each where the header's offsets say. Every value is packed
explicitly in little-endian order, so the same bytes come out on every machine.

Usage:
    make_example_model.py [OUTPUT]      write the model (default: soldier.md2 next to this script)
    make_example_model.py --check       exit 1 if the committed soldier.md2 differs from what
                                        this script writes
"""
import struct
import sys
from pathlib import Path

DEFAULT_OUTPUT = Path(__file__).resolve().parent / "soldier.md2"

MAGIC = b"IDP2"
VERSION = 8
HEADER_SIZE = 68
SKIN_NAME_SIZE = 64
SKIN_WIDTH = 256
SKIN_HEIGHT = 256

SKINS = [
    b"models/players/soldier/skin_desert.pcx",
    b"models/players/soldier/skin_arctic.pcx",
    b"models/players/soldier/skin_jungle.pcx",
]

# Frame vertices are stored as bytes and scaled back: coordinate = byte * SCALE + TRANSLATE.
# With these values the bytes 0 and 128 give -16 and +16, so the four corners below are
# alternate corners of a 32-unit cube around the origin: a regular tetrahedron.
SCALE = (0.25, 0.25, 0.25)
TRANSLATE = (-16.0, -16.0, -16.0)
FRAME_NAME = b"stand01"

# Each corner: its packed position and the index of its normal in the format's fixed table of
# 162 directions. A corner's normal points out along the cube diagonal; the table has no exact
# diagonal, so these are the nearest entries (about 11 degrees off).
A, B, C, D = range(4)
CORNERS = [
    ((0, 0, 0), 159),        # A (-16, -16, -16)
    ((128, 128, 0), 73),     # B ( 16,  16, -16)
    ((128, 0, 128), 138),    # C ( 16, -16,  16)
    ((0, 128, 128), 17),     # D (-16,  16,  16)
]

# Texture coordinates in skin pixels: the tetrahedron unfolded into one large triangle. Face
# ABC is the middle quarter; D is cut along its three edges, so it appears at the three outer
# corners, once for each face that holds it.
TEXCOORDS = [
    (64, 128),   # 0: A
    (192, 128),  # 1: B
    (128, 256),  # 2: C
    (256, 256),  # 3: D, on face BCD
    (0, 256),    # 4: D, on face CAD
    (128, 0),    # 5: D, on face ABD
]

# The GL command list draws the model as one fan around C (faces BCD, ABC and CAD) and one
# strip of a single triangle (face ABD). Each entry: (corner, texcoord index).
FAN = [(C, 2), (D, 3), (B, 1), (A, 0), (D, 4)]
STRIP = [(A, 0), (B, 1), (D, 5)]


def fan_triangles(points):
    return [(points[0], points[i], points[i + 1]) for i in range(1, len(points) - 1)]


# The triangle list holds the same four faces, in the same order of corners as the commands
# draw them, so both describe one surface wound the same way (clockwise seen from outside).
TRIANGLES = fan_triangles(FAN) + [tuple(STRIP)]


def skin_table() -> bytes:
    """Each name in its own 64-byte field, padded with zero bytes."""
    fields = b""
    for name in SKINS:
        assert len(name) < SKIN_NAME_SIZE
        fields += name.ljust(SKIN_NAME_SIZE, b"\0")
    return fields


def texcoord_block() -> bytes:
    return b"".join(struct.pack("<2h", s, t) for s, t in TEXCOORDS)


def triangle_block() -> bytes:
    """Per triangle: three corner indices, then three texture coordinate indices."""
    block = b""
    for face in TRIANGLES:
        block += struct.pack("<3H", *(corner for corner, _ in face))
        block += struct.pack("<3H", *(texcoord for _, texcoord in face))
    return block


def frame_block() -> bytes:
    """Scale, translation, a 16-byte name, then four bytes per corner (x, y, z, normal)."""
    frame = struct.pack("<3f", *SCALE) + struct.pack("<3f", *TRANSLATE)
    frame += FRAME_NAME.ljust(16, b"\0")
    for (x, y, z), normal in CORNERS:
        frame += bytes([x, y, z, normal])
    return frame


def glcommand_block() -> bytes:
    """A positive count starts a strip, a negative one a fan; each vertex is (s, t, corner)
    with s and t as fractions of the skin's size; a zero count ends the list."""
    words = b""
    for count, points in ((len(STRIP), STRIP), (-len(FAN), FAN)):
        words += struct.pack("<i", count)
        for corner, texcoord in points:
            s, t = TEXCOORDS[texcoord]
            words += struct.pack("<2fi", s / SKIN_WIDTH, t / SKIN_HEIGHT, corner)
    return words + struct.pack("<i", 0)


def build_model() -> bytes:
    sections = [skin_table(), texcoord_block(), triangle_block(), frame_block(), glcommand_block()]
    offsets = []
    position = HEADER_SIZE
    for block in sections:
        offsets.append(position)
        position += len(block)
    frame_size = len(sections[3])
    glcommand_words = len(sections[4]) // 4

    header = MAGIC + struct.pack(
        "<16I",
        VERSION, SKIN_WIDTH, SKIN_HEIGHT, frame_size,
        len(SKINS), len(CORNERS), len(TEXCOORDS), len(TRIANGLES), glcommand_words, 1,
        *offsets, position)
    assert len(header) == HEADER_SIZE
    return header + b"".join(sections)


def main(argv) -> int:
    data = build_model()
    if argv[1:] == ["--check"]:
        if DEFAULT_OUTPUT.read_bytes() != data:
            print(f"{DEFAULT_OUTPUT} differs from what {Path(argv[0]).name} writes", file=sys.stderr)
            return 1
        return 0
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    output = Path(argv[1]) if len(argv) == 2 else DEFAULT_OUTPUT
    output.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
