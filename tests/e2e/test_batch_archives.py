"""pathmend-batch through archives: paks and zips built here, listed and checked as the game
reads them (walked into, named as ARCHIVE:MEMBER and accepted back, searched as bases with the
shadowing reported), rewritten inside a pak only when asked and then in the table bytes alone,
refused inside a zip and inside a pak whose directory could mislead; and the real models packed
into a pak, rewritten, unpacked and loaded by assimp."""
import gzip
import os
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

from archives import build_pak, build_zip, pak_entries, unpack_pak
from md2model import build_md2
import test_real_models as real
from support import PATHMEND_BATCH, RUNNER, TempDir

ZIP_REFUSAL = (b"a model inside a zip archive is not rewritten in place (its checksums and compression "
               b"would have to be made again): unpack the archive, rewrite the loose models, and pack it again")


def batch(args, stdin=b"", cwd=None):
    result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args], input=stdin, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return result.stdout, result.stderr, result.returncode


def mod_tree(root: Path):
    """A mod: one loose model, a pak of two models and a zip of one, and a base game directory
    whose images are partly loose and partly in two paks."""
    mod = root / "mod"
    (mod / "models" / "loose").mkdir(parents=True)
    (mod / "models" / "loose" / "tris.md2").write_bytes(build_md2([b"pics/loose.pcx"]))
    (mod / "pak0.pak").write_bytes(build_pak([
        ("models/tank/tris.md2", build_md2([b"pics/in_pak1.pcx", b"pics/both.pcx"])),
        ("models/tank/skin.pcx", b"PCX"),
        ("models/ogre/tris.md2", build_md2([b"pics/nowhere.pcx", b"models/tank/skin.pcx"])),
    ]))
    (mod / "extra.pk3").write_bytes(build_zip([("models/zip/tris.md2", build_md2([b"pics/zipped.pcx"])),
                                               ("pics/zipped.pcx", b"PCX")]))
    base = root / "baseq2"
    (base / "pics").mkdir(parents=True)
    (base / "pics" / "loose.pcx").write_bytes(b"PCX")
    (base / "pics" / "both.pcx").write_bytes(b"PCX")
    (base / "pak0.pak").write_bytes(build_pak([("pics/both.pcx", b"PCX"), ("pics/in_pak1.pcx", b"old")]))
    (base / "pak1.pak").write_bytes(build_pak([("pics/in_pak1.pcx", b"PCX")]))
    return mod, base


def member_too_long():
    pak = bytearray(build_pak([("a.md2", b"x" * 100)]))
    struct.pack_into("<I", pak, len(pak) - 4, 1000)  # the only entry's length
    return bytes(pak)


