"""Builds small, valid MD2 models for the end-to-end tests, byte by byte.

The layout is the published one: a 68-byte header, then the skin table, texture coordinates,
triangles, frames and GL commands, each where the header's offsets say.
"""
import struct

HEADER_FIELDS = [
    "magic", "version", "skin_width", "skin_height", "frame_size", "skin_count",
    "vertex_count", "texcoord_count", "triangle_count", "glcommand_count", "frame_count",
    "skin_offset", "texcoord_offset", "triangle_offset", "frame_offset", "glcommand_offset",
    "end_offset",
]
HEADER_SIZE = 68
SKIN_NAME_SIZE = 64


def skin_field(name: bytes) -> bytes:
    """A 64-byte skin name field: the name, then zero bytes (a longer name is cut)."""
    return name[:SKIN_NAME_SIZE].ljust(SKIN_NAME_SIZE, b"\0")


def build_md2(skins, *, frames=1, version=8, skin_width=256, skin_height=192, raw_skin_fields=None,
              overrides=None, frame_name=b"stand01"):
    """A consistent model with one textured triangle and `frames` frames of three vertices.

    skins: list of names (bytes), each stored in its own 64-byte field.
    raw_skin_fields: if given, the skin table's exact bytes (overrides `skins`).
    overrides: header fields to replace after layout, e.g. {"skin_offset": 12}.
    """
    vertices = 3
    texcoords = struct.pack("<6h", 0, 0, 0, 255, 255, 0)
    triangles = struct.pack("<6H", 0, 1, 2, 0, 1, 2)
    frame_size = 40 + 4 * vertices
    frame_data = b""
    for f in range(frames):
        frame = struct.pack("<3f3f", 1.0, 1.0, 1.0, float(f), 0.0, 0.0)
        frame += frame_name.ljust(16, b"\0")[:16]
        frame += bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0])
        assert len(frame) == frame_size
        frame_data += frame
    glcommands = struct.pack("<i", 3)
    for s, t, index in ((0.0, 0.0, 0), (0.0, 1.0, 1), (1.0, 0.0, 2)):
        glcommands += struct.pack("<ffi", s, t, index)
    glcommands += struct.pack("<i", 0)

    table = raw_skin_fields if raw_skin_fields is not None else b"".join(skin_field(s) for s in skins)
    skin_count = len(table) // SKIN_NAME_SIZE
    offsets = {}
    position = HEADER_SIZE
    for key, block in (("skin_offset", table), ("texcoord_offset", texcoords),
                       ("triangle_offset", triangles), ("frame_offset", frame_data),
                       ("glcommand_offset", glcommands)):
        offsets[key] = position
        position += len(block)
    header = {
        "magic": b"IDP2", "version": version, "skin_width": skin_width, "skin_height": skin_height,
        "frame_size": frame_size, "skin_count": skin_count, "vertex_count": vertices,
        "texcoord_count": 3, "triangle_count": 1, "glcommand_count": len(glcommands) // 4,
        "frame_count": frames, "end_offset": position, **offsets,
    }
    header.update(overrides or {})
    data = bytearray(pack_header(header))
    data += table + texcoords + triangles + frame_data + glcommands
    return bytes(data)


def pack_header(fields) -> bytes:
    out = fields["magic"]
    for key in HEADER_FIELDS[1:]:
        out += struct.pack("<I", fields[key] & 0xFFFFFFFF)
    return out


def header_field(data: bytes, name: str) -> int:
    index = HEADER_FIELDS.index(name)
    return struct.unpack_from("<I", data, 4 * index)[0]
