"""pathmend-batch keeps a batch going and its models whole when one model or another run gets in
the way: a header claiming an enormous table, another run holding a model, a file-size limit."""
import fcntl
import os
import subprocess
import time
import unittest
from contextlib import contextmanager

from md2model import HEADER_SIZE, SKIN_NAME_SIZE, build_md2, skin_field
from support import ON_WINDOWS, PATHMEND, PATHMEND_BATCH, POSIX_ONLY, RUNNER, TempDir

MOST_SKINS = 65536


def batch(args, stdin=b"", cwd=None, timeout=120, **popen):
    """Runs pathmend-batch; returns (stdout, stderr, exit status)."""
    result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args], input=stdin, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **popen)
    return result.stdout, result.stderr, result.returncode


def head(path, size=HEADER_SIZE + SKIN_NAME_SIZE):
    with open(path, "rb") as model:
        return model.read(size)


def claimed_table(path, skins):
    """A model whose header claims `skins` skins right after the header, over a sparse file long
    enough to hold them all."""
    path.write_bytes(build_md2([b"a.pcx"], overrides={
        "skin_count": skins, "texcoord_offset": 0, "triangle_offset": 0, "frame_offset": 0,
        "glcommand_offset": 0, "end_offset": 0}))
    os.truncate(path, HEADER_SIZE + SKIN_NAME_SIZE * skins)


def table_at(path, skins, offset, size):
    """A model of `size` bytes whose header puts a table of `skins` names at `offset`."""
    data = build_md2([b"far.pcx"], overrides={
        "skin_count": skins, "skin_offset": offset, "texcoord_offset": 0, "triangle_offset": 0,
        "frame_offset": 0, "glcommand_offset": 0, "end_offset": 0})
    data = data[:HEADER_SIZE].ljust(size, b"\0")
    data = data[:offset] + skin_field(b"far.pcx") + data[offset + SKIN_NAME_SIZE:]
    path.write_bytes(data[:size])


@unittest.skipIf(ON_WINDOWS, "an immutable file is a Linux file attribute")
class UnwritableModel(unittest.TestCase):
    def test_a_walked_model_that_cannot_be_written_says_why_and_stays_as_it_was(self):
        for undo in ([], ["--no-undo"]):
            with self.subTest(undo=undo), TempDir() as directory:
                (directory / "a.md2").write_bytes(build_md2([b"a.pcx"]))
                data = build_md2([b"b.pcx"])
                (directory / "b.md2").write_bytes(data)
                if subprocess.run(["chattr", "+i", str(directory / "b.md2")], capture_output=True).returncode:
                    self.skipTest("cannot make a file immutable here")
                try:
                    out, err, status = batch(["rewrite", *undo, "--ext", "png", "."], cwd=directory,
                                             env={**os.environ, "XDG_STATE_HOME": str(directory / "state")})
                finally:
                    subprocess.run(["chattr", "-i", str(directory / "b.md2")], check=True)
                self.assertEqual((out, status), (b"", 1))
                self.assertEqual(err.split(b"\n")[:2], [
                    b"ERROR: Could not write the new names to ./b.md2: Operation not permitted",
                    b"rewrote 1 of 2 models, 1 name (--ext '.png' 1); 1 failed"])
                self.assertEqual((directory / "b.md2").read_bytes(), data)


class TableBounds(unittest.TestCase):
    def test_a_table_past_the_end_is_refused_whether_or_not_the_first_read_reached_it(self):
        # The first read of a model brings its first 4 KiB: a table inside them, one past a file
        # shorter than that, one beyond them in a longer file (inside it or not).
        with TempDir() as directory:
            (directory / "a.md2").write_bytes(build_md2([b"a.pcx"]))
            table_at(directory / "b.md2", 2, 1000, 1000 + SKIN_NAME_SIZE + 1)
            table_at(directory / "c.md2", 30, 8000, 8000 + 30 * SKIN_NAME_SIZE)
            table_at(directory / "d.md2", 31, 8000, 8000 + 30 * SKIN_NAME_SIZE)
            before = {name: (directory / name).read_bytes() for name in ("b.md2", "d.md2")}
            refusals = (b"ERROR: ./b.md2: Skin table lies past the end of the file\n"
                        b"ERROR: ./d.md2: Skin table lies past the end of the file\n")
            out, err, status = batch(["list", "-j", "1", "."], cwd=directory)
            self.assertEqual(out, b"./a.md2\t1\ta.pcx\n./c.md2\t1\tfar.pcx\n"
                             + b"".join(b"./c.md2\t%d\t\n" % i for i in range(2, 31)))
            self.assertEqual((err, status), (refusals + b"listed 4 models, 31 names; 2 refused\n", 1))
            out, err, status = batch(["rewrite", "--no-undo", "--ext", "png", "."], cwd=directory)
            self.assertEqual((out, status), (b"", 1))
            self.assertEqual(err, refusals + b"rewrote 2 of 4 models, 2 names (--ext '.png' 2); 2 refused\n")
            for name, data in before.items():
                self.assertEqual((directory / name).read_bytes(), data, name)

    @unittest.skipIf(ON_WINDOWS, "a sparse file of 256 GiB")
    def test_a_model_claiming_too_many_skins_is_refused_and_the_run_goes_on(self):
        cases = [(MOST_SKINS, None), (MOST_SKINS + 1, b"65537"), (2 ** 32 - 1, b"4294967295")]
        for skins, claimed in cases:
            with self.subTest(skins=skins), TempDir() as directory:
                (directory / "a.md2").write_bytes(build_md2([b"a.pcx"]))
                claimed_table(directory / "b.md2", skins)
                (directory / "c.md2").write_bytes(build_md2([b"c.pcx"]))
                before = head(directory / "b.md2")
                out, err, status = batch(["rewrite", "--ext", "png", "."], cwd=directory)
                self.assertEqual(out, b"")
                self.assertEqual((directory / "a.md2").read_bytes()[HEADER_SIZE:HEADER_SIZE + 64],
                                 skin_field(b"a.png"))
                self.assertEqual((directory / "c.md2").read_bytes()[HEADER_SIZE:HEADER_SIZE + 64],
                                 skin_field(b"c.png"))
                if claimed is None:
                    self.assertEqual(status, 0, err)
                    continue
                self.assertEqual(status, 1)
                self.assertIn(b"ERROR: ./b.md2: the header claims " + claimed
                              + b" skins, more than the 65536 a model may have here", err)
                self.assertIn(b"rewrote 2 of 3 models, 2 names (--ext '.png' 2); 1 refused", err)
                self.assertEqual(head(directory / "b.md2"), before)


