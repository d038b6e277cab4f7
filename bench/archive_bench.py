"""pathmend-batch through a pak: `list` and `check` over one pak holding 1,000 copies of the real
models (in 10 directories inside it), against the same commands over the same copies as loose
files. Each figure is the median of runs that alternate with their loose twin; the outputs are
compared too (the same lines, the pak's paths written as PAK:MEMBER)."""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from archives import build_pak  # noqa: E402
from bench import real_models, skin_table, NAME_SIZE  # noqa: E402

DIRECTORIES = 10
COPIES = 1_000
LIMIT = 1.2  # pak against loose


class Invalid(Exception):
    pass


def run(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        raise Invalid(f"{' '.join(argv)} ended with status {done.returncode}")
    return seconds, done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--reps", type=int, default=11)
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    os.chdir(args.workdir)

    models = real_models()
    members = []
    for i in range(COPIES):
        stem, data = models[i % len(models)]
        members.append((f"models/d{i % DIRECTORIES}/{stem}-{i + 1:04d}.md2", data))
    for relative, data in members:
        os.makedirs(os.path.join("loose", os.path.dirname(relative)), exist_ok=True)
        with open(os.path.join("loose", relative), "wb") as f:
            f.write(data)
    os.makedirs("packed", exist_ok=True)
    with open(os.path.join("packed", "pak0.pak"), "wb") as f:
        f.write(build_pak(members))
    # A base holding each image the models name, loose.
    for _, data in models:
        count, offset = skin_table(data)
        for k in range(count):
            name = data[offset + k * NAME_SIZE:][:NAME_SIZE].split(b"\0")[0]
            path = os.path.join("base", os.fsdecode(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
    os.sync()

    commands = {
        "list": (["list", "loose"], ["list", "packed"]),
        "check": (["check", "--base", "base", "loose"], ["check", "--base", "base", "packed"]),
    }
    failed = False
    for name, (loose_args, pak_args) in commands.items():
        loose = [args.batch, *loose_args]
        packed = [args.batch, *pak_args]
        _, loose_out = run(loose)
        _, pak_out = run(packed)
        if pak_out != loose_out.replace(b"loose/", b"packed/pak0.pak:"):
            raise Invalid(f"{name}: the pak's output is not the loose tree's")
        loose_times, pak_times = [], []
        for _ in range(args.reps):
            loose_times.append(run(loose)[0])
            pak_times.append(run(packed)[0])
        ratio = statistics.median(pak_times) / statistics.median(loose_times)
        verdict = "ok" if ratio <= LIMIT else "OVER"
        failed = failed or ratio > LIMIT
        print(f"  {name:5} over a pak of {COPIES} real models: {statistics.median(pak_times) * 1000:7.1f} ms, "
              f"loose {statistics.median(loose_times) * 1000:7.1f} ms: {ratio:.2f} x (target <= {LIMIT} x) {verdict}")
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Invalid as failure:
        sys.exit(f"benchmark invalid: {failure}")
