"""The renaming job through pipes: the report, the listing, the refusals and the bytes written."""
import os
import shutil
import struct
import subprocess
import unittest

from md2model import build_md2, header_field, skin_field
from support import BANNER, ON_WINDOWS, PATHMEND, TempDir, command, lines, run

DETAIL = lines("  OPTION: Detail is ON.")


def report(path, counts):
    """The verbose header report for a model made by build_md2 with the given skin count."""
    return lines(f"  Opening {path}", "  SKIN: 256x192x8", f"  TOTAL OF SKINS: {counts}",
                 "  MODEL INFOS:", "  Verticles: 3", "  TextCoords: 3", "  Triangles: 1",
                 "  GLCommands: 11", "  Frames: 1")


def listing(index, name: bytes):
    return lines(f"Skin[{index}] basedir relative filename:", b"  " + name)


class RenamingJob(unittest.TestCase):
    def setUp(self):
        self._temp = TempDir()
        self.dir = self._temp.__enter__()

    def tearDown(self):
        subprocess.run(["chattr", "-R", "-i", str(self.dir)], capture_output=True)
        self._temp.__exit__(None, None, None)

    def model(self, data: bytes, name="m.md2"):
        (self.dir / name).write_bytes(data)
        return self.dir / name

    def edit(self, data: bytes, answers: bytes, verbose=False):
        """Runs the job on a model holding `data`; returns (output after the banner, status, new bytes)."""
        path = self.model(data)
        out, status = run(["m", "-v"] if verbose else ["m"], stdin=answers, cwd=self.dir)
        self.assertTrue(out.startswith(BANNER))
        return out[len(BANNER):], status, path.read_bytes()

    def assert_only_table_changed(self, before: bytes, after: bytes, names):
        offset = header_field(before, "skin_offset")
        table = b"".join(skin_field(n) for n in names)
        self.assertEqual(after[:offset], before[:offset])
        self.assertEqual(after[offset:offset + len(table)], table)
        self.assertEqual(after[offset + len(table):], before[offset + len(table):])

    def test_verbose_report_listing_and_write_back(self):
        data = build_md2([b"models/old/a.pcx", b"models/old/b.pcx"])
        out, status, after = self.edit(data, b"models/new/a.pcx\r\nmodels/new/b.pcx\r\n", verbose=True)
        self.assertEqual(out, DETAIL + report("m.md2", 2) + listing(1, b"models/old/a.pcx")
                         + listing(2, b"models/old/b.pcx"))
        self.assertEqual(status, 0)
        self.assertEqual(len(after), len(data))
        self.assert_only_table_changed(data, after, [b"models/new/a.pcx", b"models/new/b.pcx"])

    def test_plain_listing_shows_nothing_else(self):
        data = build_md2([b"a.pcx", b"b.pcx"])
        out, status, _ = self.edit(data, b"x\ny\n")
        self.assertEqual(out, listing(1, b"a.pcx") + listing(2, b"b.pcx"))
        self.assertEqual(status, 0)

    def test_answer_fields_from_a_file(self):
        names = [b"first", b"a, b ", b"third", b"", b"\xc3\xa9t\xe9", b"", b""]
        data = build_md2([b"old"] * len(names))
        answers = b'first,"a, b " ,  third\r\n\n\xc3\xa9t\xe9\r,\n'
        out, status, after = self.edit(data, answers)
        self.assertEqual(status, 0)
        self.assertEqual(out, b"".join(listing(i + 1, b"old") for i in range(len(names))))
        self.assert_only_table_changed(data, after, names)

    def test_stored_names_are_listed_up_to_their_first_zero(self):
        full = b"n" * 64
        table = full + b"short\0garbage".ljust(64, b"\0")
        data = build_md2([], raw_skin_fields=table)
        out, _, after = self.edit(data, b"", verbose=False)
        self.assertEqual(out, listing(1, full) + listing(2, b"short"))
        self.assert_only_table_changed(data, after, [b"", b""])

    def test_long_answers_are_cut_and_warned_about(self):
        data = build_md2([b"a", b"b", b"c"])
        answers = b"x" * 100 + b"\n" + b"y" * 64 + b"\n" + b"z" * 63 + b"\n"
        out, status, after = self.edit(data, answers)
        warning = lines("WARNING: New name stored as 64 bytes with no terminator")
        self.assertEqual(out, listing(1, b"a") + warning + listing(2, b"b") + warning + listing(3, b"c"))
        self.assertEqual(status, 0)
        self.assert_only_table_changed(data, after, [b"x" * 64, b"y" * 64, b"z" * 63])

    def test_counts_print_as_unsigned(self):
        data = build_md2([b"a"], overrides={"vertex_count": 0xFFFFFFFF})
        out, _, _ = self.edit(data, b"", verbose=True)
        self.assertIn(lines("  Verticles: 4294967295"), out)

    def test_files_that_are_left_alone(self):
        wrong = lines("Format is not IDP2")
        cases = [
            ("lower-case magic", b"idp2" + build_md2([b"a"])[4:], lines("  Opening m.md2") + wrong),
            ("three bytes", b"IDP", lines("  Opening m.md2") + wrong),
            ("empty", b"", lines("  Opening m.md2") + wrong),
            ("magic alone", b"IDP2", lines("  Opening m.md2", "  SKIN: 0x0x0", "  TOTAL OF SKINS: 0")
             + lines("There's no skins bound to this model")),
            ("no skins", build_md2([]), lines("  Opening m.md2", "  SKIN: 256x192x8", "  TOTAL OF SKINS: 0")
             + lines("There's no skins bound to this model")),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                out, status, after = self.edit(data, b"answer\n", verbose=True)
                self.assertEqual(out, DETAIL + expected)
                self.assertEqual(status, 0)
                self.assertEqual(after, data)

    def test_refused_tables(self):
        model = build_md2([b"a", b"b"])
        cases = [
            ("over the header", {"skin_offset": 12}, "ERROR: Skin table overlaps the header"),
            ("out of reach", {"skin_offset": 0x7FFFFFFF}, "ERROR: Skin table is out of reach"),
            ("far out of reach", {"skin_offset": 0xFFFFFFF0}, "ERROR: Skin table is out of reach"),
            ("over the model data", {"skin_count": 3}, "ERROR: Skin table overlaps the model data"),
            ("over the frames", {"skin_offset": header_field(model, "frame_offset") + 8},
             "ERROR: Skin table overlaps the model data"),
            ("too many skins", {"skin_count": 0x80000000, "skin_offset": 100000},
             "ERROR: Not enough memory for 2147483648 skins"),
            ("more than memory", {"skin_count": 0x7FFFFFFF, "skin_offset": 100000},
             "ERROR: Not enough memory for 2147483647 skins"),
        ]
        for label, overrides, message in cases:
            with self.subTest(label):
                data = build_md2([b"a", b"b"], overrides=overrides)
                out, status, after = self.edit(data, b"x\ny\n")
                self.assertEqual(out, lines(message))
                self.assertEqual(status, 0)
                self.assertEqual(after, data)

    def test_header_cut_short_reads_zero_offset_and_is_refused(self):
        data = build_md2([b"a"])[:40]
        out, _, after = self.edit(data, b"x\n", verbose=True)
        self.assertTrue(out.endswith(lines("  Frames: 0", "ERROR: Skin table overlaps the header")))
        self.assertEqual(after, data)

    def test_table_past_the_end_extends_the_file(self):
        base = build_md2([b"a"])
        offset = len(base) + 100
        data = build_md2([b"a"], overrides={"skin_offset": offset})
        out, status, after = self.edit(data, b"one\ntwo\n")
        self.assertEqual(out, listing(1, b""))
        self.assertEqual(status, 0)
        self.assertEqual(after, data + b"\0" * (offset - len(data)) + skin_field(b"one"))

    def test_input_that_ends_early_empties_the_remaining_entries(self):
        data = build_md2([b"a", b"b", b"c"])
        out, status, after = self.edit(data, b"only")
        self.assertEqual(status, 0)
        self.assertEqual(out, listing(1, b"a") + listing(2, b"b") + listing(3, b"c"))
        self.assert_only_table_changed(data, after, [b"only", b"", b""])

    def test_closed_standard_input_reads_as_ended(self):
        # With standard input closed, the model file must not take its place (it would be read
        # as answers and its offsets moved under the job's feet). The model is larger than one
        # buffer of the file so that part of it is still unread when the answers are asked.
        data = build_md2([b"a", b"b"], frames=400)
        path = self.model(data)
        result = subprocess.run(command(["m"]), cwd=self.dir, stdout=subprocess.PIPE,
                                preexec_fn=lambda: os.close(0), timeout=60)
        self.assertEqual(result.stdout, BANNER + listing(1, b"a") + listing(2, b"b"))
        self.assertEqual(result.returncode, 0)
        self.assert_only_table_changed(data, path.read_bytes(), [b"", b""])

    def test_write_failure_on_an_unwritable_file(self):
        data = build_md2([b"a"])
        path = self.model(data)
        if subprocess.run(["chattr", "+i", str(path)], capture_output=True).returncode != 0:
            self.skipTest("cannot make a file immutable here")
        out, status = run(["m"], stdin=b"new\n", cwd=self.dir)
        # The reason is the system's own text: Windows reports a file it may not write as a
        # refused access, where Linux says the operation is not permitted.
        reason = "Permission denied" if ON_WINDOWS else "Operation not permitted"
        self.assertEqual(out, BANNER + listing(1, b"a")
                         + lines(f"ERROR: Could not write the new names to m.md2: {reason}"))
        self.assertEqual(status, 1)
        self.assertEqual(path.read_bytes(), data)

    def test_write_failure_on_a_full_disk(self):
        small = self.dir / "small"
        small.mkdir()
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", str(small)],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a small file system here")
        try:
            data = build_md2([b"a"], overrides={"skin_offset": 20000})
            (small / "m.md2").write_bytes(data)
            (small / "filler").write_bytes(b"f" * 8192)  # the rest of the file system's pages
            out, status = run(["m"], stdin=b"new\n", cwd=small)
            self.assertEqual(out, BANNER + listing(1, b"")
                             + lines("ERROR: Could not write the new names to m.md2: No space left on device"))
            self.assertEqual(status, 1)
        finally:
            subprocess.run(["umount", str(small)], capture_output=True)


