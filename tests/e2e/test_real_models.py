"""Models that nobody on this project wrote: the MD2 files that Debian ships in libirrlicht-doc
(gzipped) and assimp-testmodels. Each is renamed from an answer stream, then checked byte by
byte and loaded again by an independent reader, the `assimp` command of assimp-utils. The Windows
build is also held to the Linux build: the same runs give the same output and the same files."""
import gzip
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

from support import BANNER, ON_WINDOWS, REPO, TempDir, lines, run

PACKAGES = ("libirrlicht-doc", "assimp-testmodels", "assimp-utils")

# (package, file as the package installs it, skins the model is known to have)
MODELS = [
    ("libirrlicht-doc", "gun.md2.gz", 1),
    ("libirrlicht-doc", "faerie.md2.gz", 0),
    ("libirrlicht-doc", "sydney.md2.gz", 0),
    ("assimp-testmodels", "faerie.md2", 0),
    ("assimp-testmodels", "sydney.md2", 0),
]

# New names for the skinned models, applied one run after another to the same copy: a longer
# name than the stored one, then a shorter one, whose write must clear the longer name's tail.
# Skin i (from 1) gets the name with "_i" before its extension.
RENAMES = [
    b"models/weapons/v_machn/skins/night_camouflage_v2",
    b"w/gun",
]

SKIN_NAME_SIZE = 64

# The Linux build the Windows build is compared with (the default preset's).
LINUX_PATHMEND = REPO / "build" / "pathmend"


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.returncode == 0 and result.stdout.endswith(b"install ok installed")


def package_file(package, name):
    """The path of the package's file whose name is `name`; fails if the package lacks it."""
    listing = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE, check=True,
                             text=True).stdout.split("\n")
    matches = [Path(p) for p in listing if Path(p).name == name]
    if len(matches) != 1:
        raise AssertionError(f"{package} holds {len(matches)} files named {name}")
    return matches[0]


def header(data):
    """The header fields the program reads, by name (bytes 4 to 47)."""
    names = ["version", "skin_width", "skin_height", "frame_size", "skin_count", "vertex_count",
             "texcoord_count", "triangle_count", "glcommand_count", "frame_count", "skin_offset"]
    return dict(zip(names, struct.unpack_from("<11I", data, 4)))


