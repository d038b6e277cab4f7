"""pathmend-batch's plans on the generated tree of a couple of hundred models: a dry run saved,
edited and applied with --plan (and undone by its journal), a stale OLD refusing its model whole,
a plan line that cannot be read writing nothing, models inside a pak, and `check --plan` piped
into `rewrite --plan -` leaving no skin that is found only in another letter case, with another
extension or with slashes."""
import os
import subprocess
import unittest
from pathlib import Path

from archives import build_pak, unpack_pak
from md2model import build_md2
from support import ON_WINDOWS, PATHMEND_BATCH, POSIX_ONLY, RUNNER, TempDir
import test_batch as tb
from test_batch import LONG_NAME, Tree, batch, escape, ordered, shown, snapshot, stored_names

USAGE_TAIL = b"Run with --help for more information.\n"


def tearDownModule():
    tb.tearDownModule()


def plan_line(path: bytes, skin: int, old: bytes, new: bytes) -> bytes:
    """A plan's line for stored names, as the program shows them."""
    return b"%s\t%d\t%s\t%s\n" % (escape(path), skin, escape(shown(old)), escape(shown(new)))


def names_of(path: Path):
    return stored_names(path.read_bytes())


class PlansOnATree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Tree.make()

    def test_a_dry_run_edited_is_the_plan_and_its_journal_undoes_it(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            before = snapshot(root)
            plan, err, status = batch(["rewrite", "--dry-run", "--slashes", "--lower", "tree"], cwd=directory)
            self.assertEqual(status, 1, err)  # the 64-byte name and the broken model are refused
            lines = plan.splitlines(keepends=True)
            self.assertGreater(len(lines), 200)
            # The review: one rename dropped, one made another way, the rest kept.
            dropped = lines.pop(0)
            edited_at = next(i for i, line in enumerate(lines) if line.startswith(b"tree/d1/odd.md2\t4\t"))
            path, skin, old, _ = lines[edited_at].rstrip(b"\n").split(b"\t")
            lines[edited_at] = b"\t".join([path, skin, old, b"tab\\there\\x01 caf\xc3\xa9"]) + b"\n"
            (directory / "plan").write_bytes(b"".join(lines))

            out, err, status = batch(["rewrite", "--dry-run", "--plan", "plan"], cwd=directory)
            self.assertEqual((out, status), (b"".join(lines), 0), err)
            self.assertEqual(snapshot(root), before)

            out, err, status = batch(["rewrite", "--plan", "plan", "--undo", "j.jsonl"], cwd=directory)
            models = {line.split(b"\t")[0] for line in lines}
            self.assertEqual((out, status), (b"", 0), err)
            self.assertEqual(err, b"rewrote %d of %d models, %d names\nundo: pathmend-batch undo j.jsonl\n"
                             % (len(models), len(models), len(lines)))
            planned = {}
            for line in lines:
                path, skin, _, new = line.rstrip(b"\n").split(b"\t")
                planned[(path, int(skin))] = tb.unescape(new)
            after = snapshot(root)
            for relative, names in Tree.models.items():
                path = b"tree/" + relative
                model = root / os.fsdecode(relative)
                expected = [planned.get((path, i + 1), shown(name)) for i, name in enumerate(names)]
                if path in models:
                    self.assertEqual([shown(n) for n in names_of(model)], expected, path)
                else:
                    self.assertEqual(after[model], before[model], path)  # not even opened for a write
            dropped_path, dropped_skin = dropped.split(b"\t")[:2]
            self.assertEqual(names_of(root / os.fsdecode(dropped_path[5:]))[int(dropped_skin) - 1],
                             Tree.models[dropped_path[5:]][int(dropped_skin) - 1])

            out, err, status = batch(["undo", "j.jsonl"], cwd=directory)
            self.assertEqual((out, err, status), (b"", b"restored %d of %d models\n" % (len(models), len(models)), 0))
            self.assertEqual({p: data for p, (data, _) in snapshot(root).items()},
                             {p: data for p, (data, _) in before.items()})

    def test_a_stale_old_name_or_a_path_that_is_no_model_of_the_plan_is_refused_whole(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            a, b, c = (root / "p5" / name for name in ("a.md2", "b.md2", "c.md2"))
            a.parent.mkdir()
            for model in (a, b, c):
                model.write_bytes(build_md2([b"Models\\A.PCX", b"models/b.pcx"]))
                os.utime(model, ns=(10 ** 18, 10 ** 18))
            if not ON_WINDOWS:
                os.symlink("a.md2", root / "p5" / "link.md2")
            plan = (plan_line(b"tree/p5/a.md2", 1, b"Models\\A.PCX", b"models/a.pcx")
                    + plan_line(b"tree/p5/b.md2", 1, b"Models\\A.PCX", b"models/a.pcx")
                    + plan_line(b"tree/p5/b.md2", 2, b"models/B.pcx", b"models/b.png")   # stale
                    + plan_line(b"tree/p5/c.md2", 3, b"x.pcx", b"y.pcx")                 # no skin 3
                    + plan_line(b"tree/p5", 1, b"x.pcx", b"y.pcx")                       # a directory
                    + plan_line(b"tree/p5/gone.md2", 1, b"x.pcx", b"y.pcx"))
            if not ON_WINDOWS:
                plan += plan_line(b"tree/p5/link.md2", 2, b"models/b.pcx", b"models/b.png")
            before = snapshot(root)
            out, err, status = batch(["rewrite", "--plan", "-"], stdin=plan, cwd=directory)
            self.assertEqual(err, b"ERROR: tree/p5/b.md2: skin 2 is 'models/b.pcx', not 'models/B.pcx' as the plan says; "
                                  b"left as it is\n"
                                  b"ERROR: tree/p5/c.md2: the plan renames skin 3, but the model has 2 skins; "
                                  b"left as it is\n"
                                  b"ERROR: tree/p5: a directory, not a model: a plan line names one model file\n"
                                  b"ERROR: tree/p5/gone.md2: No such file or directory\n"
                                  + (b"" if ON_WINDOWS else
                                     b"ERROR: tree/p5/link.md2: the same model file as a path before it in the plan; "
                                     b"its lines were not applied\n")
                                  + b"rewrote 1 of %d models, 1 name; %d refused; 1 not read\n"
                                  % (4 if ON_WINDOWS else 5, 3 if ON_WINDOWS else 4))
            self.assertEqual((out, status), (b"", 1))
            self.assertEqual(names_of(a), [b"models/a.pcx", b"models/b.pcx"])
            rewritten = {a, root / "p5" / "link.md2"}
            self.assertEqual({p: v for p, v in snapshot(root).items() if p not in rewritten},
                             {p: v for p, v in before.items() if p not in rewritten})

    def test_a_plan_line_that_cannot_be_read_writes_nothing(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            good = plan_line(b"tree/d0/m001.md2", 1, b"Models\\Monsters\\M001\\Skin.PCX", b"x.pcx")
            cases = [
                (b"tree/d0/m005.md2\t1\tx\n", b"holds 3 fields, not the 4 of PATH<TAB>N<TAB>OLD<TAB>NEW"),
                (b"tree/d0/m005.md2\t0\tx\ty\n", b"N must be a skin number, 1 or more, in decimal digits"),
                (b"tree/d0/m005.md2\tone\tx\ty\n", b"N must be a skin number, 1 or more, in decimal digits"),
                (b"tree/d0/m005.md2\t1\tx\\y\ty\n",
                 b"OLD holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)"),
                (b"tree/d0/m005.md2\t1\tx\t" + b"n" * 64 + b"\n", b"NEW is 64 bytes, longer than 63"),
                (b"tree/d0/m001.md2\t1\tModels\\\\Monsters\\\\M001\\\\Skin.PCX\ty.pcx\n",
                 b"skin 1 of this path is renamed on line 1 already, differently"),
            ]
            before = snapshot(root)
            for bad, problem in cases:
                (directory / "plan").write_bytes(good + b"\n" + bad + good)
                out, err, status = batch(["rewrite", "--plan", "plan", "--undo", "j.jsonl"], cwd=directory)
                self.assertEqual((out, err, status), (b"", b"ERROR: the plan plan line 3: " + problem
                                                      + b"; nothing was written\n" + USAGE_TAIL, 2), bad)
                self.assertEqual(snapshot(root), before, bad)
                self.assertFalse((directory / "j.jsonl").exists())
            # What --plan cannot be given with.
            (directory / "plan").write_bytes(good)
            for args, problem in [
                (["--lower"], b"--plan takes no rules: the plan gives every new name"),
                (["tree"], b"--plan takes no PATH: the plan names its models"),
                (["--archives"], b"--archives excludes --plan"),
            ]:
                self.assertEqual(batch(["rewrite", "--plan", "plan", *args], cwd=directory),
                                 (b"", b"ERROR: " + problem + b"\n" + USAGE_TAIL, 2), args)
            self.assertEqual(batch(["rewrite", "--plan", ""], cwd=directory),
                             (b"", b"ERROR: --plan needs a FILE, or - for standard input\n" + USAGE_TAIL, 2))
            self.assertEqual(batch(["check", "--plan", "--json", "--base", "tree", "tree"], cwd=directory),
                             (b"", b"ERROR: --json excludes --plan\n" + USAGE_TAIL, 2))
            self.assertEqual(snapshot(root), before)
            # An empty plan: nothing to do.
            self.assertEqual(batch(["rewrite", "--plan", "-"], stdin=b"", cwd=directory),
                             (b"", b"rewrote 0 of 0 models, 0 names\n", 0))

    def test_models_inside_a_pak(self):
        with TempDir() as directory:
            other = build_md2([b"pics\\other.pcx"])
            (directory / "pak0.pak").write_bytes(build_pak([
                ("models/tank/tris.md2", build_md2([b"Pics\\Tank.PCX", b"pics/keep.pcx"])),
                ("models/other/tris.md2", other)]))
            plan, _, status = batch(["rewrite", "--dry-run", "--slashes", "--lower", "pak0.pak:models/tank"],
                                    cwd=directory)
            self.assertEqual((plan, status), (b"pak0.pak:models/tank/tris.md2\t1\tPics\\\\Tank.PCX\tpics/tank.pcx\n", 0))
            out, err, status = batch(["rewrite", "--plan", "-", "--no-undo"], stdin=plan, cwd=directory)
            self.assertEqual((out, err, status), (b"", b"rewrote 1 of 1 model, 1 name\n", 0))
            members = unpack_pak((directory / "pak0.pak").read_bytes())
            self.assertEqual(stored_names(members["models/tank/tris.md2"]), [b"pics/tank.pcx", b"pics/keep.pcx"])
            self.assertEqual(members["models/other/tris.md2"], other)


def fixable_base(base: Path):
    """Images under `base` that make skins of the shared tree `case`, `ext` and `slashes`; the new
    name `check --plan` should give each such skin, by (model path, skin). On Windows a name is
    found in any letter case and a backslash separates directories, so only `ext` is left."""
    images, renames = [], {}
    for relative, names in Tree.models.items():
        path = b"tree/" + relative
        for skin, name in enumerate(names, 1):
            k = int(relative[-7:-4]) if relative[-7:-4].isdigit() else -1
            image = new = None
            if name.startswith(b"Models\\Monsters\\") and k % 8 == 1:    # slashes, in another case
                image = new = name.replace(b"\\", b"/").lower()
                new = None if ON_WINDOWS else new
            elif name.startswith(b"Models\\Monsters\\") and k % 8 == 5:  # slashes, another extension
                image = new = name.replace(b"\\", b"/")[:-4] + b".tga"
                new = name[:-4] + b".tga" if ON_WINDOWS else new            # the name's own separators
            elif name.startswith(b"models/items/") and k % 8 == 3:        # another case
                image = new = b"Models/Items/" + name[13:].upper()
                new = None if ON_WINDOWS else new
            elif name.startswith(b"models/items/") and k % 8 == 7:        # another extension
                image = new = name[:-4] + b".png"
            elif name == b"models/upper.pcx":
                image = new = b"models/UPPER.pcx"
                new = None if ON_WINDOWS else new
            if image is not None:
                images.append(image)
            if new is not None:
                renames[(path, skin)] = new
    images.append(LONG_NAME[:-5] + b"A.pcx")  # in another case, but 64 bytes: no plan line
    if not ON_WINDOWS:
        images.append(b"TAB\tHERE")            # a name that needs escapes on its way
        renames[(b"tree/d1/odd.md2", 1)] = b"TAB\tHERE"
    for image in images:
        target = base / os.fsdecode(image)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(b"image")
    return renames


class CheckPlanIntoRewrite(unittest.TestCase):
    def test_one_command_fixes_what_can_be_fixed(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            renames = fixable_base(directory / "base")
            check = [*RUNNER, str(PATHMEND_BATCH), "check", "--plan", "--base", "base", "tree"]
            rewrite = [*RUNNER, str(PATHMEND_BATCH), "rewrite", "--plan", "-", "--undo", "j.jsonl"]
            with subprocess.Popen(check, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as checking:
                fixing = subprocess.run(rewrite, cwd=directory, stdin=checking.stdout, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=120)
                checking.stdout.close()
                check_err = checking.stderr.read()
            self.assertEqual(checking.returncode, 1)  # skins not found as stored
            said = [b"warning: tree/d1/long.md2: skin 1: the name found, " + LONG_NAME[:-5] + b"A.pcx"
                    + b", is 64 bytes, longer than 63; no plan line for it",
                    b"ERROR: tree/d3/broken.md2: Skin table overlaps the header"][ON_WINDOWS:]
            self.assertEqual(check_err.split(b"\n")[:len(said)], said)
            models = {path for path, _ in renames}
            self.assertEqual((fixing.stdout, fixing.returncode), (b"", 0), fixing.stderr)
            self.assertEqual(fixing.stderr, b"rewrote %d of %d models, %d names\nundo: pathmend-batch undo j.jsonl\n"
                             % (len(models), len(models), len(renames)))
            for relative, names in Tree.models.items():
                expected = [renames.get((b"tree/" + relative, i), name) for i, name in enumerate(names, 1)]
                self.assertEqual(names_of(root / os.fsdecode(relative)), expected, relative)

            out, _, _ = batch(["check", "--base", "base", "tree"], cwd=directory)
            left = [line for line in out.split(b"\n") if line.split(b"\t")[3:4] in ([b"case"], [b"ext"], [b"slashes"])]
            self.assertEqual(left, [] if ON_WINDOWS else [
                b"tree/d1/long.md2\t1\t" + LONG_NAME + b"\tcase\tbase/" + LONG_NAME[:-5] + b"A.pcx"])
            self.assertEqual(batch(["check", "--plan", "--base", "base", "tree"], cwd=directory)[0], b"")

            self.assertEqual(batch(["undo", "j.jsonl"], cwd=directory)[2], 0)
            for relative, names in Tree.models.items():
                self.assertEqual(names_of(root / os.fsdecode(relative)), names, relative)


if __name__ == "__main__":
    unittest.main()
