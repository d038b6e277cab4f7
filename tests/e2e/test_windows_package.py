"""What the Windows ZIP holds for its users, from the build's package folder: README.txt and the
manuals as text a cmd window and Notepad read alike, and fix-mod-tree.cmd run by Wine's cmd from
a folder holding it beside the programs, with nothing on PATH, answered through standard input
(Wine has no choice.exe, so the script's set /p takes the answer). Runs only against the Windows
build."""
import shutil
import subprocess
import unittest

from md2model import build_md2
from support import BUILD_DIR, ON_WINDOWS, PATHMEND_BATCH, RUNNER, TempDir

PACKAGE = BUILD_DIR / "package"
ARTIST = "C:\\Users\\art\\q2\\baseq2\\"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def stored_names(path):
    data = path.read_bytes()
    count, offset = int.from_bytes(data[20:24], "little"), int.from_bytes(data[44:48], "little")
    return [data[offset + 64 * i:offset + 64 * (i + 1)].split(b"\0")[0] for i in range(count)]


@unittest.skipUnless(ON_WINDOWS, "the Windows package")
class WindowsPackage(unittest.TestCase):
    def test_texts_have_cr_lf_line_ends_and_readme_only_ascii(self):
        for name in ("README.txt", "pathmend.txt", "pathmend-batch.txt", "fix-mod-tree.cmd"):
            with self.subTest(name):
                data = (PACKAGE / name).read_bytes()
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        readme = (PACKAGE / "README.txt").read_bytes()
        # Code pages 437 (type in cmd) and 1252 (Notepad) show the same letters only for ASCII.
        self.assertEqual([b for b in readme if b >= 0x80], [])
        for manual in ("pathmend.txt", "pathmend-batch.txt"):
            self.assertIn(b"\r\nWINDOWS\r\n", (PACKAGE / manual).read_bytes())

    def test_fix_mod_tree_runs_from_the_unzipped_folder_and_asks_before_writing(self):
        with TempDir() as directory:
            unzipped = directory / "pathmend"
            unzipped.mkdir()
            shutil.copy(PATHMEND_BATCH, unzipped)
            shutil.copy(PACKAGE / "fix-mod-tree.cmd", unzipped)
            models = directory / "baseq2" / "models" / "ogre"
            models.mkdir(parents=True)
            (models / "skin.pcx").write_bytes(b"image")
            model = models / "tris.md2"
            names = [f"{ARTIST}models\\ogre\\skin.pcx".encode(), f"{ARTIST}models\\ogre\\pain.pcx".encode()]
            model.write_bytes(build_md2(names))
            before = model.read_bytes()

            def fix(prefix, answer):
                return subprocess.run([*RUNNER, "cmd", "/c", windows_path(unzipped / "fix-mod-tree.cmd"),
                                       "baseq2\\models", "baseq2", prefix],
                                      input=answer, cwd=directory, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=120)

            # The prefix with backslashes, and "n": the dry run shows the change, nothing is written.
            result = fix(ARTIST, b"n\r\n")
            self.assertIn(b"models/ogre/skin.pcx", result.stdout, result.stderr)
            self.assertEqual(model.read_bytes(), before)
            # With forward slashes, and "y": rewritten, then the missing image is listed.
            result = fix(ARTIST.replace("\\", "/"), b"y\r\n")
            self.assertEqual(stored_names(model), [b"models/ogre/skin.pcx", b"models/ogre/pain.pcx"],
                             result.stdout + result.stderr)
            # The check ran on the rewritten tree (its lines go through findstr /v, which Wine's
            # findstr does not know, so only its summary on standard error is seen here).
            self.assertIn(b"checked 1 model, 2 names: 1 found, 0 case, 0 ext, 0 slashes, 0 prefix, 0 empty, 1 missing",
                          result.stderr)


if __name__ == "__main__":
    unittest.main()
