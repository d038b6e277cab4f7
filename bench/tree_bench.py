#!/usr/bin/env python3
"""pathmend-batch over generated trees of small models, each figure against the floor
(bench/batch_floor.cpp) in the same run.

Two shapes: flat (every model and its images in one directory) and deep (one directory per model,
three levels down). Each model has 1 to 8 skins whose images lie beside it, so the tree itself is
the base under which every image is found; a second base holds the same directories and no image,
and a third is empty. For each size and shape, tool and floor run in turns (warm cache) and the
median of each is taken:

  list, list --json, check with every image found, check with every image missing (empty base and
  the base of directories only), rewrite with nothing to change, rewrite with every model changed
  (each turn renames what the turn before renamed back; the tree is synced before each), and
  rewrite --dry-run.

Every figure is the tool's time over the floor's. Before timing, the standard output of tool and
floor is compared byte for byte, and after the first rewrite of each the other's listing shows its
new names. Beside each figure: system calls per model (strace -c -f, tool and floor) and the
tool's peak memory.

Usually started through bench/run.sh:
    python3 bench/tree_bench.py --batch build-release/pathmend-batch --floor FLOOR --workdir DIR
"""
import argparse
import os
import re
import statistics
import struct
import subprocess
import sys
import time

QUICK_SIZES = [10_000]
FULL_SIZES = [10_000, 100_000]
SHAPES = ["flat", "deep"]
STRACE_SIZE = 10_000  # calls per model do not change with the size; strace slows a run 5 to 20 x
MIB = 1024 * 1024

# (name, limit of tool / floor); None where only the figure beside counts.
TARGETS = {
    "list": 1.10,
    "list, default -j": None,
    "list --json": 1.25,
    "check found": 1.10,
    "check found, default -j": None,
    "check missing, empty base": 1.5,
    "check missing, directories only": 1.5,
    "rewrite, none changed": 1.10,
    "rewrite, every model changed": 1.3,
    "rewrite --dry-run": 1.10,
}
MISSING_SECONDS_PER_MILLION = 3.0
REWRITE_CALLS_PER_MODEL = 6.0
LIST_CALLS_OVER_DIRECTORIES = 3.0
PEAK_LIMIT = 8 * MIB
CHECK_PEAK_LIMIT = 32 * MIB
PEAK_SIZE = 100_000
PARALLEL_GAIN = 1.3  # the default -j against -j 1, flat tree

OLD_SEGMENT = "skin_"
NEW_SEGMENT = "hide_"


class Invalid(Exception):
    """A run did not do the job it was timed for."""


# ---------------------------------------------------------------------------------------------
# Trees

def skin_count(i):
    return 1 + (i * 5 + i // 8) % 8


def model_bytes(names):
    """A small valid model: header, skin table, then three vertices, one triangle, one frame, one
    GL strip, each where the header says."""
    table = b"".join(n.encode().ljust(64, b"\0") for n in names)
    texcoords = struct.pack("<6h", 0, 0, 0, 255, 255, 0)
    triangles = struct.pack("<6H", 0, 1, 2, 0, 1, 2)
    frame = struct.pack("<3f3f", 1, 1, 1, 0, 0, 0) + b"stand01".ljust(16, b"\0") + bytes(12)
    glcommands = struct.pack("<i", 3) + b"".join(struct.pack("<ffi", s, t, k)
                                                 for s, t, k in ((0, 0, 0), (0, 1, 1), (1, 0, 2))) + struct.pack("<i", 0)
    skins_at = 68
    st_at = skins_at + len(table)
    tris_at = st_at + len(texcoords)
    frames_at = tris_at + len(triangles)
    gl_at = frames_at + len(frame)
    end = gl_at + len(glcommands)
    header = b"IDP2" + struct.pack("<16I", 8, 256, 192, len(frame), len(names), 3, 3, 1, len(glcommands) // 4, 1,
                                   skins_at, st_at, tris_at, frames_at, gl_at, end)
    return header + table + texcoords + triangles + frame + glcommands


def model_place(shape, i):
    """(directory relative to the tree, model file name) of model i."""
    if shape == "flat":
        return "models", f"m{i:06d}.md2"
    return f"models/a{i // 10_000:02d}/b{i // 100 % 100:02d}/m{i:06d}", "tris.md2"


class Tree:
    def __init__(self, workdir, shape, size):
        self.shape = shape
        self.size = size
        self.root = os.path.join(workdir, f"tree-{shape}-{size}")
        self.skeleton = os.path.join(workdir, f"base-{shape}-{size}")
        self.empty = os.path.join(workdir, "base-empty")
        self.names = sum(skin_count(i) for i in range(size))
        self.directories = len({model_place(shape, i)[0] for i in range(size)})
        # every directory the walk lists, the root and models/ included
        parts = set()
        for i in range(size):
            directory = model_place(shape, i)[0].split("/")
            for k in range(1, len(directory) + 1):
                parts.add("/".join(directory[:k]))
        self.listed = len(parts) + 1
        marker = os.path.join(self.root, ".complete")
        os.makedirs(self.empty, exist_ok=True)
        if not os.path.exists(marker):
            self._generate()
            open(marker, "wb").close()
        os.sync()

    def _generate(self):
        for i in range(self.size):
            directory, name = model_place(self.shape, i)
            stem = name[:-4] if self.shape == "flat" else "skin"
            names = [f"{directory}/{stem}{'_' if self.shape == 'flat' else ''}{OLD_SEGMENT}{k}.pcx"
                     for k in range(1, skin_count(i) + 1)]
            full = os.path.join(self.root, directory)
            os.makedirs(full, exist_ok=True)
            os.makedirs(os.path.join(self.skeleton, directory), exist_ok=True)
            with open(os.path.join(full, name), "wb") as f:
                f.write(model_bytes(names))
            for image in names:
                open(os.path.join(self.root, image), "wb").close()


# ---------------------------------------------------------------------------------------------
# Runs

def spawn(argv, stdout_path="/dev/null"):
    """(wall seconds, exit status, processor seconds: user + system)."""
    with open(stdout_path, "wb") as out, open(os.devnull, "rb") as none, open(os.devnull, "wb") as err:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=out, stderr=err, stdin=none)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        return seconds, child.returncode, usage.ru_utime + usage.ru_stime


