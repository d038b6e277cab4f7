"""pathmend-batch rewrite of 1,000 small models under Wine against the Linux build: every model's
skin renamed (back and forth, so each run writes every model) and made durable before the
summary. Target: the Wine run at most 10 x the Linux run plus Wine's start-up (the same program
asked for its help). Medians of runs that alternate between the two builds."""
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
    args = parser.parse_args()
    args.linux, args.windows = (str(pathlib.Path(p).resolve()) for p in (args.linux, args.windows))
    work = pathlib.Path(tempfile.mkdtemp(prefix="windows-rewrite.", dir=args.workdir))
    try:
        for d in range(DIRECTORIES):
            (work / "tree" / f"d{d}").mkdir(parents=True)
            for m in range(MODELS // DIRECTORIES):
                (work / "tree" / f"d{d}" / f"m{m:03}.md2").write_bytes(model(b"skins/old/a.pcx"))
        runs = {"linux": [], "windows": [], "startup": []}
        turn = 0
        for _ in range(args.reps):
            for build, runner in (("linux", [args.linux]), ("windows", ["wine", args.windows])):
                old, new = ("old", "new") if turn % 2 == 0 else ("new", "old")
                turn += 1
                runs[build].append(timed([*runner, "rewrite", "--replace", f"{old}={new}", "tree"], work))
            runs["startup"].append(timed(["wine", args.windows, "--help"], work))
        names = {p.read_bytes()[68:84] for p in (work / "tree").rglob("*.md2")}
        if len(names) != 1:
            sys.exit(f"the models were not all rewritten alike: {names}")
        linux, windows, startup = (statistics.median(runs[k]) for k in ("linux", "windows", "startup"))
        allowed = LIMIT * linux + startup
        verdict = "ok" if windows <= allowed else "MISSED"
        print(f"  rewrite of {MODELS:,} models, each durable before the summary (median of {args.reps}):")
        print(f"    Linux {linux * 1e3:.0f} ms, Wine {windows * 1e3:.0f} ms, Wine's start-up {startup * 1e3:.0f} ms")
        print(f"  [{verdict}] under Wine at most {LIMIT:g} x Linux + start-up = {allowed * 1e3:.0f} ms: "
              f"{windows * 1e3:.0f} ms")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