def table(path, skins=1):
    with open(path, "rb") as model:
        model.seek(HEADER_SIZE)
        return [field.split(b"\0")[0] for field in
                (model.read(SKIN_NAME_SIZE) for _ in range(skins))]


@contextmanager
def another_run_holding(path):
    """This test process as another run: it holds the model's lock (a POSIX record lock, which an
    open-file-description lock meets) until the block ends. Yields the descriptor it holds it on."""
    descriptor = os.open(path, os.O_RDWR)
    try:
        fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield descriptor
    finally:
        os.close(descriptor)  # the lock goes with it


def wait_until_open_for_writing(pid, path, timeout=30):
    """Waits until process `pid` has `path` open for reading and writing."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") != str(path):
                    continue
                with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                    flags = int(next(l for l in info if l.startswith("flags:")).split()[1], 8)
                if flags & os.O_ACCMODE == os.O_RDWR:
                    return
        except (FileNotFoundError, ProcessLookupError):
            pass
        time.sleep(0.005)
    raise AssertionError(f"{pid} never opened {path} for writing")


@unittest.skipIf(ON_WINDOWS, POSIX_ONLY)
class Locks(unittest.TestCase):
    def test_a_model_another_run_holds_is_refused_unwritten_by_both_programs(self):
        with TempDir() as directory:
            for name in (b"a", b"b"):
                (directory / (name.decode() + ".md2")).write_bytes(build_md2([name + b".pcx"]))
            before = (directory / "a.md2").read_bytes()
            with another_run_holding(directory / "a.md2"):
                out, err, status = batch(["rewrite", "--ext", "png", "."], cwd=directory)
                answered = subprocess.run([str(PATHMEND), "a.md2"], input=b"x.pcx\n", cwd=directory,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(status, 1)
            self.assertIn(b"ERROR: ./a.md2 is in use by another run; the new names were not written\n", err)
            self.assertRegex(err, rb"rewrote 1 of 2 models, 1 name .*; 1 failed")
            self.assertIn(b"ERROR: a.md2 is in use by another run; the new names were not written\r\n",
                          answered.stdout)
            self.assertEqual(answered.returncode, 1)
            self.assertEqual((directory / "a.md2").read_bytes(), before)
            self.assertEqual(table(directory / "b.md2"), [b"b.png"])

    def test_a_run_waiting_for_the_lock_reads_the_table_again_and_loses_no_update(self):
        # The run reads the table, then waits for the lock this test holds; meanwhile the test,
        # as the other run, rewrites a name and lets go. The waiting run must see the new name.
        with TempDir() as directory:
            model = directory / "a.md2"
            model.write_bytes(build_md2([b"a.pcx"]))
            with another_run_holding(model) as held:
                process = subprocess.Popen([str(PATHMEND_BATCH), "rewrite", "--ext", "png", "a.md2"],
                                           cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                wait_until_open_for_writing(process.pid, model)
                os.pwrite(held, skin_field(b"other.tga"), HEADER_SIZE)
            out, err = process.communicate(timeout=60)
            self.assertEqual(process.returncode, 1, err)
            self.assertIn(b"ERROR: a.md2 changed during the run; the new names were not written\n", err)
            self.assertEqual(table(model), [b"other.tga"])

    def test_two_runs_at_once_lose_no_update(self):
        # Two rewrites of the same tree whose rules commute: each model ends with both changes,
        # or the run whose change it lacks reported it as failed.
        with TempDir() as directory:
            models = [directory / f"m{k:03}.md2" for k in range(200)]
            for model in models:
                model.write_bytes(build_md2([b"models\\skin.pcx"]))
            runs = [subprocess.Popen([str(PATHMEND_BATCH), "rewrite", *rule, "."], cwd=directory,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    for rule in (["--slashes"], ["--ext", "png"])]
            errors = [run.communicate(timeout=120)[1] for run in runs]
            lost = []
            for model in models:
                name = table(model)[0]
                reported = [f"./{model.name}".encode() in err for err in errors]
                if (b"\\" in name and not reported[0]) or (name.endswith(b".pcx") and not reported[1]):
                    lost.append((model.name, name))
            self.assertEqual(lost, [])


if __name__ == "__main__":
    unittest.main()