def peak(argv):
    done = subprocess.run(["/usr/bin/time", "-v", *argv], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, check=False)
    match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if not match:
        raise Invalid(f"{argv[0]} under /usr/bin/time failed")
    return int(match.group(1)) * 1024


def calls(argv, workdir):
    trace = os.path.join(workdir, "strace.out")
    subprocess.run(["strace", "-c", "-f", "-o", trace, *argv], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=False)
    with open(trace, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words and words[-1] == "total":
                return int(words[3])
    raise Invalid("strace wrote no total")


class Figure:
    def __init__(self, name, tool, floor, expect=0, turns=False):
        self.name = name
        self.tool = tool      # argv, or a function of the turn giving one
        self.floor = floor
        self.expect = expect  # the tool's exit status
        self.turns = turns    # each run renames: the rule alternates


class Bench:
    def __init__(self, batch, floor, workdir, reps, log):
        self.batch = batch
        self.floor = floor
        self.workdir = workdir
        self.reps = reps
        self.log = log
        self.state = 0  # rewrites so far, mod 2: 0 while the names hold OLD_SEGMENT
        self.only = []  # names of the figures to measure (their starts); empty for all

    def rule(self):
        old, new = (OLD_SEGMENT, NEW_SEGMENT) if self.state == 0 else (NEW_SEGMENT, OLD_SEGMENT)
        return f"{old}={new}"

    def figures(self, tree):
        b, f, root = self.batch, self.floor, tree.root
        # list and check with -j 1, like for like against the serial floor; then with the default
        # -j (one thread per core) against the same floor, for the gain of the parallel mode.
        one = ["-j", "1"]
        return [
            Figure("list", [b, "list", *one, root], [f, "list", root]),
            Figure("list --json", [b, "list", *one, "--json", root], [f, "list", "--json", root]),
            Figure("check found", [b, "check", *one, "--base", root, root], [f, "check", "--base", root, root]),
            Figure("check missing, empty base", [b, "check", *one, "--base", tree.empty, root],
                   [f, "check", "--base", tree.empty, root], expect=1),
            Figure("check missing, directories only", [b, "check", *one, "--base", tree.skeleton, root],
                   [f, "check", "--base", tree.skeleton, root], expect=1),
            Figure("list, default -j", [b, "list", root], [f, "list", root]),
            Figure("check found, default -j", [b, "check", "--base", root, root], [f, "check", "--base", root, root]),
            Figure("rewrite, none changed", [b, "rewrite", "--replace", "zzz_=yyy_", root],
                   [f, "rewrite", "--replace", "zzz_=yyy_", root]),
            Figure("rewrite, every model changed", lambda: [b, "rewrite", "--replace", self.rule(), root],
                   lambda: [f, "rewrite", "--replace", self.rule(), root], turns=True),
            Figure("rewrite --dry-run", lambda: [b, "rewrite", "--dry-run", "--replace", self.rule(), root],
                   lambda: [f, "rewrite", "--dry-run", "--replace", self.rule(), root]),
        ]

    def argv(self, made):
        return made() if callable(made) else made

    def run(self, figure, which, stdout_path="/dev/null"):
        argv = self.argv(figure.tool if which == "tool" else figure.floor)
        if figure.turns:
            os.sync()
        seconds, status, processor = spawn(argv, stdout_path)
        expect = figure.expect if which == "tool" else 0
        if status != expect:
            raise Invalid(f"{' '.join(argv)}: exit status {status}, not {expect}")
        if figure.turns:
            self.state ^= 1
        return seconds, processor

    def compare(self, figure, tree):
        """Both outputs byte for byte; for a rewrite, each side's result read back by the other."""
        tool_out = os.path.join(self.workdir, "tool.out")
        floor_out = os.path.join(self.workdir, "floor.out")
        if not figure.turns:
            self.run(figure, "tool", tool_out)
            self.run(figure, "floor", floor_out)
            if subprocess.run(["cmp", "-s", tool_out, floor_out]).returncode != 0:
                raise Invalid(f"{figure.name}: the outputs of tool and floor differ ({tool_out}, {floor_out})")
            if os.path.getsize(tool_out) == 0 and not figure.name.startswith("rewrite, none"):
                raise Invalid(f"{figure.name}: no output")
            return
        listing = os.path.join(self.workdir, "list.before")
        spawn([self.floor, "list", tree.root], listing)
        with open(listing, "rb") as f:
            before = f.read()
        if OLD_SEGMENT.encode() not in before if self.state == 0 else NEW_SEGMENT.encode() not in before:
            raise Invalid("the tree's names are not as the turns left them")
        for which, reader in (("tool", self.floor), ("floor", self.batch)):
            old, new = self.rule().split("=")
            self.run(figure, which)
            spawn([reader, "list", tree.root], tool_out)
            with open(tool_out, "rb") as f:
                if f.read() != before.replace(old.encode(), new.encode()):
                    raise Invalid(f"{figure.name}: the {which}'s rewrite did not leave the names renamed")
            before = before.replace(old.encode(), new.encode())

    def measure(self, tree, strace):
        rows = []
        for figure in self.figures(tree):
            if self.only and not any(figure.name.startswith(start) for start in self.only):
                continue
            self.compare(figure, tree)
            tools, floors = [], []
            for _ in range(self.reps):
                tools.append(self.run(figure, "tool"))
                floors.append(self.run(figure, "floor"))
            row = {"figure": figure.name, "tool": statistics.median(t for t, _ in tools),
                   "floor": statistics.median(t for t, _ in floors),
                   "tool_cpu": statistics.median(c for _, c in tools),
                   "floor_cpu": statistics.median(c for _, c in floors)}
            if strace:
                row["tool_calls"] = self.traced(figure, "tool") / tree.size
                row["floor_calls"] = self.traced(figure, "floor") / tree.size
            row["tool_peak"] = self.peaked(figure, "tool")
            row["floor_peak"] = self.peaked(figure, "floor")
            rows.append(row)
            self.log(self.line(row, tree))
        return rows

    def traced(self, figure, which):
        argv = self.argv(figure.tool if which == "tool" else figure.floor)
        if figure.turns:
            os.sync()
        count = calls(argv, self.workdir)
        if figure.turns:
            self.state ^= 1
        return count

    def peaked(self, figure, which):
        argv = self.argv(figure.tool if which == "tool" else figure.floor)
        if figure.turns:
            os.sync()
        size = peak(argv)
        if figure.turns:
            self.state ^= 1
        return size

    @staticmethod
    def line(row, tree):
        ratio = row["tool"] / row["floor"]
        text = (f"    {row['figure']:<34} {row['tool'] * 1e3:8.1f} ms / floor {row['floor'] * 1e3:8.1f} ms"
                f" = {ratio:5.2f} x (processor time {row['tool_cpu'] / max(row['floor_cpu'], 1e-6):5.2f} x)")
        if "tool_calls" in row:
            text += f"; calls/model {row['tool_calls']:5.1f} (floor {row['floor_calls']:4.1f})"
        text += f"; peak {row['tool_peak'] / MIB:5.1f} MiB (floor {row['floor_peak'] / MIB:4.1f})"
        return text


def verdicts(rows, tree, verdict):
    lines = []
    by_name = {row["figure"]: row for row in rows}
    for name in ("list", "check found"):
        if name in by_name and f"{name}, default -j" in by_name:
            gain = by_name[name]["tool"] / by_name[f"{name}, default -j"]["tool"]
            good = gain >= PARALLEL_GAIN or tree.shape != "flat"
            lines.append(f"  [{verdict(good)}] {tree.shape} {tree.size:,}: {name}, the default -j (one thread per "
                         f"core) at least {PARALLEL_GAIN:g} x as fast as -j 1 on a flat tree: {gain:.2f} x")
    for row in rows:
        ratio = row["tool"] / row["floor"]
        limit = TARGETS[row["figure"]]
        if limit is None:
            continue
        lines.append(f"  [{verdict(ratio <= limit)}] {tree.shape} {tree.size:,}: {row['figure']} at most "
                     f"{limit:g} x the floor: {ratio:.2f} x")
        if row["figure"].startswith("check missing"):
            per_million = row["tool"] / tree.names * 1e6
            lines.append(f"  [{verdict(per_million <= MISSING_SECONDS_PER_MILLION)}] {tree.shape} {tree.size:,}: "
                         f"{row['figure']} at most {MISSING_SECONDS_PER_MILLION:g} s per million names: "
                         f"{per_million:.2f} s")
        if "tool_calls" in row and row["figure"] == "list":
            limit_calls = tree.listed / tree.size + LIST_CALLS_OVER_DIRECTORIES
            lines.append(f"  [{verdict(row['tool_calls'] <= limit_calls)}] {tree.shape} {tree.size:,}: list "
                         f"system calls per model at most directories + 3 = {limit_calls:.2f}: "
                         f"{row['tool_calls']:.2f}")
        if "tool_calls" in row and row["figure"] == "rewrite, every model changed":
            lines.append(f"  [{verdict(row['tool_calls'] <= REWRITE_CALLS_PER_MODEL)}] {tree.shape} "
                         f"{tree.size:,}: rewrite (every model changed) system calls per model at most "
                         f"{REWRITE_CALLS_PER_MODEL:g}: {row['tool_calls']:.2f}")
        if tree.size == PEAK_SIZE:
            limit_peak = CHECK_PEAK_LIMIT if row["figure"].startswith("check") else PEAK_LIMIT
            lines.append(f"  [{verdict(row['tool_peak'] <= limit_peak)}] {tree.shape} {tree.size:,}: "
                         f"{row['figure']} peak memory at most {limit_peak // MIB} MiB: "
                         f"{row['tool_peak'] / MIB:.1f} MiB")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--reps", type=int, default=0)
    parser.add_argument("--sizes", default="")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--figures", default="", help="only the figures whose names start with one of these (comma-separated)")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else (QUICK_SIZES if args.quick else FULL_SIZES)
    os.makedirs(args.workdir, exist_ok=True)
    verdict = lambda good: "ok" if good else "MISSED"
    print("pathmend-batch over generated trees, each figure as the tool's time over the floor's "
          "(list and check with -j 1 unless the figure says default -j: one thread per core, "
          f"{os.cpu_count()} here) "
          "(median of alternating runs, warm cache, outputs compared with cmp); load average "
          f"{os.getloadavg()[0]:.2f}: the processor-time ratio beside each varies less with the load")
    all_targets = []
    for size in sizes:
        for shape in args.shapes.split(","):
            started = time.perf_counter()
            tree = Tree(args.workdir, shape, size)
            reps = args.reps or (5 if size <= 10_000 else 3)
            print(f"  {shape} tree, {size:,} models, {tree.names:,} names, {tree.listed:,} directories "
                  f"(ready in {time.perf_counter() - started:.0f} s; median of {reps})", flush=True)
            bench = Bench(args.batch, args.floor, args.workdir, reps, lambda text: print(text, flush=True))
            bench.only = [f for f in args.figures.split(",") if f]
            rows = bench.measure(tree, strace=size == STRACE_SIZE)
            if bench.state != 0:
                # the tree is left with its first names, as the next run expects
                bench.run(next(f for f in bench.figures(tree) if f.turns), "floor")
            all_targets += verdicts(rows, tree, verdict)
    print("targets:")
    for line in all_targets:
        print(line)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Invalid as problem:
        print(f"INVALID: {problem}", file=sys.stderr)
        sys.exit(1)
