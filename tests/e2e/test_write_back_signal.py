"""A signal that would end or stop the run, sent while the new names are being written back, waits
until the whole table is written and the file closed: the table is then wholly new, and the run
ends by the signal (status 128 + n, as a shell reports it) or stops, to finish when continued."""
import os
import resource
import signal
import subprocess
import time
import unittest

from md2model import HEADER_SIZE, build_md2, skin_field
from support import ON_WINDOWS, PATHMEND, TempDir

# Every signal whose default action ends the run and that does not come from a fault of the
# program itself, and those that stop it. SIGPIPE and SIGXFSZ are not here: the program ignores them.
ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1,
          signal.SIGUSR2, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGSYS, signal.SIGIO,
          signal.SIGPWR, getattr(signal, "SIGSTKFLT", 16), signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]
STOPPING = [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]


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


def process_state(pid: int):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def own_process_group():
    # A group of its own within the session, so that a stop signal is not thrown away as one sent
    # to an orphaned group would be; and no core files, which some of the signals would write.
    os.setpgid(0, 0)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@unittest.skipIf(ON_WINDOWS, "POSIX signals and /proc; the Windows build holds console control events instead")
class WriteBackSignal(unittest.TestCase):
    def interrupt_write_back(self, directory, skins, signal_number):
        """Runs a rename of `skins` skins and sends the signal once the first new bytes reach the
        file. Returns (exit status, held, stopped, bytes before, bytes after); held tells whether
        the process was seen holding the signal back after it was sent, i.e. still writing;
        stopped whether it then stopped (it is continued to finish)."""
        data = build_md2([old_name(k) for k in range(skins)])
        path = directory / "m.md2"
        path.write_bytes(data)
        # An old modification time, so that the first write of the run shows as a change.
        os.utime(path, ns=(10 ** 18, 10 ** 18))
        answers = directory / "answers.txt"
        answers.write_bytes(b"".join(new_name(k) + b"\n" for k in range(skins)))
        bit = 1 << (signal_number - 1)
        with open(answers, "rb") as stdin:
            process = subprocess.Popen([str(PATHMEND), "m"], cwd=directory, stdin=stdin,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=own_process_group)
        held = stopped = False
        try:
            while process.poll() is None and os.stat(path).st_mtime_ns == 10 ** 18:
                time.sleep(0.0005)
            if process.poll() is None:
                os.kill(process.pid, signal_number)
                masks = signal_masks(process.pid)
                held = masks is not None and bool(masks[0] & bit) and bool(masks[1] & bit)
                if signal_number in STOPPING:
                    deadline = time.monotonic() + 300
                    while process.poll() is None and time.monotonic() < deadline:
                        if process_state(process.pid) == "T":
                            stopped = True
                            break
                        time.sleep(0.001)
                    after_stop = path.read_bytes()
                    os.kill(process.pid, signal.SIGCONT)
        finally:
            status = process.wait(timeout=300)
        return status, held, stopped, data, after_stop if stopped else path.read_bytes()

    def test_each_held_signal_waits_for_the_whole_table(self):
        # The signal must arrive while the table is being written, which only the process's
        # signal masks can show: seen blocked and pending after the signal was sent. When the
        # write-back ended too soon for that, a larger table is tried. Every attempt must leave
        # a whole table either way.
        with TempDir() as directory:
            for signal_number in ENDING + STOPPING:
                with self.subTest(signal=signal.Signals(signal_number).name
                                  if signal_number in signal.Signals._value2member_map_ else signal_number):
                    self.check_signal(directory, signal_number)

    def check_signal(self, directory, signal_number):
        stops = signal_number in STOPPING
        for skins in (250_000, 1_000_000, 2_000_000):
            status, held, stopped, before, after = self.interrupt_write_back(directory, skins, signal_number)
            table_end = HEADER_SIZE + 64 * skins
            self.assertEqual(len(after), len(before))
            self.assertEqual(after[:HEADER_SIZE], before[:HEADER_SIZE])
            self.assertEqual(after[table_end:], before[table_end:])
            # The signal came after the first new bytes: no old name may be left, also when the
            # run stopped (the table as the stopped run left it).
            new_table = b"".join(skin_field(new_name(k)) for k in range(skins))
            self.assertTrue(after[HEADER_SIZE:table_end] == new_table, "the signal cut the write-back short")
            self.assertIn(status, (0,) if stops else (-signal_number, 0),
                          "the run ends by the signal, or ended before it")
            if held:
                if stops:
                    self.assertTrue(stopped, "the held stop took effect after the write-back")
                else:
                    self.assertEqual(status, -signal_number)
                return
        self.fail("the write-back always ended before the signal arrived")


if __name__ == "__main__":
    unittest.main()
