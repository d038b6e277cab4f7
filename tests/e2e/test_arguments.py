"""The command line through pipes: exact output bytes and exit status for each way a run ends."""
import os
import re
import subprocess
import unittest
from pathlib import Path

from md2model import build_md2
from support import BANNER, ON_WINDOWS, PATHMEND, RUNNER, USAGE, TempDir, lines, run

NO_INPUT = lines("ERROR: No input file!")
DETAIL = lines("  OPTION: Detail is ON.")
REPLACE = lines("  OPTION: Always replace existing files.")


def not_found(path):
    return lines(f"ERROR: {path} not found!")


def _words(line):
    """The words of a line of the shared table: quoted strings with their escapes undone, and
    bare words."""
    words = []
    for quoted, bare in re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', line):
        if bare:
            words.append(bare)
        else:
            words.append(re.sub(r"\\(.)", lambda m: "\t" if m.group(1) == "t" else m.group(1), quoted))
    return words


def _walk_cases():
    """The files of the shared table of argument walks (tests/data/argument_walk_cases.txt), and
    its cases as (arguments, output after the banner); a job run on one of the files, none of
    them a model, ends at the magic."""
    files, cases = [], []
    for line in (Path(__file__).resolve().parents[1] / "data" / "argument_walk_cases.txt").read_text().splitlines():
        if line.startswith("# Files:"):
            files = line.split()[2:]
        if not line.strip() or line.startswith("#"):
            continue
        words = _words(line)
        arrow = words.index("->")
        args, results, expected = words[:arrow], iter(words[arrow + 1:]), b""
        for what in results:
            if what == "usage":
                expected += USAGE
            elif what == "detail":
                expected += DETAIL
            elif what == "replace":
                expected += REPLACE
            elif what == "warning":
                expected += lines(f'WARNING: Option unknown "{next(results)}"')
            elif what == "no-input":
                expected += NO_INPUT
            elif what == "not-found":
                expected += not_found(next(results))
            else:
                path, _ = next(results), next(results)
                opening = lines(f"  Opening {path}") if "detail" in words[arrow:] else b""
                expected += opening + lines("Format is not IDP2")
        cases.append((args, expected))
    return files, cases


WALK_FILES, WALK_CASES = _walk_cases()