class ArchivesListedAndChecked(unittest.TestCase):
    def test_list_walks_into_paks_and_zips_and_takes_their_names_back(self):
        with TempDir() as tmp:
            mod_tree(tmp)
            out, err, status = batch(["list", "mod"], cwd=tmp)
            expected = (b"mod/extra.pk3:models/zip/tris.md2\t1\tpics/zipped.pcx\n"
                        b"mod/models/loose/tris.md2\t1\tpics/loose.pcx\n"
                        b"mod/pak0.pak:models/ogre/tris.md2\t1\tpics/nowhere.pcx\n"
                        b"mod/pak0.pak:models/ogre/tris.md2\t2\tmodels/tank/skin.pcx\n"
                        b"mod/pak0.pak:models/tank/tris.md2\t1\tpics/in_pak1.pcx\n"
                        b"mod/pak0.pak:models/tank/tris.md2\t2\tpics/both.pcx\n")
            self.assertEqual((out, status), (expected, 0), err)
            self.assertIn(b"listed 4 models, 6 names", err)
            # Each name it printed, given back as a PATH or on standard input, names the same model.
            names = sorted({line.split(b"\t")[0] for line in out.splitlines()})
            again, err, status = batch(["list", *[n.decode() for n in names]], cwd=tmp)
            self.assertEqual((again, status), (expected, 0), err)
            again, err, status = batch(["list", "-"], stdin=b"\n".join(names) + b"\n", cwd=tmp)
            self.assertEqual((again, status), (expected, 0), err)
            # A directory inside an archive, and the archive itself, are walked too.
            out, err, status = batch(["list", "mod/pak0.pak:models/tank", "mod/extra.pk3"], cwd=tmp)
            self.assertEqual(out, expected[:0] + b"mod/pak0.pak:models/tank/tris.md2\t1\tpics/in_pak1.pcx\n"
                             b"mod/pak0.pak:models/tank/tris.md2\t2\tpics/both.pcx\n"
                             b"mod/extra.pk3:models/zip/tris.md2\t1\tpics/zipped.pcx\n", err)

    def test_check_searches_paks_before_loose_files_and_reports_what_is_shadowed(self):
        with TempDir() as tmp:
            mod_tree(tmp)
            out, err, status = batch(["check", "--base", "mod", "--base", "baseq2", "mod"], cwd=tmp)
            self.assertEqual(out, (
                b"mod/extra.pk3:models/zip/tris.md2\t1\tpics/zipped.pcx\tfound\tmod/extra.pk3:pics/zipped.pcx\n"
                b"mod/models/loose/tris.md2\t1\tpics/loose.pcx\tfound\tbaseq2/pics/loose.pcx\n"
                b"mod/pak0.pak:models/ogre/tris.md2\t1\tpics/nowhere.pcx\tmissing\t\n"
                b"mod/pak0.pak:models/ogre/tris.md2\t2\tmodels/tank/skin.pcx\tfound\tmod/pak0.pak:models/tank/skin.pcx\n"
                b"mod/pak0.pak:models/tank/tris.md2\t1\tpics/in_pak1.pcx\tfound\tbaseq2/pak1.pak:pics/in_pak1.pcx"
                b"\tbaseq2/pak0.pak:pics/in_pak1.pcx\n"
                b"mod/pak0.pak:models/tank/tris.md2\t2\tpics/both.pcx\tfound\tbaseq2/pak0.pak:pics/both.pcx"
                b"\tbaseq2/pics/both.pcx\n"), err)
            self.assertEqual(status, 1)
            self.assertIn(b"checked 4 models, 6 names: 5 found", err)
            # A single archive as a base.
            out, err, status = batch(["check", "--base", "baseq2/pak1.pak", "mod/pak0.pak:models/tank/tris.md2"],
                                     cwd=tmp)
            self.assertEqual(out, b"mod/pak0.pak:models/tank/tris.md2\t1\tpics/in_pak1.pcx\tfound"
                                  b"\tbaseq2/pak1.pak:pics/in_pak1.pcx\n"
                                  b"mod/pak0.pak:models/tank/tris.md2\t2\tpics/both.pcx\tmissing\t\n", err)

    def test_a_pak_that_could_mislead_is_refused_with_its_reason(self):
        cases = [
            (build_pak([("../x.md2", build_md2([b"a.pcx"]))]), b'entry 1 (../x.md2): a ".." component'),
            (build_pak([("/x.md2", build_md2([b"a.pcx"]))]), b"entry 1 (/x.md2): an absolute name"),
            (build_pak([(b"n" * 56, b"x")]), b"entry 1: the name is not terminated within 56 bytes"),
            (member_too_long(), b"entry 1 (a.md2) reaches past the end of the file"),
            (build_pak([("a.md2", b"x" * 100), ("b.md2", b"y")]).replace(struct.pack("<I", 112), struct.pack("<I", 60)),
             b"entry 2 (b.md2) overlaps entry 1 (a.md2)"),
        ]
        with TempDir() as tmp:
            for pak, reason in cases:
                (tmp / "bad.pak").write_bytes(pak)
                for command in (["list"], ["check", "--base", "."], ["rewrite", "--lower"]):
                    out, err, status = batch([*command, "bad.pak"], cwd=tmp)
                    self.assertEqual(out, b"")
                    self.assertIn(b"ERROR: bad.pak: " + reason + b"\n", err)
                    self.assertEqual(status, 1)
                    self.assertEqual((tmp / "bad.pak").read_bytes(), pak)


