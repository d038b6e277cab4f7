"""pathmend-batch's walks: each model handled once whatever the names that reach it, symbolic
links inside a walk followed only when asked, hidden and excluded names passed over, paths from
standard input opened exactly as listed, typed paths and bases found in any letter case, and a
letter-case search through directories that lead back to themselves ending at once in both
programs."""
import os
import subprocess
import unittest

from archives import build_pak, unpack_pak
from md2model import build_md2
from support import BANNER, ON_WINDOWS, POSIX_ONLY, TempDir, lines, run
from test_batch import batch, escape, stored_names

DEPTH = 31


@unittest.skipIf(ON_WINDOWS, POSIX_ONLY)
class EachModelOnce(unittest.TestCase):
    def tree(self, directory):
        (directory / "t" / "a").mkdir(parents=True)
        (directory / "t" / "b").mkdir()
        (directory / "outside").mkdir()
        model = directory / "t" / "a" / "tris.md2"
        model.write_bytes(build_md2([b"models/tank/skin.pcx"]))
        os.link(model, directory / "t" / "b" / "hard.md2")
        os.symlink("../a/tris.md2", directory / "t" / "b" / "soft.md2")
        os.symlink("../a", directory / "t" / "b" / "dir")
        (directory / "outside" / "x.md2").write_bytes(build_md2([b"models/out.pcx"]))
        os.symlink("../outside/x.md2", directory / "t" / "out.md2")
        return model

    def test_overlapping_arguments_hard_and_symbolic_links_rewrite_once(self):
        with TempDir() as directory:
            model = self.tree(directory)
            args = ["rewrite", "--replace", "tank/=tank/mk2/", "t", "t/a/tris.md2", "t/b/soft.md2"]
            out, err, status = batch([*args[:3], "--dry-run", *args[3:]], cwd=directory)
            self.assertEqual((out, status), (b"t/a/tris.md2\t1\tmodels/tank/skin.pcx\tmodels/tank/mk2/skin.pcx\n", 0))
            out, err, status = batch(args, cwd=directory)
            self.assertEqual((out, err, status), (b"", b"rewrote 1 of 1 model, 1 name (--replace 'tank/=tank/mk2/' 1)\n", 0))
            self.assertEqual(stored_names(model.read_bytes()), [b"models/tank/mk2/skin.pcx"])
            self.assertEqual(stored_names((directory / "outside" / "x.md2").read_bytes()), [b"models/out.pcx"])

    def test_links_followed_only_when_asked_or_named(self):
        with TempDir() as directory:
            self.tree(directory)
            out, err, status = batch(["list", "t"], cwd=directory)
            self.assertEqual((out, err, status), (b"t/a/tris.md2\t1\tmodels/tank/skin.pcx\n",
                                                  b"listed 1 model, 1 name\n", 0))
            out, err, status = batch(["list", "--follow", "t"], cwd=directory)
            self.assertEqual((out, err, status), (b"t/a/tris.md2\t1\tmodels/tank/skin.pcx\n"
                                                  b"t/out.md2\t1\tmodels/out.pcx\n",
                                                  b"listed 2 models, 2 names\n", 0))
            out, err, status = batch(["list", "t/out.md2"], cwd=directory)
            self.assertEqual((out, status), (b"t/out.md2\t1\tmodels/out.pcx\n", 0))


