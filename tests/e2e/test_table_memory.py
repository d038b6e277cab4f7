"""The table of new names takes memory as the answers fill it: a model of 2^26 skins (a sparse file
of 4 GiB) waiting for its second answer holds only a small window of its table in memory."""
import os
import signal
import subprocess
import time
import unittest

from md2model import build_md2
from support import BANNER, ON_WINDOWS, PATHMEND, TempDir, lines

SKINS = 2 ** 26
TABLE_OFFSET = 100_000
LIMIT_KIB = 32 * 1024


def resident_kib(pid: int):
    """The process's resident memory in KiB, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


@unittest.skipIf(ON_WINDOWS, "/proc; the Windows build backs no memory ahead of the answers")
class TableMemory(unittest.TestCase):
    def test_a_huge_table_waiting_for_an_answer_holds_little_memory(self):
        with TempDir() as directory:
            path = directory / "m.md2"
            path.write_bytes(build_md2([b"a", b"b"], overrides={"skin_count": SKINS, "skin_offset": TABLE_OFFSET}))
            os.truncate(path, TABLE_OFFSET + 64 * SKINS)
            process = subprocess.Popen([str(PATHMEND), "m"], cwd=directory, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                process.stdin.write(b"first\n")
                process.stdin.flush()
                # The listing of skin 2 is flushed before its answer is waited for.
                expected = BANNER + lines("Skin[1] basedir relative filename:", "  ",
                                          "Skin[2] basedir relative filename:", "  ")
                out = b""
                while len(out) < len(expected):
                    chunk = os.read(process.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    out += chunk
                self.assertEqual(out, expected)
                # Memory made ready ahead of the answers would keep growing meanwhile: watch it.
                peak = 0
                end = time.monotonic() + 2
                while time.monotonic() < end:
                    peak = max(peak, resident_kib(process.pid) or 0)
                    time.sleep(0.02)
                self.assertIsNone(process.poll(), "still waiting for the second answer")
                self.assertLess(peak, LIMIT_KIB, f"resident memory {peak} KiB while waiting at skin 2")
            finally:
                process.send_signal(signal.SIGTERM)
                process.communicate(timeout=60)
            self.assertEqual(process.returncode, -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
