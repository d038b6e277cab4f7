"""pathmend-batch keeps a batch going and its models whole when one model or another run gets in
the way: a header claiming an enormous table, another run holding a model, a file-size limit."""
import os
import subprocess
import unittest

from md2model import HEADER_SIZE, SKIN_NAME_SIZE, build_md2, skin_field
from support import ON_WINDOWS, PATHMEND_BATCH, RUNNER, TempDir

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


class TableBounds(unittest.TestCase):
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


if __name__ == "__main__":
    unittest.main()
