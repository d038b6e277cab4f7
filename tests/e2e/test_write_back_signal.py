"""A signal that would end the run, sent while the new names are being written back, waits until the
whole table is written and the file closed: the table is then wholly new, and the run ends by the
signal (status 143 for SIGTERM, as a shell reports it)."""
import os
import signal
import subprocess
import time
import unittest

from md2model import HEADER_SIZE, build_md2, skin_field
from support import ON_WINDOWS, PATHMEND, TempDir

SIGTERM_BIT = 1 << (signal.SIGTERM - 1)


def old_name(k: int) -> bytes:
    return b"models/monsters/ogre/skin_%07d.pcx" % k


def new_name(k: int) -> bytes:
    return b"textures/creatures/ogre/ogre_skin_%07d.png" % k


def signal_masks(pid: int):
    """(blocked, pending) signal bits of a running process, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            fields = dict(line.split(":\t", 1) for line in status if ":\t" in line)
    except (FileNotFoundError, ProcessLookupError):
        return None
    if fields.get("State", "").startswith("Z"):
        return None
    pending = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
    return int(fields["SigBlk"], 16), pending


@unittest.skipIf(ON_WINDOWS, "POSIX signals and /proc; the Windows build holds console control events instead")
class WriteBackSignal(unittest.TestCase):
    def interrupt_write_back(self, directory, skins):
        """Runs a rename of `skins` skins and sends SIGTERM once the first new bytes reach the
        file. Returns (exit status, held, bytes before, bytes after); held tells whether the
        process was seen holding the signal back after it was sent, i.e. still writing."""
        data = build_md2([old_name(k) for k in range(skins)])
        path = directory / "m.md2"
        path.write_bytes(data)
        # An old modification time, so that the first write of the run shows as a change.
        os.utime(path, ns=(10 ** 18, 10 ** 18))
        answers = directory / "answers.txt"
        answers.write_bytes(b"".join(new_name(k) + b"\n" for k in range(skins)))
        with open(answers, "rb") as stdin:
            process = subprocess.Popen([str(PATHMEND), "m"], cwd=directory, stdin=stdin,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        held = False
        try:
            while process.poll() is None and os.stat(path).st_mtime_ns == 10 ** 18:
                time.sleep(0.0005)
            if process.poll() is None:
                os.kill(process.pid, signal.SIGTERM)
                masks = signal_masks(process.pid)
                held = masks is not None and bool(masks[0] & SIGTERM_BIT) and bool(masks[1] & SIGTERM_BIT)
        finally:
            status = process.wait(timeout=300)
        return status, held, data, path.read_bytes()

    def test_a_terminate_signal_waits_for_the_whole_table(self):
        # The signal must arrive while the table is being written, which only the process's
        # signal masks can show: seen blocked and pending after the signal was sent. When the
        # write-back ended too soon for that, a larger table is tried. Every attempt must leave
        # a whole table either way.
        with TempDir() as directory:
            for skins in (250_000, 1_000_000, 2_000_000):
                status, held, before, after = self.interrupt_write_back(directory, skins)
                table_end = HEADER_SIZE + 64 * skins
                with self.subTest(skins=skins):
                    self.assertEqual(len(after), len(before))
                    self.assertEqual(after[:HEADER_SIZE], before[:HEADER_SIZE])
                    self.assertEqual(after[table_end:], before[table_end:])
                    # The signal came after the first new bytes: no old name may be left.
                    new_table = b"".join(skin_field(new_name(k)) for k in range(skins))
                    self.assertTrue(after[HEADER_SIZE:table_end] == new_table, "the signal cut the write-back short")
                    self.assertIn(status, (-signal.SIGTERM, 0), "the run ends by the signal, or ended before it")
                if held:
                    self.assertEqual(status, -signal.SIGTERM)
                    return
            self.fail("the write-back always ended before the signal arrived")


if __name__ == "__main__":
    unittest.main()
