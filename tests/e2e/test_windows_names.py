"""Skin names on Windows, through pipes under Wine: a name is stored as the ANSI code page
encodes it (code page 1252 here: Wine takes it from an English or UTF-8 locale), so a name given
on the command line is converted to it, shown and looked up as that code page reads it, and a
character the code page cannot hold is refused with nothing written; paths piped in a code page
rather than UTF-8 are read in it (with no console, in the ANSI code page; test_wine_console.py
pipes them from cmd in the console's). Runs only against the Windows build."""
import os
import subprocess
import unittest

from md2model import build_md2
from support import ON_WINDOWS, PATHMEND_BATCH, RUNNER, TempDir

EPEE = "skins/\u00e9p\u00e9e.pcx"
EPEE_1252 = EPEE.encode("cp1252")


def batch(args, stdin=b"", cwd=None, env=None):
    """Runs pathmend-batch; returns (stdout, stderr, exit status)."""
    result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args], input=stdin, cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return result.stdout, result.stderr, result.returncode


def stored_names(path):
    data = path.read_bytes()
    count, offset = int.from_bytes(data[20:24], "little"), int.from_bytes(data[44:48], "little")
    return [data[offset + 64 * i:offset + 64 * (i + 1)].split(b"\0")[0] for i in range(count)]


@unittest.skipUnless(ON_WINDOWS, "names are converted only on Windows")
class NamesInTheAnsiCodePage(unittest.TestCase):
    def setUp(self):
        self._dir = TempDir()
        self.dir = self._dir.__enter__()
        self.addCleanup(self._dir.__exit__, None, None, None)
        (self.dir / "base" / "skins").mkdir(parents=True)
        (self.dir / "base" / EPEE).write_bytes(b"image")

    def model(self, names, name="m.md2"):
        path = self.dir / name
        path.write_bytes(build_md2(names))
        return path

    def test_a_name_given_with_set_is_stored_in_the_ansi_code_page_and_found_by_check(self):
        path = self.model([b"old.pcx", b"skins/other.pcx"])
        out, err, status = batch(["rewrite", "--set", "1=" + EPEE, "m.md2"], cwd=self.dir)
        self.assertEqual(status, 0, err)
        self.assertEqual(stored_names(path), [EPEE_1252, b"skins/other.pcx"])
        # A name a Windows program stored the same way, and one stored as UTF-8 bytes, which the
        # game would read as other letters.
        self.model([EPEE_1252, EPEE.encode("utf-8")], "other.md2")
        out, err, status = batch(["check", "--base", "base", "m.md2", "other.md2"], cwd=self.dir)
        rows = [line.split(b"\t") for line in out.splitlines()]
        self.assertEqual([row[2:4] for row in rows], [
            [EPEE.encode("utf-8"), b"found"],
            [b"skins/other.pcx", b"missing"],
            [EPEE.encode("utf-8"), b"found"],
            ["skins/\u00c3\u00a9p\u00c3\u00a9e.pcx".encode("utf-8"), b"missing"],
        ])
        self.assertEqual(status, 1)
        out, _, status = batch(["list", "m.md2"], cwd=self.dir)
        self.assertEqual(out.splitlines()[0], b"m.md2\t1\t" + EPEE.encode("utf-8"))
        self.assertEqual(status, 0)

    def test_a_character_outside_the_ansi_code_page_is_refused_with_nothing_written(self):
        path = self.model([b"skins/old.pcx"])
        before = path.read_bytes()
        cases = [
            (["rewrite", "--set", "1=skins/\u6a21.pcx", "m.md2"], "\u6a21", "U+6A21"),
            (["rewrite", "--replace", "old=\u0141\u00f3d\u017a", "m.md2"], "\u0141", "U+0141"),
            (["rewrite", "--strip-prefix", "\u03a3/", "m.md2"], "\u03a3", "U+03A3"),
        ]
        for args, character, code in cases:
            with self.subTest(args=args):
                out, err, status = batch(args, cwd=self.dir)
                self.assertEqual((out, status), (b"", 2))
                self.assertIn(f'"{character}" ({code}) cannot be stored in the ANSI code page (1252)'.encode("utf-8"),
                              err)
                self.assertEqual(path.read_bytes(), before)

    def test_paths_from_a_pipe_in_utf8_or_a_code_page(self):
        folder = self.dir / "\u00c9p\u00e9es"
        folder.mkdir()
        for name in ("a.md2", "b.md2"):
            (folder / name).write_bytes(build_md2([b"a.pcx"]))
        lines = [
            "\u00c9p\u00e9es/a.md2".encode("utf-8"),
            "\u00c9p\u00e9es/b.md2".encode("cp1252"),  # not UTF-8: the ANSI code page, with no console
        ]
        out, err, status = batch(["list", "-"], stdin=b"\r\n".join(lines) + b"\r\n", cwd=self.dir)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), [f"\u00c9p\u00e9es/{name}\t1\ta.pcx".encode("utf-8")
                                            for name in ("a.md2", "b.md2")])


@unittest.skipUnless(ON_WINDOWS, "the long path form is Windows's")
class LongFormPaths(unittest.TestCase):
    def test_a_walk_and_a_check_under_long_form_paths(self):
        # "\\?\C:\..." takes no "/" and no "." or "..": children and bases must be joined with
        # "\" for the walk to reach the model and the check to find its image.
        with TempDir() as directory:
            models = directory / "baseq2" / "models" / "items" / "ammo"
            models.mkdir(parents=True)
            (models / "tris.md2").write_bytes(build_md2([b"models/items/ammo/skin.pcx", b"models/items/none.pcx"]))
            (models / "skin.pcx").write_bytes(b"image")
            root = "\\\\?\\Z:" + str(directory).replace("/", "\\")
            model = root + "\\baseq2\\models\\items\\ammo\\tris.md2"
            shown = model.replace("\\", "\\\\").encode()  # a backslash is shown doubled
            out, err, status = batch(["list", root + "\\baseq2\\models\\items"])
            self.assertEqual((out.splitlines(), status), ([shown + b"\t1\tmodels/items/ammo/skin.pcx",
                                                           shown + b"\t2\tmodels/items/none.pcx"], 0), err)
            out, err, status = batch(["check", "--base", root + "\\baseq2", root + "\\baseq2\\models"])
            self.assertEqual([line.split(b"\t")[3:] for line in out.splitlines()], [
                [b"found", (root + "\\baseq2\\models\\items\\ammo\\skin.pcx").replace("\\", "\\\\").encode()],
                [b"missing", b""],
            ], err)
            self.assertEqual(status, 1)

if __name__ == "__main__":
    unittest.main()