class ArchivesRewritten(unittest.TestCase):
    def test_rewrite_enters_a_pak_only_when_asked_and_changes_its_table_bytes_alone(self):
        with TempDir() as tmp:
            mod, _ = mod_tree(tmp)
            pak = (mod / "pak0.pak").read_bytes()
            zip_bytes = (mod / "extra.pk3").read_bytes()
            out, err, status = batch(["rewrite", "--replace", "pics/=gfx/", "mod"], cwd=tmp)
            self.assertEqual(status, 0, err)
            self.assertIn(b"rewrote 1 of 1 model", err)
            self.assertIn(b"2 archives passed over (name them as PATH or give --archives)", err)
            self.assertEqual((mod / "pak0.pak").read_bytes(), pak)

            out, err, status = batch(["rewrite", "--replace", "pics/=gfx/", "mod/pak0.pak"], cwd=tmp)
            self.assertEqual(status, 0, err)
            self.assertIn(b"rewrote 2 of 2 models", err)
            changed = (mod / "pak0.pak").read_bytes()
            self.assertEqual(len(changed), len(pak))
            entries = {name: (start, size) for name, start, size in pak_entries(pak)}
            diff = [i for i in range(len(pak)) if pak[i] != changed[i]]
            tables = []
            for name in ("models/tank/tris.md2", "models/ogre/tris.md2"):
                start, _ = entries[name]
                tables.append(range(start + 68, start + 68 + 2 * 64))
            self.assertTrue(diff and all(any(i in t for t in tables) for i in diff), diff)
            members = unpack_pak(changed)
            self.assertEqual(members["models/tank/tris.md2"],
                             build_md2([b"gfx/in_pak1.pcx", b"gfx/both.pcx"]))
            self.assertEqual(members["models/tank/skin.pcx"], b"PCX")

            # --archives walks into the zip too, where the model is refused, and leaves it whole.
            out, err, status = batch(["rewrite", "--archives", "--replace", "gfx/=pics/", "mod"], cwd=tmp)
            self.assertEqual(status, 1)
            self.assertIn(b"ERROR: mod/extra.pk3:models/zip/tris.md2: " + ZIP_REFUSAL + b"\n", err)
            self.assertEqual((mod / "pak0.pak").read_bytes(), pak)
            self.assertEqual((mod / "extra.pk3").read_bytes(), zip_bytes)


@unittest.skipUnless(shutil.which("dpkg-query") and all(real.installed(p) for p in real.PACKAGES),
                     "needs the Debian packages " + ", ".join(real.PACKAGES))
class RealModelsInAPak(unittest.TestCase):
    def test_rewritten_inside_a_pak_and_loaded_by_assimp_once_unpacked(self):
        with TempDir() as tmp:
            members = []
            for package, packaged_name, _ in real.MODELS:
                data = real.package_file(package, packaged_name).read_bytes()
                if packaged_name.endswith(".gz"):
                    data = gzip.decompress(data)
                members.append((f"models/{package}/{packaged_name.removesuffix('.gz')}", data))
            pak = build_pak(members)
            (tmp / "pak0.pak").write_bytes(pak)
            out, err, status = batch(["rewrite", "--lower", "--ext", "png", "pak0.pak"], cwd=tmp)
            self.assertEqual(status, 0, err)
            changed = (tmp / "pak0.pak").read_bytes()
            unpacked = unpack_pak(changed)
            for (name, before), skins in zip(members, [m[2] for m in real.MODELS]):
                after = unpacked[name]
                self.assertEqual(len(after), len(before))
                path = tmp / "out" / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(after)
                refs = real.texture_refs(path)  # fails unless assimp loads the model
                if skins:
                    self.assertTrue(all(ref.endswith(b".png") and ref == ref.lower() for ref in refs), refs)
                else:
                    self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
