"""Shared helpers for the end-to-end tests: where the built program is, how to run it, and the
bytes every run starts with."""
import os
import shlex
import subprocess
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("PATHMEND_BUILD_DIR", REPO / "build"))
PATHMEND = BUILD_DIR / os.environ.get("PATHMEND_PROGRAM", "pathmend")
# A command that runs the program for us, such as "wine" for the Windows build; empty when the
# program runs by itself.
RUNNER = shlex.split(os.environ.get("PATHMEND_RUNNER", ""))
ON_WINDOWS = PATHMEND.suffix.lower() == ".exe"
# The batch program, built beside the interactive one.
PATHMEND_BATCH = BUILD_DIR / ("pathmend-batch" + PATHMEND.suffix)
# Why a test of a POSIX-only behaviour does not run against the Windows build.
POSIX_ONLY = "the Windows build has no such behaviour to test"


def command(args):
    """The command line that runs the program with the given arguments."""
    return [*RUNNER, str(PATHMEND), *args]

CRLF = b"\r\n"
RULE = b"\xC4" * 78
BANNER = (RULE + CRLF + b"PATHMEND v.1" + CRLF
          + b"Skin path editor for MD2 model files (BUILD 01-20-2011)" + CRLF + RULE + CRLF)
USAGE = (b"Usage:  PATHMEND filename[.MD2] [commands]\r\n"
         b"   -h (-help)          Display usage\r\n"
         b"   -v (-verbose)       Display details\r\n"
         b"   -r (-replace)       Always replace existing files\r\n"
         b"\r\n"
         b"Modify DM2's skins\r\n")


def lines(*texts) -> bytes:
    """Each text (bytes or str) followed by CR LF."""
    return b"".join((t.encode("latin-1") if isinstance(t, str) else t) + CRLF for t in texts)


def run(args, stdin=b"", cwd=None, timeout=60):
    """Runs the program through pipes; returns (stdout bytes, exit status)."""
    result = subprocess.run(command(args), input=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)
    return result.stdout, result.returncode


class TempDir:
    """A scratch directory that is removed afterwards."""

    def __enter__(self) -> Path:
        self._dir = tempfile.TemporaryDirectory(prefix="pathmend-")
        return Path(self._dir.name)

    def __exit__(self, *exc):
        self._dir.cleanup()
