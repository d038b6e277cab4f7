"""pathmend-batch on a generated tree of a couple of hundred models: list and its JSON form read
back to the stored bytes, check against a base directory holding each kind of match, rewrite
with each rule and in their order, a dry run that changes nothing, refusals, usage errors, an
interrupt between two models, and the real models rewritten and read again by assimp."""
import gzip
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import time
import tty
import unittest
from pathlib import Path

from md2model import HEADER_SIZE, SKIN_NAME_SIZE, build_md2, header_field
import test_real_models as real
from support import ON_WINDOWS, PATHMEND_BATCH, POSIX_ONLY, RUNNER, TempDir

ARTIST = b"C:\\Users\\art\\q2\\baseq2\\"
LONG_NAME = b"models/" + b"X" * 51 + b"/a.pcx"          # 64 bytes: stored with no terminator
assert len(LONG_NAME) == 64


def batch(args, stdin=b"", cwd=None, timeout=120):
    """Runs pathmend-batch; returns (stdout, stderr, exit status). A rewrite keeps no undo journal
    here unless the test asks for one (test_undo.py tests the journal)."""
    if args[:1] == ["rewrite"] and not {"--undo", "--no-undo", "--dry-run"} & set(args):
        args = ["rewrite", "--no-undo", *args[1:]]
    result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args], input=stdin, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return result.stdout, result.stderr, result.returncode


# How names are stored: on Windows in the ANSI code page (Wine's here: 1252), read in it wherever
# they are shown; elsewhere bytes as given.
NAME_ENCODING = "cp1252" if ON_WINDOWS else "utf-8"


def shown(name: bytes) -> bytes:
    """A stored name as the listing shows it."""
    return name.decode("cp1252").encode("utf-8") if ON_WINDOWS else name


def escape(data: bytes) -> bytes:
    """The tab-separated form as the manual page gives it."""
    out = bytearray()
    text = data.decode("utf-8", "surrogateescape")
    for ch in text:
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:                    # a byte of no well-formed character
            out += b"\\x%02x" % (code - 0xDC00)
        elif ch == "\\":
            out += b"\\\\"
        elif ch in "\t\n\r":
            out += {"\t": b"\\t", "\n": b"\\n", "\r": b"\\r"}[ch]
        elif code < 0x20 or code == 0x7F:
            out += b"\\x%02x" % code
        elif 0x80 <= code <= 0x9F:
            out += b"".join(b"\\x%02x" % b for b in ch.encode())
        else:
            out += ch.encode("utf-8", "surrogateescape")
    return bytes(out)


def unescape(text: bytes) -> bytes:
    """The manual page's inverse of the tab-separated form."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i:i + 1] != b"\\":
            out.append(text[i])
            i += 1
        elif text[i + 1:i + 2] == b"x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}[text[i + 1:i + 2]]
            i += 2
    return bytes(out)


def from_json(obj, key="name", bytes_key="bytes") -> bytes:
    """The exact bytes of a text in a JSON object: its hex beside it where the string is not exact."""
    return bytes.fromhex(obj[bytes_key]) if bytes_key in obj else obj[key].encode("utf-8")


def stored_names(data: bytes):
    count = header_field(data, "skin_count")
    start = header_field(data, "skin_offset")
    return [data[start + SKIN_NAME_SIZE * i:start + SKIN_NAME_SIZE * (i + 1)].split(b"\0")[0]
            for i in range(count)]


def tree_models():
    """{relative path (bytes): names} of the shared tree, and the refused model's path."""
    models = {}
    for d in range(10):
        for m in range(20):
            k = d * 20 + m
            kind = k % 4
            if kind == 0:     # the artist's absolute prefix with backslashes, then slashes
                names = [ARTIST + b"models/monsters/m%03d/skin%d.pcx" % (k, s) for s in (1, 2)]
            elif kind == 1:   # backslashes only, mixed case
                names = [b"Models\\Monsters\\M%03d\\Skin.PCX" % k]
            elif kind == 2:   # the prefix in another letter case
                names = [b"c:\\users\\ART\\q2\\baseq2\\models/items/i%03d.pcx" % k, b""]
            else:             # already fine
                names = [b"models/items/i%03d.pcx" % k]
            models[b"d%d/m%03d.md2" % (d, k)] = names
    models[b"d0/Upper.MD2"] = [b"models/upper.pcx"]
    models[b"d1/long.md2"] = [LONG_NAME]
    models[b"d1/odd.md2"] = [b"tab\there", b"line\r\nend", b"caf\xe9 \xc3\xa9", b"esc\x1b[2J"]
    models[b"d2/noskins.md2"] = []
    return models, b"d3/broken.md2"


def make_tree(root: Path):
    models, broken = tree_models()
    for relative, names in models.items():
        path = root / os.fsdecode(relative)
        path.parent.mkdir(parents=True, exist_ok=True)
        if names:
            path.write_bytes(build_md2(names))
        else:
            path.write_bytes(build_md2([], overrides={"skin_count": 0}))
    # The table would overwrite the header: refused by every command, never written.
    (root / os.fsdecode(broken)).write_bytes(build_md2([b"models/broken.pcx"], overrides={"skin_offset": 12}))
    (root / "d4" / "readme.txt").write_bytes(b"not a model")
    if not ON_WINDOWS:
        os.symlink("d0", root / "linked")           # a link to a directory is not walked
    return models, broken


