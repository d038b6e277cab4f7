"""The renaming job through pipes: the report, the listing, the refusals and the bytes written."""
import os
import resource
import select
import shutil
import signal
import struct
import subprocess
import time
import unittest

from md2model import build_md2, header_field, pack_header, skin_field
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
        out, _, after = self.edit(data, b"\n\n", verbose=False)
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
        end = len(model)
        # (label, header overrides, bytes added after the model, sparse length or None, message)
        cases = [
            ("over the header", {"skin_offset": 12}, b"", None, "ERROR: Skin table overlaps the header"),
            ("out of reach", {"skin_offset": 0x7FFFFFFF}, b"", None, "ERROR: Skin table is out of reach"),
            ("far out of reach", {"skin_offset": 0xFFFFFFF0}, b"", None, "ERROR: Skin table is out of reach"),
            ("over the model data", {"skin_count": 3}, b"", None, "ERROR: Skin table overlaps the model data"),
            ("over the frames", {"skin_offset": header_field(model, "frame_offset") + 8}, b"", None,
             "ERROR: Skin table overlaps the model data"),
            ("wholly past the end", {"skin_offset": end + 100}, b"", None,
             "ERROR: Skin table lies past the end of the file"),
            ("starting at the end", {"skin_offset": end}, b"", None, "ERROR: Skin table lies past the end of the file"),
            ("partly past the end", {"skin_offset": end}, b"p" * 127, None,
             "ERROR: Skin table lies past the end of the file"),
            # Tables inside sparse files large enough to hold them: the count alone is refused.
            ("too many skins", {"skin_count": 0x80000000, "skin_offset": 100000}, b"", 100000 + 64 * 0x80000000,
             "ERROR: Not enough memory for 2147483648 skins"),
            ("more than memory", {"skin_count": 0x7FFFFFFF, "skin_offset": 100000}, b"", 100000 + 64 * 0x7FFFFFFF,
             "ERROR: Not enough memory for 2147483647 skins"),
        ]
        for label, overrides, tail, sparse_length, message in cases:
            with self.subTest(label):
                data = build_md2([b"a", b"b"], overrides=overrides) + tail
                path = self.model(data)
                if sparse_length is not None:
                    os.truncate(path, sparse_length)
                before = os.stat(path)
                out, status = run(["m"], stdin=b"x\ny\n", cwd=self.dir)
                self.assertEqual(out, BANNER + lines(message))
                self.assertEqual(status, 0)
                after = os.stat(path)
                self.assertEqual((after.st_size, after.st_mtime_ns, after.st_blocks),
                                 (before.st_size, before.st_mtime_ns, before.st_blocks))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(len(data)), data)

    def test_a_small_file_claiming_a_huge_table_is_refused_at_once(self):
        # 68 bytes: the header alone, with 10^8 skins at 68 and every section empty. Asking all
        # those questions would take minutes and gigabytes; the run's time limit would end it.
        fields = {"magic": b"IDP2", "version": 8, "skin_width": 256, "skin_height": 256, "frame_size": 52,
                  "skin_count": 10 ** 8, "vertex_count": 0, "texcoord_count": 0, "triangle_count": 0,
                  "glcommand_count": 0, "frame_count": 0, "skin_offset": 68, "texcoord_offset": 68,
                  "triangle_offset": 68, "frame_offset": 68, "glcommand_offset": 68, "end_offset": 68}
        data = pack_header(fields)
        self.assertEqual(len(data), 68)
        out, status, after = self.edit(data, b"", verbose=True)
        self.assertEqual(out, DETAIL + lines("  Opening m.md2", "  SKIN: 256x256x8", "  TOTAL OF SKINS: 100000000",
                                             "  MODEL INFOS:", "  Verticles: 0", "  TextCoords: 0", "  Triangles: 0",
                                             "  GLCommands: 0", "  Frames: 0",
                                             "ERROR: Skin table lies past the end of the file"))
        self.assertEqual(status, 0)
        self.assertEqual(after, data)

    def test_header_cut_short_reads_zero_offset_and_is_refused(self):
        data = build_md2([b"a"])[:40]
        out, _, after = self.edit(data, b"x\n", verbose=True)
        self.assertTrue(out.endswith(lines("  Frames: 0", "ERROR: Skin table overlaps the header")))
        self.assertEqual(after, data)

    def test_table_ending_at_the_end_of_the_file_is_rewritten(self):
        base = build_md2([b"a"])
        data = build_md2([b"a"], overrides={"skin_offset": len(base)}) + skin_field(b"last")
        out, status, after = self.edit(data, b"one\ntwo\n")
        self.assertEqual(out, listing(1, b"last"))
        self.assertEqual(status, 0)
        self.assertEqual(after, data[:len(base)] + skin_field(b"one"))

    def test_answers_that_run_out_leave_the_model_as_it_was(self):
        # An answer is missing when its field meets the end of the input before any byte other
        # than blanks; an empty field ended by a line end, a comma or a closing quote is an answer.
        data = build_md2([b"a", b"b", b"c"])
        everything = listing(1, b"a") + listing(2, b"b") + listing(3, b"c")

        def ran_out(skin):
            return lines(f"ERROR: The answers ran out at skin {skin} of 3; the new names were not written")

        # (label, answers, verbose, output after the banner, status, names written or None)
        cases = [
            ("empty input", b"", False, everything + ran_out(1), 1, None),
            ("fewer answers than skins", b"one\r\ntwo\r\n", False, everything + ran_out(3), 1, None),
            ("one answer, comma-ended", b"one,", False, everything + ran_out(2), 1, None),
            ("only blanks after the last line end", b"one\ntwo\n \t ", False, everything + ran_out(3), 1, None),
            ("last answer without a line end", b"one\ntwo\nthree", False, everything, 0,
             [b"one", b"two", b"three"]),
            ("quoted empty answer at the end", b'one\ntwo\n""', False, everything, 0, [b"one", b"two", b""]),
            ("an empty line", b"one\n\nthree\n", False, everything, 0, [b"one", b"", b"three"]),
            ("with -v", b"one\n", True, DETAIL + report("m.md2", 3) + everything + ran_out(2), 1, None),
        ]
        for label, answers, verbose, expected, expected_status, names in cases:
            with self.subTest(label):
                out, status, after = self.edit(data, answers, verbose=verbose)
                self.assertEqual(out, expected)
                self.assertEqual(status, expected_status)
                if names is None:
                    self.assertEqual(after, data)
                else:
                    self.assert_only_table_changed(data, after, names)
        with self.subTest("the null device: a safe listing"):
            path = self.model(data)
            result = subprocess.run(command(["m"]), cwd=self.dir, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, timeout=60)
            self.assertEqual(result.stdout, BANNER + everything + ran_out(1))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(path.read_bytes(), data)
        if not ON_WINDOWS:
            with self.subTest("input that cannot be read: the system's reason"):
                path = self.model(data)
                directory = os.open(self.dir, os.O_RDONLY)
                try:
                    result = subprocess.run(command(["m"]), cwd=self.dir, stdin=directory,
                                            stdout=subprocess.PIPE, timeout=60)
                finally:
                    os.close(directory)
                self.assertEqual(result.stdout, BANNER + everything + lines(
                    "ERROR: The answers could not be read at skin 1 of 3: Is a directory; "
                    "the new names were not written"))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(path.read_bytes(), data)
        with self.subTest("no skins need no answers"):
            data = build_md2([])
            out, status, after = self.edit(data, b"")
            self.assertEqual(out, lines("There's no skins bound to this model"))
            self.assertEqual(status, 0)
            self.assertEqual(after, data)

    def test_answers_with_a_byte_order_mark(self):
        # Notepad's UTF-8 opens with a mark that is no part of the first name; UTF-16 (Notepad's
        # "Unicode", PowerShell's redirection) cannot be cut into names and is refused before any
        # skin is listed. The answers come from a file, as they would from "< answers.txt".
        data = build_md2([b"a", b"b", b"c"])
        refused = lines("ERROR: The answers are UTF-16 text; save them as UTF-8 or ANSI")
        everything = listing(1, b"a") + listing(2, b"b") + listing(3, b"c")
        text = "one\r\ntwo\r\nthr\u00e9e\r\n"
        # (label, answers file, verbose, output after the banner, status, names written or None)
        cases = [
            ("UTF-8 with a mark", b"\xef\xbb\xbf" + text.encode("utf-8"), False, everything, 0,
             [b"one", b"two", b"thr\xc3\xa9e"]),
            ("UTF-16 little-endian", b"\xff\xfe" + text.encode("utf-16-le"), False, refused, 1, None),
            ("UTF-16 big-endian", b"\xfe\xff" + text.encode("utf-16-be"), True,
             DETAIL + report("m.md2", 3) + refused, 1, None),
            ("the mark alone", b"\xff\xfe", False, refused, 1, None),
        ]
        for label, answers, verbose, expected, expected_status, names in cases:
            with self.subTest(label):
                path = self.model(data)
                (self.dir / "answers.txt").write_bytes(answers)
                with open(self.dir / "answers.txt", "rb") as stdin:
                    result = subprocess.run(command(["m", "-v"] if verbose else ["m"]), cwd=self.dir, stdin=stdin,
                                            stdout=subprocess.PIPE, timeout=60)
                self.assertEqual(result.stdout, BANNER + expected)
                self.assertEqual(result.returncode, expected_status)
                if names is None:
                    self.assertEqual(path.read_bytes(), data)
                else:
                    self.assert_only_table_changed(data, path.read_bytes(), names)
        with self.subTest("UTF-16 through a pipe: refused, whenever its bytes arrive"):
            path = self.model(data)
            out, status = run(["m"], stdin=b"\xff\xfe" + text.encode("utf-16-le"), cwd=self.dir)
            self.assertTrue(out.endswith(refused), out)
            self.assertNotIn(b"ran out", out)
            self.assertEqual(status, 1)
            self.assertEqual(path.read_bytes(), data)

    def test_a_program_answers_skin_by_skin_through_a_pipe(self):
        # Each skin's two listing lines reach the pipe before its answer is read, so a program can
        # read a stored name and answer from it; it waits for each listing before answering.
        names = [b"models/a/skin.pcx", b"models/b/pain.pcx", b"models/c/alt.pcx"]
        data = build_md2(names)
        path = self.model(data)
        process = subprocess.Popen(command(["m"]), cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        out = b""
        try:
            for index, name in enumerate(names, start=1):
                expected = BANNER + b"".join(listing(k, n) for k, n in enumerate(names[:index], start=1))
                deadline = time.monotonic() + 30
                while len(out) < len(expected):
                    ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
                    self.assertTrue(ready, f"the listing of skin {index} never came before its answer")
                    chunk = os.read(process.stdout.fileno(), 4096)
                    self.assertTrue(chunk, "the program ended early")
                    out += chunk
                self.assertEqual(out, expected)
                stored = out.split(b"\r\n")[-2][2:]
                process.stdin.write(stored.replace(b"models/", b"textures/") + b"\n")
                process.stdin.flush()
        finally:
            process.stdin.close()
            rest = process.stdout.read()
            process.wait(timeout=60)
        self.assertEqual(rest, b"")
        self.assertEqual(process.returncode, 0)
        self.assert_only_table_changed(data, path.read_bytes(), [n.replace(b"models/", b"textures/") for n in names])

    def test_closed_standard_input_has_no_answers(self):
        # With standard input closed, the model file must not take its place (it would be read
        # as answers and its offsets moved under the job's feet). The model is larger than one
        # buffer of the file so that part of it is still unread when the answers are asked.
        data = build_md2([b"a", b"b"], frames=400)
        path = self.model(data)
        result = subprocess.run(command(["m"]), cwd=self.dir, stdout=subprocess.PIPE,
                                preexec_fn=lambda: os.close(0), timeout=60)
        self.assertEqual(result.stdout, BANNER + listing(1, b"a") + listing(2, b"b")
                         + lines("ERROR: The answers ran out at skin 1 of 2; the new names were not written"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(path.read_bytes(), data)

    def test_the_model_as_its_own_answers_is_refused(self):
        # Standard input opened on the model itself, under its own name or another link to it,
        # would store the model's bytes as its names; a copy of it is only a strange answer file.
        data = build_md2([b"a", b"b"])
        refused = DETAIL + report("m.md2", 2) + lines("ERROR: The answers would be read from the model file itself")
        cases = [("the model", "m.md2", True), ("a second link", "link.md2", True), ("a copy", "copy.md2", False)]
        for label, source, is_refused in cases:
            with self.subTest(label):
                path = self.model(data)
                for name in ("link.md2", "copy.md2"):
                    if (self.dir / name).exists():
                        (self.dir / name).unlink()
                os.link(path, self.dir / "link.md2")
                (self.dir / "copy.md2").write_bytes(data)
                with open(self.dir / source, "rb") as stdin:
                    result = subprocess.run(command(["m", "-v"]), cwd=self.dir, stdin=stdin,
                                            stdout=subprocess.PIPE, timeout=60)
                if is_refused:
                    self.assertEqual(result.stdout, BANNER + refused)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(path.read_bytes(), data)
                else:
                    self.assertTrue(result.stdout.startswith(BANNER + DETAIL + report("m.md2", 2) + listing(1, b"a")))
                    self.assertNotIn(b"model file itself", result.stdout)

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

    def test_write_failure_at_a_file_size_limit(self):
        # The process may write no byte past 2,048; the table of 32 entries ends at 2,116. On
        # Linux the limit is checked before the first byte and nothing is written. Windows has
        # no such limit of its own: under Wine the bytes before 2,048 reach the file and the rest
        # do not, and the failure counts as having reached the file.
        skins = 32
        data = build_md2([b"a"] * skins)
        path = self.model(data)
        answers = b"".join(b"n%d\n" % k for k in range(skins))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))

        result = subprocess.run(command(["m"]), input=answers, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.dir, preexec_fn=limited, timeout=60)
        listed = BANNER + b"".join(listing(k + 1, b"a") for k in range(skins))
        self.assertEqual(result.returncode, 1)
        if not ON_WINDOWS:
            self.assertEqual(result.stdout, listed + lines(
                "ERROR: Could not write the new names to m.md2: the skin table would end at byte 2116, "
                "past the file-size limit of 2048 bytes"))
            self.assertEqual(path.read_bytes(), data)
            return
        self.assertEqual(result.stdout, listed + lines(
            "ERROR: Could not write the new names to m.md2: Invalid argument; the skin table is partly rewritten"))
        table = 68 + 64 * skins
        rewritten = data[:68] + b"".join(skin_field(b"n%d" % k) for k in range(skins)) + data[table:]
        after = path.read_bytes()
        self.assertEqual((after[:2048], after[2048:]), (rewritten[:2048], data[2048:]))

    @unittest.skipIf(ON_WINDOWS, "Wine reports a full tmpfs as an invalid argument and may write part of a block")
    def test_write_failure_on_a_full_disk(self):
        # A file system of three pages. The model's table lies in a hole of the file (pages not
        # stored yet), so each page of it that is written needs room: with none, or with one
        # page free for a table of four, the room is found missing before the first byte, and
        # nothing reaches the file.
        small = self.dir / "small"
        small.mkdir()
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", str(small)],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a small file system here")
        reason = "ERROR: Could not write the new names to m.md2: No space left on device"
        cases = [
            ("no page free", 1, 8192, reason),
            ("one page free", 256, 4096, reason),
        ]
        try:
            for label, skins, filler, message in cases:
                with self.subTest(label):
                    table = 8192
                    path = small / "m.md2"
                    path.write_bytes(build_md2([b"a"], overrides={"skin_offset": table, "skin_count": skins}))
                    os.truncate(path, table + 64 * skins)
                    (small / "filler").write_bytes(b"f" * filler)
                    answers = b"".join(b"new%d\n" % k for k in range(skins))
                    out, status = run(["m"], stdin=answers, cwd=small)
                    self.assertEqual(out, BANNER + b"".join(listing(k + 1, b"") for k in range(skins))
                                     + lines(message))
                    self.assertEqual(status, 1)
                    after = path.read_bytes()
                    written = [after[table + 64 * k:table + 64 * (k + 1)] for k in range(skins)]
                    self.assertEqual(written, [bytes(64)] * skins)
                    path.unlink()
                    (small / "filler").unlink()
        finally:
            subprocess.run(["umount", str(small)], capture_output=True)

    @unittest.skipIf(ON_WINDOWS, "answers through a FIFO need a POSIX system")
    def test_a_file_changed_between_answers_is_not_written(self):
        # The answers come through a FIFO, so the file can be changed while a question is open.
        data = build_md2([b"a", b"b"])
        other = build_md2([b"x", b"y"], frames=2)

        def empty(path):
            path.write_bytes(b"")

        def replace(path):
            (self.dir / "x.md2").write_bytes(other)
            os.link(path, self.dir / "old-link")  # keeps the first file to look at afterwards
            shutil.copy(self.dir / "x.md2", self.dir / "tmp")
            os.rename(self.dir / "tmp", path)

        def rewrite_keeping_time(path):
            # Same size, and the modification time set back: only the change time tells.
            before = os.stat(path)
            with open(path, "r+b") as f:
                f.seek(300)
                f.write(b"XXXX")
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))

        changed = lines("ERROR: m.md2 changed during the run; the new names were not written")
        cases = [
            ("left alone", lambda path: None, b"", 0, build_md2([b"one", b"two"])),
            ("emptied", empty, changed, 1, b""),
            ("replaced by a rename", replace, changed, 1, other),
            ("rewritten with its time put back", rewrite_keeping_time, changed, 1, data[:300] + b"XXXX" + data[304:]),
        ]
        for label, change, last_line, expected_status, expected_bytes in cases:
            with self.subTest(label):
                path = self.model(data)
                out, status = self.answer_through_fifo(path, change)
                self.assertEqual(out, BANNER + listing(1, b"a") + listing(2, b"b") + last_line)
                self.assertEqual(status, expected_status)
                self.assertEqual(path.read_bytes(), expected_bytes)
                if (self.dir / "old-link").exists():
                    self.assertEqual((self.dir / "old-link").read_bytes(), data)
                    (self.dir / "old-link").unlink()

    def answer_through_fifo(self, path, change):
        """Gives the first answer, waits for the second question, calls change(path), then gives
        the second answer; returns (stdout, status)."""
        fifo = self.dir / "answers"
        if fifo.exists():
            fifo.unlink()
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        writer = os.open(fifo, os.O_WRONLY)
        os.set_blocking(reader, True)
        process = subprocess.Popen([str(PATHMEND), "m"], cwd=self.dir, stdin=reader, stdout=subprocess.PIPE)
        os.close(reader)
        try:
            os.write(writer, b"one\n")
            # Output is flushed before each wait for input: the second listing means the first
            # answer is in and the second question is open.
            expected = BANNER + listing(1, b"a") + listing(2, b"b")
            out = b""
            while len(out) < len(expected):
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    break
                out += chunk
            self.assertEqual(out, expected)
            change(path)
            os.write(writer, b"two\n")
        finally:
            os.close(writer)
        rest, _ = process.communicate(timeout=60)
        return out + rest, process.returncode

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
            # Every case variant of a directory is tried, in byte order, until one holds the file.
            (["Sub/M.md2"], [directory("sub")], "sub/m", "Sub/M.md2", "sub/m.md2"),
            (["a/B/m.md2"], [directory("A"), directory("A/b")], "a/b/m", "a/B/m.md2", "a/b/m.md2"),
        ]
        for models, others, argument, edited, shown in cases:
            with self.subTest(argument=argument, models=models), TempDir() as self.dir:
                for name in models:
                    (self.dir / name).parent.mkdir(parents=True, exist_ok=True)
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