class WhichFileIsEdited(unittest.TestCase):
    """Names that differ only in letter case: the name as typed wins, then the lower-cased name,
    then the first entry equal to it without regard to case that is a plain file; whatever the
    entry, the messages show the lower-cased name."""

    OLD = build_md2([b"models/old/a.pcx"])
    NEW_NAME = b"models/new/a.pcx"
    NEW = OLD.replace(skin_field(b"models/old/a.pcx"), skin_field(NEW_NAME))
    EXPECTED_OUT = listing(1, b"models/old/a.pcx")

    def snapshot(self):
        """Every entry under the scratch directory with its kind and, for files, its bytes."""
        state = {}
        for path in sorted(self.dir.rglob("*")):
            if path.is_symlink():
                state[path] = ("link", os.readlink(path))
            elif path.is_fifo():
                state[path] = ("fifo",)
            elif path.is_dir():
                state[path] = ("dir",)
            else:
                state[path] = ("file", path.read_bytes())
        return state

    @unittest.skipIf(ON_WINDOWS, "names that differ only in letter case, FIFOs and dangling links are POSIX matters")
    def test_the_accepted_entry_is_the_one_edited(self):
        def fifo(name):
            return lambda: os.mkfifo(self.dir / name)

        def dangling(name):
            return lambda: os.symlink("nowhere.md2", self.dir / name)

        def directory(name):
            return lambda: (self.dir / name).mkdir()

        cases = [
            # models, other entries, argument, entry edited, name shown
            (["Model.MD2", "model.md2"], [], "Model.MD2", "Model.MD2", "model.md2"),
            (["Model.MD2", "model.md2"], [], "model.md2", "model.md2", "model.md2"),
            (["Model.MD2", "model.md2"], [], "MODEL", "model.md2", "model.md2"),
            (["Sub/m.md2", "sub/m.md2"], [], "Sub/m", "Sub/m.md2", "sub/m.md2"),
            (["Sub/m.md2", "sub/m.md2"], [], "sub/m", "sub/m.md2", "sub/m.md2"),
            (["x.Md2"], [directory("X.MD2")], "x", "x.Md2", "x.md2"),
            (["x.Md2"], [directory("X.MD2")], "X.MD2", "x.Md2", "x.md2"),
            (["pipe.MD2"], [fifo("Pipe.md2")], "Pipe", "pipe.MD2", "pipe.md2"),
            (["gone.MD2"], [dangling("Gone.md2")], "Gone", "gone.MD2", "gone.md2"),
        ]
        for models, others, argument, edited, shown in cases:
            with self.subTest(argument=argument, models=models), TempDir() as self.dir:
                for name in models:
                    (self.dir / name).parent.mkdir(exist_ok=True)
                    (self.dir / name).write_bytes(self.OLD)
                for make in others:
                    make()
                expected = self.snapshot()
                expected[self.dir / edited] = ("file", self.NEW)
                out, status = run([argument, "-v"], stdin=self.NEW_NAME + b"\r\n", cwd=self.dir)
                self.assertEqual(out, BANNER + DETAIL + report(shown, 1) + self.EXPECTED_OUT)
                self.assertEqual(status, 0)
                self.assertEqual(self.snapshot(), expected)

    @unittest.skipUnless(not ON_WINDOWS and hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to run the program as another user")
    def test_a_directory_that_may_be_entered_but_not_listed(self):
        # Run as nobody: the model lies in a directory with mode 711, so the name can be looked up
        # but the directory cannot be read.
        with TempDir() as scratch:
            scratch.chmod(0o711)
            program = scratch / "pathmend"
            shutil.copy(PATHMEND, program)
            program.chmod(0o755)
            unlisted = scratch / "d"
            unlisted.mkdir()
            model = unlisted / "m.md2"
            model.write_bytes(self.OLD)
            model.chmod(0o666)
            unlisted.chmod(0o711)
            result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     str(program), "d/m", "-v"], input=self.NEW_NAME + b"\r\n",
                                    stdout=subprocess.PIPE, cwd=scratch, timeout=60)
            self.assertEqual(result.stdout, BANNER + DETAIL + report("d/m.md2", 1) + self.EXPECTED_OUT)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(model.read_bytes(), self.NEW)


if __name__ == "__main__":
    unittest.main()