def snapshot(root: Path):
    return {p: (p.read_bytes(), p.stat().st_mtime_ns) for p in sorted(root.rglob("*")) if p.is_file()}


class Tree:
    """The shared tree, made once; tests that write work on a copy."""
    root = None
    models = None
    broken = None
    _dir = None

    @classmethod
    def make(cls):
        if cls.root is None:
            cls._dir = TempDir()
            base = cls._dir.__enter__()
            cls.root = base / "tree"
            cls.models, cls.broken = make_tree(cls.root)
        return cls

    @classmethod
    def copy(cls, directory: Path) -> Path:
        cls.make()
        target = directory / "tree"
        shutil.copytree(cls.root, target, symlinks=True)
        # An old time on every model, so that any write shows.
        for path in target.rglob("*.[mM][dD]2"):
            os.utime(path, ns=(10 ** 18, 10 ** 18))
        return target


def tearDownModule():
    if Tree._dir is not None:
        Tree._dir.__exit__(None, None, None)


def ordered(models):
    """The models in the walk's order: byte order of the names at every level."""
    return sorted(models.items(), key=lambda item: item[0].split(b"/"))


class BatchOnATree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Tree.make()

    def test_list_gives_every_stored_byte_and_refuses_the_broken_model(self):
        out, err, status = batch(["list", "tree"], cwd=Tree.root.parent)
        expected = b"".join(b"tree/%s\t%d\t%s\n" % (escape(path), i + 1, escape(shown(name)))
                            for path, names in ordered(Tree.models) for i, name in enumerate(names))
        self.assertEqual(out, expected)
        total = sum(len(n) for n in Tree.models.values())
        self.assertEqual(err, b"ERROR: tree/d3/broken.md2: Skin table overlaps the header\n"
                              b"listed %d models, %d names; 1 refused\n" % (len(Tree.models) + 1, total))
        self.assertEqual(status, 1)
        # Read back through the documented inverse, every name is its stored bytes.
        listed = {}
        for line in out.split(b"\n")[:-1]:
            path, number, name = line.split(b"\t")
            listed.setdefault(unescape(path), []).append(unescape(name))
        self.assertEqual(listed, {b"tree/" + p: [shown(name) for name in n] for p, n in Tree.models.items() if n})

    def test_json_lines_read_back_to_the_stored_bytes(self):
        out, err, status = batch(["list", "--json", "tree/d1", "tree/d2", "tree/d3"], cwd=Tree.root.parent)
        objects = [json.loads(line) for line in out.split(b"\n")[:-1]]          # every line parses
        expected = [(b"tree/" + p, n) for p, n in ordered(Tree.models) if p[:2] in (b"d1", b"d2", b"d3")]
        self.assertEqual([(from_json(o, "path", "path_bytes"), [from_json(skin) for skin in o["skins"]])
                          for o in objects if "error" not in o], expected)
        for o in objects:
            for number, skin in enumerate(o.get("skins", []), 1):
                self.assertEqual(skin["number"], number)
                self.assertIsInstance(skin["name"], str)
                # The string alone where it is exact; the bytes beside it only where it is not.
                self.assertEqual("bytes" in skin, skin["name"].encode("utf-8") != from_json(skin))
        odd = next(o for o in objects if o.get("path") == "tree/d1/odd.md2")
        self.assertEqual(odd["skins"][2], {"number": 3, "name": "caf\u00e9 \u00c3\u00a9" if ON_WINDOWS else "caf\ufffd \u00e9",
                                           "bytes": "636166e920c3a9"})
        self.assertIn({"path": "tree/d3/broken.md2", "error": "Skin table overlaps the header"}, objects)
        self.assertEqual(len(objects), len(expected) + 1)
        self.assertEqual(status, 1)
        self.assertTrue(err.endswith(b"; 1 refused\n"))

    def test_jobs_change_nothing_of_what_is_said(self):
        for args in (["list"], ["list", "--json"], ["check", "--base", "tree/d0"]):
            serial = batch([*args, "-j", "1", "tree", "tree/missing", "tree/d1"], cwd=Tree.root.parent)
            self.assertIn(b"ERROR: tree/d3/broken.md2", serial[1])
            for jobs in ("2", "5"):
                self.assertEqual(batch([*args, "-j", jobs, "tree", "tree/missing", "tree/d1"], cwd=Tree.root.parent),
                                 serial, f"{args} -j {jobs}")
        self.assertEqual(batch(["list", "-j", "0", "tree"], cwd=Tree.root.parent)[2], 2)

    def test_paths_from_standard_input_and_a_model_named_whatever_its_name(self):
        odd = Tree.root / "d4" / "readme.txt"
        m000 = (b"tree/d0/m000.md2\t1\tC:\\\\Users\\\\art\\\\q2\\\\baseq2\\\\models/monsters/m000/skin1.pcx\n"
                b"tree/d0/m000.md2\t2\tC:\\\\Users\\\\art\\\\q2\\\\baseq2\\\\models/monsters/m000/skin2.pcx\n")
        m001 = b"tree/d0/m001.md2\t1\tModels\\\\Monsters\\\\M001\\\\Skin.PCX\n"
        cases = [
            (["-"], b"tree/d0/m000.md2\r\n\ntree/d2/noskins.md2\ntree/missing\n", m000,
             b"ERROR: tree/missing: No such file or directory\nlisted 2 models, 2 names; 1 not read\n"),
            # As find -print0 writes them: any byte but NUL belongs to the path.
            (["-0", "-"], b"tree/d0/m000.md2\0\0tree/d0/m001.md2\0tree/d2/noskins.md2\n\0", m000 + m001,
             b"ERROR: tree/d2/noskins.md2\\n: No such file or directory\nlisted 2 models, 3 names; 1 not read\n"),
            (["--null", "-"], b"tree/d0/m001.md2", m001, b"listed 1 model, 1 name\n"),
            # NUL-ended paths read as lines: the line is an error, and no part of it is opened.
            (["-"], b"tree/d0/m000.md2\0tree/d0/m001.md2\0\ntree/d0/m001.md2\n", m001,
             b"ERROR: tree/d0/m000.md2\\x00tree/d0/m001.md2\\x00: the line holds a NUL byte "
             b"(-0 reads paths ended by NUL bytes)\nlisted 1 model, 1 name; 1 not read\n"),
        ]
        for args, stdin, expected_out, expected_err in cases:
            with self.subTest(args=args, stdin=stdin):
                out, err, status = batch(["list", *args], stdin=stdin, cwd=Tree.root.parent)
                self.assertEqual((out, err), (expected_out, expected_err))
                self.assertEqual(status, 0 if b"ERROR" not in err else 1)
        out, err, status = batch(["list", str(odd)])
        self.assertEqual((out, status), (b"", 1))
        self.assertEqual(err, b"ERROR: %s: Format is not IDP2\nlisted 1 model, 0 names; 1 refused\n"
                         % bytes(odd))
        if not ON_WINDOWS and os.path.exists("/proc/self/mem"):
            # A file whose read fails (as a bad sector would): the system's reason, not its
            # missing bytes taken for a wrong format or empty names.
            for args, expected_out in [(["list"], b""), (["list", "--json"], b'{"path":"/proc/self/mem",'
                                                         b'"error":"Could not read: Input/output error"}\n')]:
                out, err, status = batch([*args, "/proc/self/mem"])
                self.assertEqual((out, err, status), (expected_out, b"ERROR: Could not read /proc/self/mem: "
                                                      b"Input/output error\nlisted 1 model, 0 names; 1 refused\n", 1))

    @unittest.skipIf(ON_WINDOWS, POSIX_ONLY + ": letter case in names, backslashes that separate nothing")
    def test_check_reports_each_kind_of_match(self):
        with TempDir() as directory:
            base, mod = directory / "base", directory / "mod"
            for relative in ["models/found.pcx", "Models/Case/Skin.PCX", "models/other.tga",
                             "models/back/slash.pcx", "models/first.pcx"]:
                (base / relative).parent.mkdir(parents=True, exist_ok=True)
                (base / relative).write_bytes(b"image")
            (mod / "models").mkdir(parents=True)
            (mod / "models" / "first.pcx").write_bytes(b"image")
            names = [b"models/found.pcx", b"models/case/skin.pcx", b"models/other.pcx",
                     b"models\\back\\slash.pcx", b"", b"models/gone.pcx", b"models/first.pcx",
                     b"D:\\art\\Base\\models\\other.pcx"]
            (directory / "m.md2").write_bytes(build_md2(names))
            out, err, status = batch(["check", "--base", "mod", "--base", "base", "m.md2"], cwd=directory)
            self.assertEqual(out, b"m.md2\t1\tmodels/found.pcx\tfound\tbase/models/found.pcx\n"
                                  b"m.md2\t2\tmodels/case/skin.pcx\tcase\tbase/Models/Case/Skin.PCX\n"
                                  b"m.md2\t3\tmodels/other.pcx\text\tbase/models/other.tga\n"
                                  b"m.md2\t4\tmodels\\\\back\\\\slash.pcx\tslashes\tbase/models/back/slash.pcx\n"
                                  b"m.md2\t5\t\tempty\t\n"
                                  b"m.md2\t6\tmodels/gone.pcx\tmissing\t\n"
                                  b"m.md2\t7\tmodels/first.pcx\tfound\tmod/models/first.pcx"
                                  b"\tbase/models/first.pcx\n"  # the later base's copy is shadowed
                                  # Found once the start up to the base directory's own name goes:
                                  # the prefix to strip comes last.
                                  b"m.md2\t8\tD:\\\\art\\\\Base\\\\models\\\\other.pcx\tprefix\tbase/models/other.tga"
                                  b"\tD:\\\\art\\\\Base\\\\\n")
            self.assertEqual(err, b"checked 1 model, 8 names: 2 found, 1 case, 1 ext, 1 slashes, 1 prefix, "
                                  b"1 empty, 1 missing\n")
            self.assertEqual(status, 1)
            out, _, _ = batch(["check", "--json", "--base", "base", "m.md2"], cwd=directory)
            skins = json.loads(out)["skins"]
            self.assertEqual([s["status"] for s in skins], ["found", "case", "ext", "slashes", "empty", "missing", "found",
                                                            "prefix"])
            self.assertEqual([s["found"] for s in skins][4:], [None, None, "base/models/first.pcx",
                                                               "base/models/other.tga"])
            self.assertEqual(skins[7]["prefix"], "D:\\art\\Base\\")
            out, err, status = batch(["check", "--base", "base", "--base", "mod", "m.md2"], cwd=directory,
                                     stdin=b"")
            self.assertIn(b"\tfound\tbase/models/first.pcx\tmod/models/first.pcx\n", out)
            (directory / "ok.md2").write_bytes(build_md2([b"models/found.pcx"]))
            self.assertEqual(batch(["check", "--base", "base", "ok.md2"], cwd=directory)[2], 0)

    def test_rewrite_the_whole_tree_in_one_command(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            before = snapshot(root)
            out, err, status = batch(["rewrite", "--strip-prefix", ARTIST.decode(), "--slashes", "--lower",
                                      "tree"], cwd=directory)
            expected = {}
            changed_models = changed_names = 0
            by_rule = [0, 0, 0]                           # names each rule changed, in written models
            for relative, names in Tree.models.items():
                new = []
                for name in names:
                    steps = [name[len(ARTIST):] if name.lower().startswith(ARTIST.lower()) else name]
                    steps.append(steps[-1].replace(b"\\", b"/"))
                    steps.append(steps[-1].lower())
                    new.append(steps[-1])
                    if relative != b"d1/long.md2":
                        for rule, (before_rule, after_rule) in enumerate(zip([name] + steps, steps)):
                            by_rule[rule] += before_rule != after_rule
                if relative == b"d1/long.md2":
                    new = names                           # still 64 bytes: refused, untouched
                changed = sum(a != b for a, b in zip(names, new))
                changed_models += changed > 0
                changed_names += changed
                expected[root / os.fsdecode(relative)] = (names, new, changed > 0)
            self.assertEqual(out, b"")
            self.assertEqual(err, b"ERROR: tree/d1/long.md2: skin 1: the new name is 64 bytes, longer than 63: "
                                  + LONG_NAME.lower() + b"\n"
                                  b"ERROR: tree/d3/broken.md2: Skin table overlaps the header\n"
                                  b"rewrote %d of %d models, %d names (--strip-prefix '%s' %d, --slashes %d, "
                                  b"--lower %d); 2 refused\n"
                                  % (changed_models, len(Tree.models) + 1, changed_names, ARTIST, *by_rule))
            self.assertEqual(status, 1)
            after = snapshot(root)
            for path, (old_bytes, old_time) in before.items():
                new_bytes, new_time = after[path]
                if path not in expected or not expected[path][2]:
                    self.assertEqual((new_bytes, new_time), (old_bytes, old_time), path)  # not even opened
                    continue
                names, new, _ = expected[path]
                self.assertEqual(stored_names(new_bytes), new, path)
                self.assertNotEqual(new_time, old_time)
                start = header_field(old_bytes, "skin_offset")
                end = start + SKIN_NAME_SIZE * len(names)
                self.assertEqual((new_bytes[:start], new_bytes[end:]), (old_bytes[:start], old_bytes[end:]))
                for i, (a, b) in enumerate(zip(names, new)):
                    field = new_bytes[start + 64 * i:start + 64 * (i + 1)]
                    if a == b:  # an unchanged name keeps its field exactly
                        self.assertEqual(field, old_bytes[start + 64 * i:start + 64 * (i + 1)])
                    else:
                        self.assertEqual(field, b.ljust(64, b"\0"))
            # Run again: nothing changes now, so nothing is written.
            again = snapshot(root)
            _, err, _ = batch(["rewrite", "--strip-prefix", ARTIST.decode(), "--slashes", "--lower", "tree"],
                              cwd=directory)
            self.assertEqual(err.splitlines()[-1], b"rewrote 0 of %d models, 0 names (--strip-prefix '%s' 0, "
                                                   b"--slashes 0, --lower 0); 2 refused" % (len(Tree.models) + 1, ARTIST))
            self.assertEqual(snapshot(root), again)

    def test_each_rule_and_their_order(self):
        names = [b"C:\\Q2\\Models\\A.PCX", b"models/b.pcx", b""]
        long_set = "1=C:/Users/art/" + "n" * 59          # 72 bytes after "1=", 59 once stripped
        # The rules, the names after them, and the summary's count of names each rule changed.
        cases = [
            (["--slashes", "--strip-prefix", "c:/q2/"], [b"Models/A.PCX", b"models/b.pcx", b""],
             b"(--slashes 1, --strip-prefix 'c:/q2/' 1)"),
            # A prefix is a path: typed with slashes it matches backslashes, and the separator
            # after its last component goes with it.
            (["--strip-prefix", "c:/q2", "--slashes"], [b"Models/A.PCX", b"models/b.pcx", b""],
             b"(--strip-prefix 'c:/q2' 1, --slashes 1)"),
            (["--replace", "\\=.", "--slashes"], [b"C:.Q2.Models.A.PCX", b"models/b.pcx", b""],
             b"(--replace '\\=.' 1, --slashes 0)"),
            (["--replace", "PCX=tga", "--lower"], [b"c:\\q2\\models\\a.tga", b"models/b.pcx", b""],
             b"(--replace 'PCX=tga' 1, --lower 1)"),
            (["--replace", "s/=", "--replace", "b=bb"], [names[0], b"modelbb.pcx", b""],
             b"(--replace 's/=' 1, --replace 'b=bb' 1)"),
            (["--ext", "png", "--ext=.tga"], [b"C:\\Q2\\Models\\A.tga", b"models/b.tga", b""],
             b"(--ext '.png' 2, --ext '.tga' 2)"),
            (["--set", "3=new/3.pcx", "--lower", "--set", "1=X"], [b"X", b"models/b.pcx", b"new/3.pcx"],
             b"(--set '3=new/3.pcx' 1, --lower 1, --set '1=X' 1)"),
            # Only the final name is measured: 72 bytes set, then 13 stripped.
            (["--set", long_set, "--strip-prefix", "C:/Users/art"], [b"n" * 59, b"models/b.pcx", b""],
             b"(--set '%s' 1, --strip-prefix 'C:/Users/art' 1)" % long_set.encode()),
        ]
        with TempDir() as directory:
            model = directory / "m.md2"
            for args, new, counts in cases:
                with self.subTest(args=args):
                    model.write_bytes(build_md2(names))
                    out, err, status = batch(["rewrite", *args, "m.md2"], cwd=directory)
                    changed = sum(a != b for a, b in zip(names, new))
                    self.assertEqual((out, status), (b"", 0))
                    warnings = b"".join(b"warning: %s matched no name\n" % rule
                                        for rule in counts[1:-1].split(b", ") if rule.endswith(b" 0")).replace(b" 0 matched", b" matched")
                    self.assertEqual(err, warnings + b"rewrote 1 of 1 model, %d name%s %s\n"
                                     % (changed, b"" if changed == 1 else b"s", counts))
                    self.assertEqual(stored_names(model.read_bytes()), new)
            # A final name over 63 bytes, or a skin the model does not have: the model is left as
            # it was, with an error and status 1.
            refusals = [
                (["--set", "4=x"], b"ERROR: m.md2: --set names skin 4, but the model has 3 skins\n"
                                   b"warning: --set '4=x' matched no name\n"
                                   b"rewrote 0 of 1 model, 0 names (--set '4=x' 0); 1 refused\n"),
                (["--set", long_set, "--strip-prefix", "C:/"],
                 b"ERROR: m.md2: skin 1: the new name is 69 bytes, longer than 63: Users/art/%s\n"
                 b"rewrote 0 of 1 model, 0 names (--set '%s' 0, --strip-prefix 'C:/' 0); 1 refused\n"
                 % (b"n" * 59, long_set.encode())),
            ]
            for args, expected_err in refusals:
                with self.subTest(args=args):
                    model.write_bytes(build_md2(names))
                    out, err, status = batch(["rewrite", *args, "m.md2"], cwd=directory)
                    self.assertEqual((out, err, status), (b"", expected_err, 1))
                    self.assertEqual(stored_names(model.read_bytes()), names)

    def test_dry_run_prints_the_changes_and_touches_nothing(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            before = snapshot(root)
            out, err, status = batch(["rewrite", "--dry-run", "--slashes", "--lower", "tree/d0", "tree/d1"],
                                     cwd=directory)
            self.assertEqual(snapshot(root), before)
            expected, models, changed_models, slashed = [], 0, 0, 0
            for relative, names in ordered(Tree.models):
                if relative[:2] not in (b"d0", b"d1"):
                    continue
                models += 1
                changes = [(i, n, n.replace(b"\\", b"/").lower()) for i, n in enumerate(names)
                           if n.replace(b"\\", b"/").lower() != n]
                if relative == b"d1/long.md2":
                    continue                                   # refused: 64 bytes
                changed_models += bool(changes)
                slashed += sum(b"\\" in a for _, a, _ in changes)
                expected += [b"tree/%s\t%d\t%s\t%s\n" % (relative, i + 1, escape(a), escape(b))
                             for i, a, b in changes]
            self.assertEqual(out, b"".join(expected))
            self.assertIn(b"tree/d1/odd.md2\t4\tesc\\x1b[2J\tesc\\x1b[2j\n", out)
            self.assertEqual(err, b"ERROR: tree/d1/long.md2: skin 1: the new name is 64 bytes, longer than 63: "
                                  + LONG_NAME.lower() + b"\n"
                                  b"would rewrite %d of %d models, %d names (--slashes %d, --lower %d); 1 refused\n"
                                  % (changed_models, models, len(expected), slashed, len(expected)))
            self.assertEqual(status, 1)

    @unittest.skipIf(ON_WINDOWS, POSIX_ONLY + ": signals")
    def test_an_interrupt_stops_between_two_models(self):
        with TempDir() as directory:
            root = Tree.copy(directory)
            first, second = root / "d0" / "m000.md2", root / "d0" / "m004.md2"
            before = second.read_bytes()
            process = subprocess.Popen([*RUNNER, str(PATHMEND_BATCH), "rewrite", "--no-undo", "--slashes", "-"], cwd=directory,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            process.stdin.write(b"tree/d0/m000.md2\n")
            process.stdin.flush()
            deadline = time.monotonic() + 30
            while first.stat().st_mtime_ns == 10 ** 18 and time.monotonic() < deadline:
                time.sleep(0.01)
            process.send_signal(signal.SIGINT)
            # It stops waiting for more paths at once, with standard input still open.
            process.wait(timeout=30)
            out, err = process.stdout.read(), process.stderr.read()
            for stream in (process.stdin, process.stdout, process.stderr):
                stream.close()
            self.assertEqual(stored_names(first.read_bytes())[0], ARTIST.replace(b"\\", b"/") + b"models/monsters/m000/skin1.pcx")
            self.assertEqual(second.read_bytes(), before)
            self.assertEqual(out, b"")
            self.assertEqual(err, b"rewrote 1 of 1 model, 2 names (--slashes 2); interrupted\n")
            self.assertEqual(process.returncode, -signal.SIGINT)
            # A path half received when the interrupt comes is dropped, not looked for.
            process = subprocess.Popen([*RUNNER, str(PATHMEND_BATCH), "list", "-"], cwd=directory,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            process.stdin.write(b"tree/d0/m001.md2\ntree/d0/m0")
            process.stdin.flush()
            time.sleep(0.5)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=30)
            self.assertEqual(out, b"tree/d0/m001.md2\t1\t" + escape(Tree.models[b"d0/m001.md2"][0]) + b"\n")
            self.assertEqual(err, b"listed 1 model, 1 name; interrupted\n")
            self.assertEqual(process.returncode, -signal.SIGINT)

    @unittest.skipIf(ON_WINDOWS, POSIX_ONLY + ": a pseudo-terminal")
    def test_progress_on_a_terminal_only_after_a_second(self):
        def run_with_terminal_stderr(feed, results_too=False):
            primary, secondary = pty.openpty()
            tty.setraw(secondary)  # the bytes as written, no line-end translation
            process = subprocess.Popen([*RUNNER, str(PATHMEND_BATCH), "list", "-"], cwd=Tree.root.parent,
                                       stdin=subprocess.PIPE, stdout=secondary if results_too else subprocess.DEVNULL,
                                       stderr=secondary)
            os.close(secondary)
            for delay, line in feed:
                time.sleep(delay)
                process.stdin.write(line)
                process.stdin.flush()
            process.stdin.close()
            process.wait(timeout=30)
            seen = b""
            while select.select([primary], [], [], 0.5)[0]:
                try:
                    chunk = os.read(primary, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            os.close(primary)
            return seen

        summary = b"listed 2 models, 3 names\n"
        quick = run_with_terminal_stderr([(0, b"tree/d0/m000.md2\ntree/d0/m001.md2\n")])
        self.assertEqual(quick, summary)
        slow = run_with_terminal_stderr([(0, b"tree/d0/m000.md2\n"), (1.3, b"tree/d0/m001.md2\n")])
        line = b"2 models: tree/d0/m001.md2"
        self.assertEqual(slow, b"\r" + line + b"\r" + b" " * len(line) + b"\r" + summary)
        # Results on the same terminal: the progress line is cleared before them, not glued to them.
        shared = run_with_terminal_stderr([(0, b"tree/d0/m000.md2\n"), (1.3, b"tree/d0/m001.md2\n")], True)
        m000 = b"".join(b"tree/d0/m000.md2\t%d\t%s\n" % (i + 1, escape(n))
                        for i, n in enumerate(Tree.models[b"d0/m000.md2"]))
        m001 = b"tree/d0/m001.md2\t1\t%s\n" % escape(Tree.models[b"d0/m001.md2"][0])
        self.assertEqual(shared, m000 + b"\r" + line + b"\r" + b" " * len(line) + b"\r" + m001 + summary)

    @unittest.skipIf(ON_WINDOWS, POSIX_ONLY + ": /dev/full")
    def test_a_failed_write_of_results_stops_the_run_and_a_closed_pipe_ends_it_quietly(self):
        with TempDir() as directory:
            # The first model's results fill more than the output's buffer, so the failed write
            # comes while the first model is at hand, before the second.
            many = [b"models/skin%04d.pcx" % i for i in range(4000)]
            (directory / "a.md2").write_bytes(build_md2(many))
            (directory / "b.md2").write_bytes(build_md2([b"models/b.pcx"]))
            (directory / "base").mkdir()
            before = snapshot(directory)
            commands = [
                (["list"], b"listed 1 model, 4000 names"),
                (["check", "--json", "--base", "base"],
                 b"checked 1 model, 4000 names: 0 found, 0 case, 0 ext, 0 slashes, 0 prefix, 0 empty, 4000 missing"),
                (["rewrite", "--dry-run", "--replace", "skin=s"], b"would rewrite 1 of 1 model, 4000 names (--replace 'skin=s' 4000)"),
            ]
            for args, summary in commands:
                with self.subTest(args=args, output="/dev/full"):
                    with open("/dev/full", "wb") as full:
                        result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args, "a.md2", "b.md2"],
                                                cwd=directory, stdout=full, stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(result.stderr, b"ERROR: standard output: No space left on device\n"
                                                    + summary + b"\n")
                    self.assertEqual(result.returncode, 1)
                with self.subTest(args=args, output="a closed pipe"):
                    reader, writer = os.pipe()
                    os.close(reader)
                    try:
                        result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args, "a.md2", "b.md2"],
                                                cwd=directory, stdout=writer, stderr=subprocess.PIPE, timeout=60)
                    finally:
                        os.close(writer)
                    self.assertEqual((result.stderr, result.returncode), (b"", 0 if args[0] != "check" else 1))
            self.assertEqual(snapshot(directory), before)
            # Through `head`, which stops reading after its first line.
            result = subprocess.run(["bash", "-c", "set -o pipefail; \"$0\" list a.md2 b.md2 | head -n 1",
                                     str(PATHMEND_BATCH)], cwd=directory, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((result.stdout, result.stderr, result.returncode),
                             (b"a.md2\t1\tmodels/skin0000.pcx\n", b"", 0))

    def test_usage_errors(self):
        cases = [
            [],
            ["frobnicate", "x"],
            ["list"],
            ["list", "--"],
            ["rewrite", "tree"],
            ["rewrite", "--replace", "noequals", "tree"],
            ["rewrite", "--set", "0=x", "tree/d0/m000.md2"],
            ["rewrite", "--set", "1=x", "tree"],
            ["rewrite", "--set", "1=x", "tree/d0/m000.md2", "tree/d0/m001.md2"],
            ["check", "tree"],
            ["check", "--base", "tree/nothing", "tree"],
            ["check", "--base", "tree/d0/m000.md2", "tree"],
            ["list", "--lower", "tree"],
        ]
        before = snapshot(Tree.root)
        for args in cases:
            with self.subTest(args=args):
                out, err, status = batch(args, cwd=Tree.root.parent)
                self.assertEqual((out, status), (b"", 2))
                self.assertTrue(err.startswith(b"ERROR: ") and err.endswith(b"Run with --help for more information.\n")
                                and b"\r" not in err, err)
        self.assertEqual(snapshot(Tree.root), before)
        # A command mistyped: the nearest one is suggested.
        for args, suggestion in [(["lsit", "tree"], b"did you mean 'list'?"),
                                 (["rewirte", "--lower", "tree"], b"did you mean 'rewrite'?"),
                                 (["frobnicate", "x"], b"the commands are list, check, rewrite and undo")]:
            out, err, status = batch(args, cwd=Tree.root.parent)
            self.assertEqual((out, err, status), (b"", b"ERROR: unknown command '%s'; %s\n"
                                                  b"Run with --help for more information.\n"
                                                  % (args[0].encode(), suggestion), 2))
        self.assertEqual(batch(["--version"]), (b"pathmend-batch 1.0\n", b"", 0))
        # After "--" every word is a PATH; before it, a word starting with "-" is an option.
        out, err, status = batch(["list", "tree/d0/m003.md2", "--", "--help", "-x.md2"], cwd=Tree.root.parent)
        self.assertEqual((out, err, status), (b"tree/d0/m003.md2\t1\tmodels/items/i003.pcx\n",
                                              b"ERROR: --help: No such file or directory\n"
                                              b"ERROR: -x.md2: No such file or directory\n"
                                              b"listed 1 model, 1 name; 2 not read\n", 1))
        self.assertEqual(batch(["list", "-x.md2"], cwd=Tree.root.parent),
                         (b"", b"ERROR: The following argument was not expected: -x.md2 (a PATH that starts with - "
                               b"goes after --)\nRun with --help for more information.\n", 2))
        out, err, status = batch(["rewrite", "--help"])
        self.assertEqual((err, status), (b"", 0))
        self.assertIn(b"--strip-prefix TEXT", out)
        self.assertNotIn(b"\r", out)
        # The Windows way of asking: "/?" anywhere, "/h" in place of the command.
        self.assertEqual(batch(["rewrite", "/?"]), (out, err, status))
        overall = batch(["--help"])
        self.assertIn(b"rewrite", overall[0])
        for args in (["/?"], ["/h"], ["/H"]):
            with self.subTest(args=args):
                self.assertEqual(batch(args), overall)


@unittest.skipUnless(shutil.which("dpkg-query") and all(real.installed(p) for p in real.PACKAGES),
                     "needs the Debian packages " + ", ".join(real.PACKAGES) + " (.ci/run installs them)")
class BatchOnRealModels(unittest.TestCase):
    def test_real_models_rewritten_and_read_again_by_assimp(self):
        with TempDir() as directory:
            originals = {}
            for package, packaged_name, _ in real.MODELS:
                source = real.package_file(package, packaged_name)
                data = gzip.decompress(source.read_bytes()) if packaged_name.endswith(".gz") else source.read_bytes()
                path = directory / "tree" / package / packaged_name.removesuffix(".gz")
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
                originals[path] = data
            out, err, status = batch(["rewrite", "--replace", "v_machn=v_rail", "--ext", "png", "tree"], cwd=directory)
            self.assertEqual((out, err, status), (b"", b"rewrote 1 of 5 models, 1 name (--replace 'v_machn=v_rail' 1, --ext '.png' 1)\n", 0))
            out, err, status = batch(["list", "tree"], cwd=directory)
            self.assertEqual((out, err, status), (b"tree/libirrlicht-doc/gun.md2\t1\tmodels/weapons/v_rail/skin.png\n",
                                                  b"listed 5 models, 1 name\n", 0))
            for path, original in originals.items():
                with self.subTest(model=str(path.relative_to(directory))):
                    data = path.read_bytes()
                    refs = real.texture_refs(path)  # fails unless assimp loads the model
                    if path.name != "gun.md2":
                        self.assertEqual(data, original)
                        continue
                    start = header_field(original, "skin_offset")
                    self.assertEqual(data[:start], original[:start])
                    self.assertEqual(data[start + 64:], original[start + 64:])
                    self.assertEqual(data[start:start + 64], b"models/weapons/v_rail/skin.png".ljust(64, b"\0"))
                    self.assertEqual(refs, [b"models/weapons/v_rail/skin.png"])


class BatchOnASmallTree(unittest.TestCase):
    """The three commands on a few models, for both builds."""

    def test_list_check_rewrite(self):
        with TempDir() as directory:
            (directory / "tree" / "a").mkdir(parents=True)
            (directory / "tree" / "b").mkdir()
            (directory / "base" / "models").mkdir(parents=True)
            (directory / "base" / "models" / "one.pcx").write_bytes(b"image")
            (directory / "tree" / "a" / "one.md2").write_bytes(build_md2([b"Q:/art/models/one.pcx"]))
            (directory / "tree" / "b" / "two.md2").write_bytes(build_md2([b"Q:/art/models/two.pcx", b""]))
            out, err, status = batch(["list", "tree"], cwd=directory)
            self.assertEqual(out, b"tree/a/one.md2\t1\tQ:/art/models/one.pcx\n"
                                  b"tree/b/two.md2\t1\tQ:/art/models/two.pcx\ntree/b/two.md2\t2\t\n")
            self.assertEqual((err, status), (b"listed 2 models, 3 names\n", 0))
            out, err, status = batch(["rewrite", "--strip-prefix", "q:/ART/", "tree"], cwd=directory)
            self.assertEqual((out, err, status), (b"", b"rewrote 2 of 2 models, 2 names (--strip-prefix 'q:/ART/' 2)\n", 0))
            out, err, status = batch(["check", "--json", "--base", "base", "tree"], cwd=directory)
            self.assertEqual([json.loads(line) for line in out.split(b"\n")[:-1]], [
                {"path": "tree/a/one.md2", "skins": [{"number": 1, "name": "models/one.pcx", "status": "found",
                                                      "found": "base/models/one.pcx"}]},
                {"path": "tree/b/two.md2", "skins": [{"number": 1, "name": "models/two.pcx", "status": "missing",
                                                      "found": None},
                                                     {"number": 2, "name": "", "status": "empty", "found": None}]}])
            self.assertEqual((err, status), (b"checked 2 models, 3 names: 1 found, 0 case, 0 ext, 0 slashes, 0 prefix, "
                                             b"1 empty, 1 missing\n", 1))


    def test_long_paths_and_names_outside_ascii(self):
        with TempDir() as directory:
            deep = directory / "tree" / ("d" * 60) / ("e" * 60) / ("f" * 60) / ("g" * 60) / "模型 ü"
            deep.mkdir(parents=True)
            # Stored as the game opens it: bytes as given on Linux, the ANSI code page on Windows.
            (deep / "tris.md2").write_bytes(build_md2(["models/ü/skin.pcx".encode(NAME_ENCODING)]))
            relative = os.fsencode(deep.relative_to(directory)) + b"/tris.md2"
            self.assertGreater(len(str(deep)), 260)
            out, err, status = batch(["list", "tree"], cwd=directory)
            self.assertEqual((out, err, status), (relative + b"\t1\tmodels/\xc3\xbc/skin.pcx\n",
                                                  b"listed 1 model, 1 name\n", 0))
            out, err, status = batch(["rewrite", "--replace", "ü=u", "tree"], cwd=directory)
            self.assertEqual((out, err, status), (b"", "rewrote 1 of 1 model, 1 name (--replace 'ü=u' 1)\n".encode(), 0))
            self.assertEqual(stored_names((deep / "tris.md2").read_bytes()), [b"models/u/skin.pcx"])


if __name__ == "__main__":
    unittest.main()
