"""pathmend-batch rewrite of 1,000 small models under Wine against the Linux build: every model's
skin renamed (back and forth, so each run writes every model) and made durable before the
summary. Target: the Wine run at most 10 x the Linux run plus Wine's start-up (the same program
asked for its help). Medians of runs that alternate between the builds.

Measured too, to show where the time goes: both builds without the undo journal (--no-undo),
whose figures leave the journal's syncs out and keep the models' own flushes; and, with
--floor, the same rewrite by bench/windows_rewrite_floor.cpp under Wine: what a program that
does nothing but open, read, write and flush each model costs there."""
import argparse
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

MODELS = 1_000
DIRECTORIES = 10
LIMIT = 10.0


def model(name: bytes) -> bytes:
    """The smallest model the programs accept: a header and one 64-byte skin name."""
    header = [b"IDP2", 8, 8, 8, 0, 1, 0, 0, 0, 0, 0, 68, 132, 132, 132, 132, 132]
    return header[0] + struct.pack("<16I", *header[1:]) + name.ljust(64, b"\0")


def timed(argv, cwd):
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{argv[:3]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--workdir")
    parser.add_argument("--floor", help="bench/windows_rewrite_floor.cpp built for Windows")
    args = parser.parse_args()
    args.linux, args.windows = (str(pathlib.Path(p).resolve()) for p in (args.linux, args.windows))
    work = pathlib.Path(tempfile.mkdtemp(prefix="windows-rewrite.", dir=args.workdir))
    try:
        for d in range(DIRECTORIES):
            (work / "tree" / f"d{d}").mkdir(parents=True)
            for m in range(MODELS // DIRECTORIES):
                (work / "tree" / f"d{d}" / f"m{m:03}.md2").write_bytes(model(b"skins/old/a.pcx"))
        # Each rewrite turns every name from the one the last rewrite left to the other.
        rewrites = {
            "linux": lambda old, new: [args.linux, "rewrite", "--replace", f"{old}={new}", "tree"],
            "windows": lambda old, new: ["wine", args.windows, "rewrite", "--replace", f"{old}={new}", "tree"],
            "linux --no-undo": lambda old, new: [args.linux, "rewrite", "--no-undo", "--replace", f"{old}={new}", "tree"],
            "windows --no-undo": lambda old, new: ["wine", args.windows, "rewrite", "--no-undo", "--replace",
                                                   f"{old}={new}", "tree"],
        }
        if args.floor:
            rewrites["floor"] = lambda old, new: ["wine", str(pathlib.Path(args.floor).resolve()), old, new, "tree"]
        runs = {name: [] for name in [*rewrites, "startup"]}
        turn = 0
        for _ in range(args.reps):
            for name, command in rewrites.items():
                old, new = ("old", "new") if turn % 2 == 0 else ("new", "old")
                turn += 1
                runs[name].append(timed(command(old, new), work))
            runs["startup"].append(timed(["wine", args.windows, "--help"], work))
        names = {p.read_bytes()[68:84] for p in (work / "tree").rglob("*.md2")}
        if len(names) != 1:
            sys.exit(f"the models were not all rewritten alike: {names}")
        median = {name: statistics.median(times) for name, times in runs.items()}
        startup = median["startup"]
        print(f"  rewrite of {MODELS:,} models, each durable before the summary (median of {args.reps}):")
        print(f"    Linux {median['linux'] * 1e3:.0f} ms, Wine {median['windows'] * 1e3:.0f} ms, "
              f"Wine's start-up {startup * 1e3:.0f} ms")
        print(f"    without the undo journal: Linux {median['linux --no-undo'] * 1e3:.0f} ms, "
              f"Wine {median['windows --no-undo'] * 1e3:.0f} ms "
              f"(10 x Linux + start-up: {(LIMIT * median['linux --no-undo'] + startup) * 1e3:.0f} ms)")
        if args.floor:
            print(f"    the floor (open, read, write and flush each model; nothing else) under Wine: "
                  f"{median['floor'] * 1e3:.0f} ms")
        allowed = LIMIT * median["linux"] + startup
        verdict = "ok" if median["windows"] <= allowed else "MISSED"
        print(f"  [{verdict}] under Wine at most {LIMIT:g} x Linux + start-up = {allowed * 1e3:.0f} ms: "
              f"{median['windows'] * 1e3:.0f} ms")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