@unittest.skipIf(ON_WINDOWS, POSIX_ONLY)
class DirectoriesHeldOnTheWay(unittest.TestCase):
    def test_models_below_the_directories_held_open_are_all_found_and_rewritten(self):
        # The walk opens what is in a directory relative to it for the first 32 levels, and by
        # path below them.
        with TempDir() as directory:
            level = directory / "t"
            expected = []
            for depth in range(40):
                level.mkdir()
                (level / "m.md2").write_bytes(build_md2([b"d%02d.pcx" % depth]))
                expected.append(str((level / "m.md2").relative_to(directory)).encode() + b"\t1\td%02d.pcx\n" % depth)
                level = level / "s"
            for jobs in ("1", "4"):
                out, err, status = batch(["list", "-j", jobs, "t"], cwd=directory)
                self.assertEqual((out, err, status), (b"".join(expected), b"listed 40 models, 40 names\n", 0))
            out, err, status = batch(["rewrite", "--no-undo", "--ext", "png", "t"], cwd=directory)
            self.assertEqual((err, status), (b"rewrote 40 of 40 models, 40 names (--ext '.png' 40)\n", 0))
            out, err, status = batch(["list", "t"], cwd=directory)
            self.assertEqual(out, b"".join(expected).replace(b".pcx", b".png"))

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "mounting needs root")
    def test_a_file_system_mounted_inside_the_tree_keeps_its_own_files(self):
        # Two fresh tmpfs number their files alike: a model under the inner one, taken to be on
        # the outer one's device, would look like the outer model of the same number and be
        # passed over as already seen.
        with TempDir() as directory:
            outer = directory / "outer"
            outer.mkdir()
            if subprocess.run(["mount", "-t", "tmpfs", "none", str(outer)], stderr=subprocess.DEVNULL).returncode:
                self.skipTest("tmpfs cannot be mounted here")
            try:
                (outer / "in").mkdir()
                (outer / "a.md2").write_bytes(build_md2([b"a.pcx"]))
                subprocess.run(["mount", "-t", "tmpfs", "none", str(outer / "in")], check=True)
                try:
                    for name in ("b", "c"):
                        (outer / "in" / (name + ".md2")).write_bytes(build_md2([name.encode() + b".pcx"]))
                    numbers = {os.stat(outer / "a.md2").st_ino, os.stat(outer / "in" / "c.md2").st_ino}
                    for jobs in ("1", "4"):
                        out, err, status = batch(["list", "-j", jobs, "outer"], cwd=directory)
                        self.assertEqual(out, b"outer/a.md2\t1\ta.pcx\nouter/in/b.md2\t1\tb.pcx\n"
                                         b"outer/in/c.md2\t1\tc.pcx\n", (jobs, numbers))
                        self.assertEqual((err, status), (b"listed 3 models, 3 names\n", 0))
                finally:
                    subprocess.run(["umount", str(outer / "in")], check=True)
            finally:
                subprocess.run(["umount", str(outer)], check=True)


class WalkChoices(unittest.TestCase):
    def test_hidden_and_excluded_names(self):
        with TempDir() as directory:
            for name in ["t/.git/h.md2", "t/.h.md2", "t/old/o.md2", "t/m/old.md2", "t/m/new.md2"]:
                (directory / name).parent.mkdir(parents=True, exist_ok=True)
                (directory / name).write_bytes(build_md2([b"s.pcx"]))
            out, _, status = batch(["list", "t"], cwd=directory)
            self.assertEqual((out, status), (b"t/m/new.md2\t1\ts.pcx\nt/m/old.md2\t1\ts.pcx\nt/old/o.md2\t1\ts.pcx\n", 0))
            out, _, status = batch(["list", "--hidden", "--exclude", "old*", "--exclude", "m/new.md2", "t"],
                                   cwd=directory)
            self.assertEqual((out, status), (b"t/.git/h.md2\t1\ts.pcx\nt/.h.md2\t1\ts.pcx\n", 0))

    @unittest.skipIf(ON_WINDOWS, POSIX_ONLY)
    def test_listed_paths_open_exactly_and_typed_ones_resolve_letter_case(self):
        with TempDir() as directory:
            (directory / "Q2" / "BASEQ2" / "models").mkdir(parents=True)
            (directory / "Q2" / "BASEQ2" / "models" / "skin.pcx").write_bytes(b"image")
            (directory / "T").mkdir()
            (directory / "T" / "A.md2").write_bytes(build_md2([b"models/skin.pcx"]))
            # a.md2 is gone (or never was): its letter-case twin does not stand in for it.
            out, err, status = batch(["list", "-"], stdin=b"T/A.md2\nT/a.md2\n", cwd=directory)
            self.assertEqual(out, b"T/A.md2\t1\tmodels/skin.pcx\n")
            self.assertIn(b"T/a.md2", err)
            self.assertIn(b"No such file or directory", err)
            self.assertEqual(status, 1)
            out, err, status = batch(["check", "--base", "q2/baseq2", "t/a.MD2"], cwd=directory)
            self.assertEqual((out, status), (b"T/A.md2\t1\tmodels/skin.pcx\tfound\tQ2/BASEQ2/models/skin.pcx\n", 0))