def texture_refs(path):
    """The names `assimp info` lists under "Texture Refs:"; fails if assimp cannot load it."""
    result = subprocess.run(["assimp", "info", str(path)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    report = result.stdout.decode("latin-1")
    if result.returncode != 0 or "Importing file ...                   OK" not in report:
        raise AssertionError(f"assimp cannot load {path.name}:\n{report}")
    refs = []
    in_refs = False
    for line in report.splitlines():
        if line.startswith("Texture Refs:"):
            in_refs = True
        elif in_refs and line.startswith("    '") and line.endswith("'"):
            refs.append(line[5:-1].encode("latin-1"))
        elif in_refs:
            break
    return refs


def detail_report(name, h):
    report = lines("  OPTION: Detail is ON.", f"  Opening {name}",
                   f"  SKIN: {h['skin_width']}x{h['skin_height']}x{h['version']}",
                   f"  TOTAL OF SKINS: {h['skin_count']}")
    if h["skin_count"] == 0:
        return report
    return report + lines("  MODEL INFOS:", f"  Verticles: {h['vertex_count']}",
                          f"  TextCoords: {h['texcoord_count']}",
                          f"  Triangles: {h['triangle_count']}",
                          f"  GLCommands: {h['glcommand_count']}", f"  Frames: {h['frame_count']}")


@unittest.skipUnless(shutil.which("dpkg-query") and all(installed(p) for p in PACKAGES),
                     "needs the Debian packages " + ", ".join(PACKAGES)
                     + " (.ci/run installs them)")
class RealModels(unittest.TestCase):
    def copy_model(self, package, packaged_name, directory):
        source = package_file(package, packaged_name)
        name = packaged_name.removesuffix(".gz")
        data = gzip.decompress(source.read_bytes()) if packaged_name.endswith(".gz") \
            else source.read_bytes()
        (directory / name).write_bytes(data)
        return name, data

    def test_skinned_models_get_the_new_names_and_nothing_else(self):
        for package, packaged_name, skins in MODELS:
            if skins == 0:
                continue
            with self.subTest(package=package, model=packaged_name), TempDir() as directory:
                name, original = self.copy_model(package, packaged_name, directory)
                h = header(original)
                self.assertEqual(h["skin_count"], skins)
                start = h["skin_offset"]
                end = start + SKIN_NAME_SIZE * skins
                stored = [original[start + SKIN_NAME_SIZE * i:start + SKIN_NAME_SIZE * (i + 1)]
                          .split(b"\0")[0] for i in range(skins)]

                for stem in RENAMES:
                    # One answer per skin, each on a CR LF line as editors on some systems write.
                    answers = [stem + b"_%d.pcx" % (i + 1) for i in range(skins)]
                    out, status = run(["-v", name], stdin=b"".join(a + b"\r\n" for a in answers),
                                      cwd=directory)
                    listing = b"".join(lines(f"Skin[{i + 1}] basedir relative filename:",
                                             b"  " + stored[i]) for i in range(skins))
                    self.assertEqual(out, BANNER + detail_report(name, h) + listing)
                    self.assertEqual(status, 0)

                    rewritten = (directory / name).read_bytes()
                    self.assertEqual(len(rewritten), len(original))
                    self.assertEqual(rewritten[:start], original[:start], "bytes before the table")
                    self.assertEqual(rewritten[end:], original[end:], "bytes after the table")
                    self.assertEqual(rewritten[start:end],
                                     b"".join(a.ljust(SKIN_NAME_SIZE, b"\0") for a in answers))
                    # assimp builds its material from the first skin alone.
                    self.assertEqual(texture_refs(directory / name), answers[:1])
                    stored = answers

    def test_models_without_skins_are_left_alone(self):
        for package, packaged_name, skins in MODELS:
            if skins != 0:
                continue
            with self.subTest(package=package, model=packaged_name), TempDir() as directory:
                name, original = self.copy_model(package, packaged_name, directory)
                h = header(original)
                self.assertEqual(h["skin_count"], 0)
                out, status = run(["-v", name], stdin=b"models/unused.pcx\r\n", cwd=directory)
                self.assertEqual(out, BANNER + detail_report(name, h)
                                 + lines("There's no skins bound to this model"))
                self.assertEqual(status, 0)
                self.assertEqual((directory / name).read_bytes(), original)

    @unittest.skipUnless(ON_WINDOWS, "compares the Windows build with the Linux build")
    @unittest.skipUnless(LINUX_PATHMEND.is_file(), f"needs the Linux build ({LINUX_PATHMEND})")
    def test_the_windows_build_writes_the_same_bytes_as_the_linux_build(self):
        for package, packaged_name, skins in MODELS:
            with self.subTest(package=package, model=packaged_name), \
                    TempDir() as windows_dir, TempDir() as linux_dir:
                name, original = self.copy_model(package, packaged_name, windows_dir)
                (linux_dir / name).write_bytes(original)
                for stem in RENAMES:
                    answers = b"".join(stem + b"_%d.pcx\r\n" % (i + 1) for i in range(max(skins, 1)))
                    windows_out, windows_status = run(["-v", name], stdin=answers, cwd=windows_dir)
                    linux = subprocess.run([str(LINUX_PATHMEND), "-v", name], input=answers,
                                           stdout=subprocess.PIPE, cwd=linux_dir, timeout=60)
                    self.assertEqual(windows_out, linux.stdout)
                    self.assertEqual(windows_status, linux.returncode)
                    self.assertEqual((windows_dir / name).read_bytes(), (linux_dir / name).read_bytes())
                    if skins > 0:
                        self.assertNotEqual((windows_dir / name).read_bytes(), original, "the run renamed")


if __name__ == "__main__":
    unittest.main()
