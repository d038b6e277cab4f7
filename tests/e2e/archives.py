"""Small archives built by the tests: a pak from (name, bytes) pairs (header, members, directory
at the end) and a zip through Python's zipfile, stored or deflated."""
import io
import struct
import zipfile


def build_pak(members):
    body = b""
    directory = b""
    for name, data in members:
        if isinstance(name, str):
            name = name.encode()
        directory += name.ljust(56, b"\0")[:56] + struct.pack("<II", 12 + len(body), len(data))
        body += data
    return b"PACK" + struct.pack("<II", 12 + len(body), len(directory)) + body + directory


def pak_entries(pak):
    """(name, offset, length) of each directory entry."""
    offset, length = struct.unpack_from("<II", pak, 4)
    out = []
    for at in range(offset, offset + length, 64):
        name = pak[at:at + 56].split(b"\0", 1)[0].decode("latin-1")
        start, size = struct.unpack_from("<II", pak, at + 56)
        out.append((name, start, size))
    return out


def unpack_pak(pak):
    """{name: bytes} of every member."""
    return {name: pak[start:start + size] for name, start, size in pak_entries(pak)}


def build_zip(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return out.getvalue()