@unittest.skipIf(ON_WINDOWS, POSIX_ONLY)
class DirectoriesLeadingBackToThemselves(unittest.TestCase):
    """"a -> ." and "A -> .": a name DEPTH levels deep has 2^DEPTH spellings of one directory."""

    def test_both_programs_end_at_once(self):
        with TempDir() as directory:
            os.symlink(".", directory / "a")
            os.symlink(".", directory / "A")
            typed = "A/" * DEPTH + "x.md2"
            out, status = run([typed], cwd=directory, timeout=60)
            self.assertEqual((out, status), (BANNER + lines(f"ERROR: {typed.lower()} not found!"), 0))
            skin = b"A/" * 29 + b"x.pcx"
            (directory / "m.md2").write_bytes(build_md2([skin]))
            out, err, status = batch(["check", "--base", ".", "m.md2"], cwd=directory, timeout=60)
            self.assertEqual((out, status), (b"m.md2\t1\t" + skin + b"\tmissing\t\n", 1))


@unittest.skipUnless(ON_WINDOWS, "a long path in the \\\\?\\ form is a Windows path")
class LongPathForm(unittest.TestCase):
    def test_walk_and_check_under_a_long_path(self):
        with TempDir() as directory:
            (directory / "t" / "a").mkdir(parents=True)
            (directory / "base" / "models").mkdir(parents=True)
            (directory / "base" / "models" / "skin.pcx").write_bytes(b"image")
            (directory / "t" / "a" / "one.md2").write_bytes(build_md2([b"models/skin.pcx"]))
            long = "\\\\?\\Z:" + str(directory).replace("/", "\\")
            out, err, status = batch(["check", "--base", long + "\\base", long + "\\t"])
            # Children joined with "\\", as the long form needs; the output doubles each "\\".
            model = escape((long + "\\t\\a\\one.md2").encode())
            image = escape((long + "\\base\\models\\skin.pcx").encode())
            self.assertEqual((out, status), (model + b"\t1\tmodels/skin.pcx\tfound\t" + image + b"\n", 0))

    def test_a_pak_under_a_long_path_is_listed_and_rewritten(self):
        with TempDir() as directory:
            other = b"other member's bytes"
            pak = directory / "pak0.pak"
            pak.write_bytes(build_pak([("models/one.md2", build_md2([b"Models\\Skin.PCX"])), ("pics/x.pcx", other)]))
            long = "\\\\?\\Z:" + str(directory).replace("/", "\\") + "\\pak0.pak"
            member = escape((long + ":models/one.md2").encode())
            out, err, status = batch(["list", long])
            self.assertEqual((out, status), (member + b"\t1\tModels\\\\Skin.PCX\n", 0), err)
            out, err, status = batch(["rewrite", "--slashes", "--lower", long])
            self.assertEqual((out, status), (b"", 0), err)
            members = unpack_pak(pak.read_bytes())
            self.assertEqual(stored_names(members["models/one.md2"]), [b"models/skin.pcx"])
            self.assertEqual(members["pics/x.pcx"], other)


if __name__ == "__main__":
    unittest.main()
