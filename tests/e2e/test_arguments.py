"""The command line through pipes: exact output bytes and exit status for each way a run ends."""
import os
import re
import unittest
from pathlib import Path

from md2model import build_md2
from support import BANNER, ON_WINDOWS, USAGE, TempDir, lines, run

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

    @unittest.skipIf(ON_WINDOWS, "the Windows start-up code expands wildcards (the test below)")
    def test_a_wildcard_argument_is_not_expanded_by_the_program(self):
        # The shell expands wildcards; the program takes "*" as a pattern for the presence test
        # only. The pattern finds the valid model, but the open takes the name literally: nothing
        # opens, the job reads no model, and the model and the directory stay as they were.
        models = self.dir / "models"
        models.mkdir()
        model = build_md2([b"models/a/skin.pcx"])
        (models / "tris.md2").write_bytes(model)
        out, status = run(["-v", "*.md2"], stdin=b"new/skin.pcx\r\n", cwd=models)
        self.assertEqual(out, BANNER + DETAIL + lines("  Opening *.md2", "Format is not IDP2"))
        self.assertEqual(status, 0)
        self.assertEqual((models / "tris.md2").read_bytes(), model)
        self.assertEqual(sorted(p.name for p in models.iterdir()), ["tris.md2"])

    @unittest.skipUnless(ON_WINDOWS, "on Linux the shell expands wildcards, not the program")
    def test_the_windows_start_up_code_expands_a_wildcard_argument(self):
        self.check(["-v", "sol*.md2"], DETAIL + lines("  Opening soldier.md2", "Format is not IDP2"))

    def test_walk_stops_after_argument_255(self):
        out, status = run(["-x"] * 300, cwd=self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(out, BANNER + lines('WARNING: Option unknown "-x"') * 255 + NO_INPUT)


if __name__ == "__main__":
    unittest.main()