class ArgumentWalk(unittest.TestCase):
    def setUp(self):
        self._temp = TempDir()
        self.dir = self._temp.__enter__()
        # Not models: the job stops at once with the magic message, which shows it was reached.
        for name in WALK_FILES:
            (self.dir / name).write_bytes(b"NOPE")

    def tearDown(self):
        self._temp.__exit__(None, None, None)

    def check(self, args, expected_after_banner):
        out, status = run(args, cwd=self.dir)
        self.assertEqual(out, BANNER + expected_after_banner, args)
        self.assertEqual(status, 0, args)

    def test_switches_and_their_messages(self):
        self.assertGreaterEqual(len(WALK_CASES), 20)
        for args, expected in WALK_CASES:
            with self.subTest(args=args):
                self.check(args, expected)

    def test_only_plain_files_count_as_present(self):
        (self.dir / ".hidden.md2").write_bytes(b"NOPE")
        (self.dir / "folder.md2").mkdir()
        names = [".hidden.md2", "folder.md2"]
        # A FIFO is a POSIX file type: Windows has nothing like it in a directory.
        if not ON_WINDOWS:
            os.mkfifo(self.dir / "pipe.md2")
            names.append("pipe.md2")
        for name in names:
            with self.subTest(name=name):
                self.check([name], not_found(name))

    def test_directories_resolve_without_regard_to_case(self):
        model_dir = self.dir / "Models" / "Soldier"
        model_dir.mkdir(parents=True)
        (model_dir / "Tris.MD2").write_bytes(b"NOPE")
        self.check(["models/soldier/tris"], lines("Format is not IDP2"))

    @unittest.skipIf(ON_WINDOWS, "the Windows build expands wildcards itself (WindowsNames below)")
    def test_a_wildcard_argument_is_not_expanded_by_the_program(self):
        # The shell expands wildcards; the program takes "*" as a pattern for the presence test
        # only. The pattern finds the valid model, but the open takes the name literally: nothing
        # opens, which is said with the system's reason (a file that did not open is not taken
        # for one of another format), and the model and the directory stay as they were.
        models = self.dir / "models"
        models.mkdir()
        model = build_md2([b"models/a/skin.pcx"])
        (models / "tris.md2").write_bytes(model)
        out, status = run(["-v", "*.md2"], stdin=b"new/skin.pcx\r\n", cwd=models)
        self.assertEqual(out, BANNER + DETAIL + lines("  Opening *.md2",
                                                      "ERROR: Could not read *.md2: No such file or directory"))
        self.assertEqual(status, 0)
        self.assertEqual((models / "tris.md2").read_bytes(), model)
        self.assertEqual(sorted(p.name for p in models.iterdir()), ["tris.md2"])

    def test_walk_stops_after_argument_255(self):
        out, status = run(["-x"] * 300, cwd=self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(out, BANNER + lines('WARNING: Option unknown "-x"') * 255 + NO_INPUT)


@unittest.skipUnless(ON_WINDOWS, "names the Windows build takes from its wide command line")
class WindowsNames(unittest.TestCase):
    """Names as Windows passes them: the wide command line, its wildcards expanded by the program,
    paths of any length and in any script, and messages in the console's code page (437 here)."""

    def setUp(self):
        self._temp = TempDir()
        self.dir = self._temp.__enter__()
        self.addCleanup(self._temp.__exit__, None, None, None)
        self.model = build_md2([b"old.pcx"])

    def edit(self, args, cwd=None, via=None):
        """Runs a verbose edit giving the one skin the name new.pcx; returns (output after the
        banner and the detail line, status). With `via`, the command line is the text given,
        written as it stands into a batch file that Wine's cmd runs."""
        if via is None:
            out, status = run(["-v", *args], stdin=b"new.pcx\r\n", cwd=cwd or self.dir)
        else:
            program = "Z:" + str(PATHMEND).replace("/", "\\")
            (self.dir / "run.bat").write_bytes(f"@{program} -v {via}\r\n".encode())
            result = subprocess.run([*RUNNER, "cmd", "/c", "run.bat"], input=b"new.pcx\r\n",
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir, timeout=60)
            out, status = result.stdout, result.returncode
        self.assertTrue(out.startswith(BANNER + DETAIL), out)
        return out[len(BANNER + DETAIL):], status

    @staticmethod
    def opened(shown: bytes):
        return lines(b"  Opening " + shown)

    def assert_rewritten(self, path):
        self.assertEqual(path.read_bytes(), build_md2([b"new.pcx"]))

    def test_a_path_longer_than_260_characters(self):
        deep = self.dir.joinpath(*["d" * 60] * 5)
        deep.mkdir(parents=True)
        path = deep / "long.md2"
        path.write_bytes(self.model)
        relative = "/".join(["d" * 60] * 5) + "/long"
        absolute = "Z:" + str(path)
        self.assertGreater(len(absolute), 260)
        for label, name in (("relative", relative), ("absolute", absolute), ("long form", "\\\\?\\" + absolute.replace("/", "\\"))):
            with self.subTest(label):
                path.write_bytes(self.model)
                out, status = self.edit([name])
                shown = (name if name.endswith(".md2") else name + ".md2").lower()
                self.assertTrue(out.startswith(self.opened(shown.encode())), out)
                self.assertEqual(status, 0)
                self.assert_rewritten(path)

    def test_a_name_outside_the_ansi_code_page_is_the_file_edited(self):
        # Through the narrow command line this name arrived as "??.md2", a pattern that matched
        # ab.md2. The console cannot show the two letters: the message has "?" for each.
        (self.dir / "ab.md2").write_bytes(self.model)
        path = self.dir / "\u6a21\u578b.md2"
        path.write_bytes(self.model)
        out, status = self.edit(["\u6a21\u578b"])
        self.assertTrue(out.startswith(self.opened(b"??.md2")), out)
        self.assertEqual(status, 0)
        self.assert_rewritten(path)
        self.assertEqual((self.dir / "ab.md2").read_bytes(), self.model)
        # With a wildcard beside such a letter the name is still no pattern: it names no file.
        path.write_bytes(self.model)
        out, status = self.edit(["\u6a21?"])
        self.assertEqual(out, not_found("??.md2"))
        self.assertEqual(status, 0)
        self.assertEqual(path.read_bytes(), self.model)
        self.assertEqual((self.dir / "ab.md2").read_bytes(), self.model)

    def test_a_name_with_accented_letters_of_the_ansi_code_page(self):
        # Lower-casing touches A to Z only; the file system finds "Caf\u00e9" by either case. The
        # message shows the letter in code page 437 (\u00c9 is 0x90).
        path = self.dir / "Caf\u00e9.md2"
        path.write_bytes(self.model)
        out, status = self.edit(["CAF\u00c9"])
        self.assertTrue(out.startswith(self.opened(b"caf\x90.md2")), out)
        self.assertEqual(status, 0)
        self.assert_rewritten(path)

    def test_unquoted_wildcards_are_expanded_and_quoted_ones_are_not(self):
        # Where Wine differs: a program started from Linux gets a command line that Wine builds
        # from its Linux arguments, quoting each as needed, so a quote given here would arrive as
        # a literal quote. A batch file run by Wine's cmd hands the program its line as written,
        # quotes included, as a Windows console does; from there Wine behaves as Windows.
        # Unquoted, the pattern stands for the one model whose name matches (letter case aside),
        # which is edited; quoted, it is taken as it stands: the presence test finds a match, but
        # no file is named "*.md2", so nothing opens (said with the system's reason) and the model
        # is left as it was.
        path = self.dir / "Tank.MD2"
        path.write_bytes(self.model)
        (self.dir / "notes.txt").write_bytes(b"not a model")
        out, status = self.edit([], via='"*.md2"')
        self.assertEqual(out, lines("  Opening *.md2", "ERROR: Could not read *.md2: Invalid argument"))
        self.assertEqual(status, 0)
        self.assertEqual(path.read_bytes(), self.model)
        out, status = self.edit([], via="*.md2")
        self.assertTrue(out.startswith(self.opened(b"tank.md2")), out)
        self.assertEqual(status, 0)
        self.assert_rewritten(path)


if __name__ == "__main__":
    unittest.main()
