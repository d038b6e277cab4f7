#!/usr/bin/env python3
"""Measures pathmend at scale and prints each figure next to its target.

For models of 1,000, 100,000 and 1,000,000 skins: the run's wall time against `cat` of the same
files, skins per second and peak memory, back to back and as the first run after a pause; then a
2-skin run against /bin/true in a small and in a crowded directory and its peak memory; a batch
over 1,000 copies of real models against the same batch running /bin/true and cat; the
instructions per skin counted by cachegrind; the system calls of a 100,000-skin run; the CPU time
of a run whose answer is a line of 256 KiB and of 1 MiB pasted at the prompt in a pseudo-terminal
(the line editor's cost per key must not grow with the line); and what the
largest run cannot avoid on this machine: reading its input, writing its whole table back and
syncing it, and the first touch of the table's memory. Every run of pathmend is checked
afterwards: the table must hold the new names and nothing else may have changed.

Usually started through bench/run.sh, which builds the release binary first:
    python3 bench/bench.py --binary build-release/pathmend --workdir /tmp/some-empty-dir
"""
import argparse
import batch_bench
import errno
import fcntl
import filecmp
import gzip
import os
import platform
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time

HEADER_SIZE = 68
NAME_SIZE = 64
CREATURES = [b"ogre", b"knight", b"wizard", b"zombie", b"dragon", b"troll", b"spider", b"golem",
             b"skeleton", b"werewolf", b"gargoyle", b"minotaur", b"basilisk", b"wraith"]
SIZES = [1_000, 100_000, 1_000_000]
DEFAULT_REPS = {1_000: 21, 100_000: 11, 1_000_000: 5}
QUICK_SIZES = [1_000, 100_000]
QUICK_REPS = {1_000: 5, 100_000: 3}
CATS_PER_RUN = 3  # cat is cheap: three of its runs after each pathmend run steady its median
PAUSE_SECONDS = 2.0
PAUSED_FROM = 100_000  # sizes from this one up also get runs after a pause
STRACE_SIZE = 100_000
INSTRUCTION_SIZE = 100_000
SMALL_DIRECTORY_ENTRIES = 9
CROWDED_DIRECTORY_ENTRIES = 2_000
BATCH_COPIES = 1_000
# The Debian packages whose MD2 files the batch copies: irrlicht's examples ship them gzipped.
REAL_MODEL_PACKAGES = {"libirrlicht-doc": "irrlicht", "assimp-testmodels": "assimp"}
MIB = 1024 * 1024
LARGE_PAGE = 2 * MIB  # the page size the program asks for a large table

FLOOR_RATIO_LIMIT = 1.3  # the 1,000,000-skin run against its floor: input read plus synced write-back
MEMORY_BYTES_PER_SKIN = 65
MEMORY_FIXED = 8 * MIB
GROWTH_LIMIT = 1.5
STARTUP_RATIO_LIMIT = 1.2
SMALL_PEAK_LIMIT = 2 * MIB
BATCH_RATIO_LIMIT = 1.0
INSTRUCTIONS_PER_SKIN_LIMIT = 500
CALLS_PER_SKIN_LIMIT = 0.05
PASTE_SIZES = (256 * 1024, MIB)
PASTE_RUNS = 3
PASTE_LIMIT_SECONDS = 0.3  # for the larger paste
PASTE_GROWTH_LIMIT = 5.0  # the larger paste's time against the smaller one's, for 4 x the bytes
WINDOWS_SIZE = 100_000
WINDOWS_REPS = 5
WINE_STARTUP_REPS = 5
WINDOWS_RATIO_LIMIT = 10.0  # x the Linux run, plus Wine's own start-up
READ_WRITE_CALLS = {"read", "write", "pread64", "pwrite64", "readv", "writev", "preadv", "pwritev",
                    "preadv2", "pwritev2"}


class Invalid(Exception):
    """A run did not do the job it was timed for, so its figures mean nothing."""


# ---------------------------------------------------------------------------------------------
# Generated files

def old_name(k: int) -> bytes:
    creature = CREATURES[k % len(CREATURES)]
    return b"models/monsters/%s/skin_%07d.pcx" % (creature, k)


def new_name(k: int) -> bytes:
    creature = CREATURES[k % len(CREATURES)]
    return b"textures/creatures/%s/%s_skin_%07d.png" % (creature, creature, k)


def build_model(skins: int) -> bytes:
    """Header, skin table, then a little model after it: 3 vertices, 1 triangle, 2 frames and
    one GL strip, each section where the header says."""
    vertices = 3
    frame_size = 40 + 4 * vertices
    texcoords = struct.pack("<6h", 0, 0, 0, 255, 255, 0)
    triangles = struct.pack("<6H", 0, 1, 2, 0, 1, 2)
    frames = b""
    for f in range(2):
        frames += struct.pack("<3f3f", 1.0, 1.0, 1.0, float(f), 0.0, 0.0)
        frames += (b"stand%02d" % (f + 1)).ljust(16, b"\0")
        frames += bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0])
    glcommands = struct.pack("<i", 3)
    for s, t, index in ((0.0, 0.0, 0), (0.0, 1.0, 1), (1.0, 0.0, 2)):
        glcommands += struct.pack("<ffi", s, t, index)
    glcommands += struct.pack("<i", 0)

    table = b"".join(old_name(k).ljust(NAME_SIZE, b"\0") for k in range(skins))
    texcoord_at = HEADER_SIZE + len(table)
    triangle_at = texcoord_at + len(texcoords)
    frame_at = triangle_at + len(triangles)
    glcommand_at = frame_at + len(frames)
    end = glcommand_at + len(glcommands)
    header = b"IDP2" + struct.pack(
        "<16I", 8, 256, 192, frame_size, skins, vertices, 3, 1, len(glcommands) // 4, 2,
        HEADER_SIZE, texcoord_at, triangle_at, frame_at, glcommand_at, end)
    return header + table + texcoords + triangles + frames + glcommands


def build_answers(skins: int, line_end: bytes) -> bytes:
    return b"".join(new_name(k) + line_end for k in range(skins))


def write_file(path: str, data: bytes):
    with open(path, "wb") as f:
        f.write(data)


def make_tiny_directory(directory, entries, line_end):
    """A directory of exactly `entries` entries: the 2-skin model (model.md2), a pristine copy of
    it, its answers and empty texture files to fill it up. Returns the model's original bytes."""
    shutil.rmtree(directory, ignore_errors=True)  # left by an earlier run in a kept work directory
    os.makedirs(directory)
    original = build_model(2)
    write_file(os.path.join(directory, "tiny.md2"), original)
    write_file(os.path.join(directory, "model.md2"), original)
    write_file(os.path.join(directory, "tiny-answers.txt"), build_answers(2, line_end))
    for i in range(entries - 3):
        write_file(os.path.join(directory, f"texture_{i:04d}.pcx"), b"")
    if len(os.listdir(directory)) != entries:
        raise Invalid(f"{directory} does not hold {entries} entries")
    return original


def fresh_copy(pristine: str, model: str):
    """A new copy of the pristine model, synced to the disk before it is used: a model that a
    user edits has usually been on the disk for a while, and a copy whose pages are still waiting
    to be written (and its blocks still to be given out) would charge the copy's own writing to
    the run that syncs it."""
    shutil.copyfile(pristine, model)
    fd = os.open(model, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def skin_table(data: bytes):
    """(count, offset) of a model's skin table, from its header."""
    count = struct.unpack_from("<I", data, 20)[0]
    offset = struct.unpack_from("<I", data, 44)[0]
    return count, offset


def real_models():
    """The MD2 files of the Debian packages, as (name, bytes), in a fixed order."""
    models = []
    for package, short in REAL_MODEL_PACKAGES.items():
        listing = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, check=False)
        paths = sorted(p for p in listing.stdout.split("\n") if p.endswith((".md2", ".md2.gz")))
        if listing.returncode != 0 or not paths:
            sys.exit(f"no MD2 files from {package} (Debian/Ubuntu: apt-get install {package})")
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            if path.endswith(".gz"):
                data = gzip.decompress(data)
            stem = os.path.basename(path).split(".")[0].lower()
            models.append((f"{short}-{stem}", data))
    return models


def rename_all(data: bytes, names) -> bytes:
    """The model as a run answering `names` in turn leaves it: each entry of its table holds the
    next name, padded with zero bytes."""
    count, offset = skin_table(data)
    table = b"".join(names[k].ljust(NAME_SIZE, b"\0") for k in range(count))
    return data[:offset] + table + data[offset + count * NAME_SIZE:]


# ---------------------------------------------------------------------------------------------
# Checks that a run did its job

def verify_rewritten(path: str, original: bytes, skins: int) -> int:
    """The table holds the new names (a spread of entries, first and last included) and every
    byte outside it is as before. Returns how many entries were checked."""
    table_end = HEADER_SIZE + skins * NAME_SIZE
    if os.path.getsize(path) != len(original):
        raise Invalid(f"{path}: size changed")
    samples = sorted({k for k in {0, 1, skins // 2, skins - 2, skins - 1}
                      | {skins * j // 17 for j in range(17)} if 0 <= k < skins})
    with open(path, "rb") as f:
        if f.read(HEADER_SIZE) != original[:HEADER_SIZE]:
            raise Invalid(f"{path}: header changed")
        for k in samples:
            f.seek(HEADER_SIZE + k * NAME_SIZE)
            entry = f.read(NAME_SIZE)
            if entry != new_name(k).ljust(NAME_SIZE, b"\0"):
                stored = entry.rstrip(b"\0")
                raise Invalid(f"{path}: skin {k + 1} holds {stored!r}, expected {new_name(k)!r}")
        f.seek(table_end)
        if f.read() != original[table_end:]:
            raise Invalid(f"{path}: model data after the table changed")
    return len(samples)


def verify_listing(data: bytes, skins: int):
    """The listing of a redirected run: two lines per skin with its stored name, no prompt."""
    expected = b"".join(b"Skin[%d] basedir relative filename:\r\n  %s\r\n" % (k + 1, old_name(k))
                        for k in range(skins))
    if not data.endswith(expected):
        raise Invalid("the listing on standard output is not the expected one")
    if b"New filename: " in data:
        raise Invalid("a prompt appeared although standard input was redirected")


# ---------------------------------------------------------------------------------------------
# Running programs

def spawn(argv, stdin_path="/dev/null", stdout_path="/dev/null"):
    """Runs one process; returns (wall seconds from spawn to exit, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    return time.perf_counter() - start, os.waitstatus_to_exitcode(status)


def run_pathmend(binary, model, answers, stdout_path="/dev/null"):
    seconds, status = spawn([binary, model], answers, stdout_path)
    if status != 0:
        raise Invalid(f"pathmend ended with status {status}")
    return seconds


def run_other(argv):
    seconds, status = spawn(argv)
    if status != 0:
        raise Invalid(f"{' '.join(argv)} ended with status {status}")
    return seconds


def peak_memory_bytes(binary, model, answers):
    """Peak resident set size as /usr/bin/time -v reports it."""
    with open(answers, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-v", binary, model], stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise Invalid(f"pathmend under /usr/bin/time ended with status {done.returncode}")
    match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if not match:
        raise Invalid("no peak memory in the output of /usr/bin/time -v")
    return int(match.group(1)) * 1024


def count_system_calls(binary, model, answers, report):
    """strace -c -f over one run: calls per system call name."""
    with open(answers, "rb") as stdin:
        done = subprocess.run(["strace", "-c", "-f", "-o", report, binary, model], stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise Invalid(f"pathmend under strace ended with status {done.returncode}: "
                      f"{done.stderr.decode(errors='replace').strip()}")
    calls = {}
    with open(report, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.split()
            # "% time  seconds  usecs/call  calls  [errors]  syscall"; the total line is skipped.
            if len(fields) in (5, 6) and fields[3].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    if not calls:
        raise Invalid("strace reported no system calls")
    return calls


class InDirectory:
    """Runs the enclosed code with `directory` as the working directory: the program takes its
    model's name relative to it."""

    def __init__(self, directory):
        self.directory = directory
        self.previous = None

    def __enter__(self):
        self.previous = os.getcwd()
        os.chdir(self.directory)

    def __exit__(self, *_):
        os.chdir(self.previous)


def count_instructions(binary, model, answers, report):
    """User-space instructions of one run as cachegrind counts them (its "I refs"), from the
    dynamic loader's first instruction to exit."""
    with open(answers, "rb") as stdin:
        done = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no",
                               f"--cachegrind-out-file={report}", binary, model], stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise Invalid(f"pathmend under valgrind ended with status {done.returncode}: "
                      f"{done.stderr.decode(errors='replace').strip()[-500:]}")
    with open(report, encoding="utf-8", errors="replace") as f:
        match = re.search(r"^summary:\s+(\d+)", f.read(), re.M)
    os.remove(report)
    if not match:
        raise Invalid("no instruction count in the cachegrind output")
    return int(match.group(1))


def first_touch_seconds(size):
    """Time to write one byte into every 4 KiB page of a new private block of `size` bytes, in a
    fresh process, mapped as the program maps a large table: whole 2 MiB pages from a 2 MiB
    boundary, marked MADV_HUGEPAGE. The loop's own time, that of a second pass over the pages now
    present, is taken off. Returns (seconds, bytes of the block the system gave huge pages)."""
    code = ("import ctypes, mmap, sys, time\n"
            "size = int(sys.argv[1]); large = int(sys.argv[2]); page = mmap.PAGESIZE\n"
            "length = (size + large - 1) // large * large\n"
            "block = mmap.mmap(-1, length + large, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)\n"
            "head = -ctypes.addressof(ctypes.c_char.from_buffer(block)) % large\n"
            "if hasattr(mmap, 'MADV_HUGEPAGE'): block.madvise(mmap.MADV_HUGEPAGE, head, length)\n"
            "passes = []\n"
            "for _ in range(2):\n"
            "    start = time.perf_counter()\n"
            "    for at in range(head, head + length, page): block[at] = 1\n"
            "    passes.append(time.perf_counter() - start)\n"
            "with open('/proc/self/smaps_rollup') as f:\n"
            "    huge = int(next((l.split()[1] for l in f if l.startswith('AnonHugePages:')), 0))\n"
            "print(passes[0] - passes[1], huge * 1024)\n")
    done = subprocess.run([sys.executable, "-c", code, str(size), str(LARGE_PAGE)],
                          capture_output=True, text=True, check=True)
    seconds, huge = done.stdout.split()
    return float(seconds), int(huge)


def write_back_seconds(pristine, model):
    """The write-back alone, timed in this process: the skin table of `pristine`, already in
    memory, written over the same bytes of `model` (a fresh copy of it) in 4 MiB pieces, then
    fdatasync and close: the last thing every run does, with nothing changed in the table and no
    process started or table read inside the timing. The copy is checked to be the pristine model
    again, byte for byte."""
    with open(pristine, "rb") as f:
        data = f.read()
    count, offset = skin_table(data[:HEADER_SIZE])
    table = memoryview(data)[offset:offset + count * NAME_SIZE]
    fresh_copy(pristine, model)
    piece = 4 * MIB
    start = time.perf_counter()
    fd = os.open(model, os.O_WRONLY)
    try:
        for at in range(0, len(table), piece):
            chunk = table[at:at + piece]
            if os.pwrite(fd, chunk, offset + at) != len(chunk):
                raise Invalid(f"a short write to {model}")
        os.fdatasync(fd)
    finally:
        os.close(fd)
    seconds = time.perf_counter() - start
    if not filecmp.cmp(pristine, model, shallow=False):
        raise Invalid(f"{model} differs from {pristine} after its table was written back")
    return seconds


# ---------------------------------------------------------------------------------------------
# The measurements

def measure_sizes(binary, cat, line_end, sizes, reps_for, pause_rounds):
    """Per size: median wall time of pathmend and of cat, alternating, each pathmend run on a
    fresh copy of the model and checked; peak memory from one run under /usr/bin/time -v; from
    PAUSED_FROM skins up, also runs that each come after a pause, for both programs."""
    results = {}
    for skins in sizes:
        reps = reps_for[skins]
        original = build_model(skins)
        pristine, answers, model = f"pristine-{skins}.md2", f"answers-{skins}.txt", "model.md2"
        write_file(pristine, original)
        write_file(answers, build_answers(skins, line_end))

        if skins == sizes[0]:
            fresh_copy(pristine, model)
            run_pathmend(binary, model, answers, stdout_path="listing.txt")
            with open("listing.txt", "rb") as f:
                verify_listing(f.read(), skins)
            verify_rewritten(model, original, skins)

        # One untimed round, so that both programs and all files are in memory.
        fresh_copy(pristine, model)
        run_pathmend(binary, model, answers)
        run_other([cat, model, answers])

        own, cats, checked = [], [], 0
        for _ in range(reps):
            fresh_copy(pristine, model)
            own.append(run_pathmend(binary, model, answers))
            checked = verify_rewritten(model, original, skins)
            cats.extend(run_other([cat, model, answers]) for _ in range(CATS_PER_RUN))

        paused, paused_cats = [], []
        for _ in range(pause_rounds if skins >= PAUSED_FROM else 0):
            fresh_copy(pristine, model)
            time.sleep(PAUSE_SECONDS)
            paused.append(run_pathmend(binary, model, answers))
            verify_rewritten(model, original, skins)
            time.sleep(PAUSE_SECONDS)
            paused_cats.append(run_other([cat, model, answers]))

        fresh_copy(pristine, model)
        peak = peak_memory_bytes(binary, model, answers)
        verify_rewritten(model, original, skins)

        results[skins] = {"wall": statistics.median(own), "cat": statistics.median(cats),
                          "reps": reps, "peak": peak, "checked": checked,
                          "bytes_in": len(original) + os.path.getsize(answers)}
        if paused:
            results[skins]["paused"] = statistics.median(paused)
            results[skins]["paused_cat"] = statistics.median(paused_cats)
            results[skins]["pause_rounds"] = len(paused)
        if skins != SIZES[-1]:
            os.remove(pristine)  # the largest stays for the floors
    return results


def measure_startup(binary, true, directory, original, reps):
    """A whole run on the 2-skin model in `directory` against a process that does nothing,
    alternating."""
    own, trues = [], []
    with InDirectory(directory):
        for i in range(reps + 5):
            shutil.copyfile("tiny.md2", "model.md2")
            seconds = run_pathmend(binary, "model.md2", "tiny-answers.txt")
            verify_rewritten("model.md2", original, 2)
            true_seconds = run_other([true])
            if i >= 5:  # the first rounds only warm up
                own.append(seconds)
                trues.append(true_seconds)
    return statistics.median(own), statistics.median(trues)


def measure_small_peak(binary, directory, original, runs=5):
    """Peak memory of the 2-skin run: the median, lowest and highest of `runs` runs."""
    peaks = []
    with InDirectory(directory):
        for _ in range(runs):
            shutil.copyfile("tiny.md2", "model.md2")
            peaks.append(peak_memory_bytes(binary, "model.md2", "tiny-answers.txt"))
            verify_rewritten("model.md2", original, 2)
    return statistics.median(peaks), min(peaks), max(peaks)


def measure_instructions(binary, directory, line_end):
    """Instructions per skin: a 100,000-skin run less a 2-skin run, both in the same small
    directory under cachegrind, divided by the difference in skins. What the two runs share
    (loading, start-up, opening the file, exit) cancels out."""
    big = build_model(INSTRUCTION_SIZE)
    big_answers = os.path.abspath(f"instruction-answers-{INSTRUCTION_SIZE}.txt")
    write_file(big_answers, build_answers(INSTRUCTION_SIZE, line_end))
    with InDirectory(directory):
        tiny = build_model(2)
        shutil.copyfile("tiny.md2", "model.md2")
        small_count = count_instructions(binary, "model.md2", "tiny-answers.txt", "../cg.out")
        verify_rewritten("model.md2", tiny, 2)
        write_file("model.md2", big)
        big_count = count_instructions(binary, "model.md2", big_answers, "../cg.out")
        verify_rewritten("model.md2", big, INSTRUCTION_SIZE)
        shutil.copyfile("tiny.md2", "model.md2")
    os.remove(big_answers)
    return small_count, big_count, (big_count - small_count) / (INSTRUCTION_SIZE - 2)


BATCH_SCRIPT = """# One program over every model copy of this directory, one run after another.
# $1: the program; $2: the file on its standard input.
p=$1
a=$2
for f in {names}; do
  "$p" "$f" < "$a" > /dev/null || exit 1
done
"""


class Batch:
    """1,000 copies of the real models in one directory, and one shell script that runs a given
    program over all of them: the same script times pathmend, /bin/true and cat. Two answer sets
    take turns from one pathmend pass to the next, so every pass really renames the skins."""

    def __init__(self, models, line_end):
        self.directory = os.path.abspath("batch")
        shutil.rmtree(self.directory, ignore_errors=True)
        os.makedirs(self.directory)
        self.copies = []
        for i in range(BATCH_COPIES):
            stem, data = models[i % len(models)]
            name = f"{stem}-{i + 1:04d}.md2"
            write_file(os.path.join(self.directory, name), data)
            self.copies.append((name, data))
        self.kinds = [(stem, skin_table(data)[0]) for stem, data in models]
        most = max(skin_table(data)[0] for _, data in models)
        self.answer_sets = []
        for turn in ("a", "b"):
            names = [b"models/batch/%s/skin_%d.pcx" % (turn.encode(), k + 1)
                     for k in range(max(most, 1))]
            path = os.path.abspath(f"batch-answers-{turn}.txt")
            write_file(path, b"".join(n + line_end for n in names))
            self.answer_sets.append((path, names))
        self.script = os.path.abspath("batch.sh")
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(BATCH_SCRIPT.format(names=" ".join(name for name, _ in self.copies)))
        self.passes = 0

    def run(self, program, answers):
        with InDirectory(self.directory):
            seconds, status = spawn(["/bin/sh", self.script, program, answers])
        if status != 0:
            raise Invalid(f"the batch loop over {program} ended with status {status}")
        return seconds

    def run_pathmend(self, binary):
        answers, names = self.answer_sets[self.passes % 2]
        self.passes += 1
        seconds = self.run(binary, answers)
        self.verify(names)
        return seconds

    def verify(self, names):
        """Every copy holds the answered names in its table and is otherwise as shipped; the
        copies without skins are unchanged."""
        for name, data in self.copies:
            with open(os.path.join(self.directory, name), "rb") as f:
                if f.read() != rename_all(data, names):
                    raise Invalid(f"batch copy {name} does not hold what the answers say")


def measure_batch(binary, true, cat, models, line_end, reps):
    """Median wall time of the batch script over pathmend, /bin/true and cat, in turns."""
    batch = Batch(models, line_end)
    answers = batch.answer_sets[0][0]
    batch.run_pathmend(binary)  # one untimed round: programs, copies and script in memory
    batch.run(true, answers)
    batch.run(cat, answers)
    own, trues, cats = [], [], []
    for _ in range(reps):
        own.append(batch.run_pathmend(binary))
        trues.append(batch.run(true, answers))
        cats.append(batch.run(cat, answers))
    return {"wall": statistics.median(own), "true": statistics.median(trues),
            "cat": statistics.median(cats), "reps": reps, "kinds": batch.kinds,
            "passes": batch.passes}


def measure_system_calls(binary, line_end):
    original = build_model(STRACE_SIZE)
    write_file("model.md2", original)
    write_file("answers.txt", build_answers(STRACE_SIZE, line_end))
    calls = count_system_calls(binary, "model.md2", "answers.txt", "strace.txt")
    verify_rewritten("model.md2", original, STRACE_SIZE)
    return calls


def measure_floors(skins, rounds=5):
    """What the largest run cannot avoid here, besides reading its input (cat's time): writing
    its whole table back over the model and syncing it, and the first touch of the memory that
    holds the table until then. Returns the median write-back and first-touch seconds over
    `rounds`, and the fewest bytes of the touched block that any round had in huge pages."""
    pristine = f"pristine-{skins}.md2"
    writes, touches, huge = [], [], []
    for _ in range(rounds):
        writes.append(write_back_seconds(pristine, "model.md2"))
        seconds, huge_bytes = first_touch_seconds(NAME_SIZE * skins)
        touches.append(seconds)
        huge.append(huge_bytes)
    return statistics.median(writes), statistics.median(touches), min(huge)


# ---------------------------------------------------------------------------------------------
# Report

# ---------------------------------------------------------------------------------------------
# A paste at the prompt

def paste_cpu_seconds(binary, directory, size):
    """The CPU time (user + system) of a whole run on a 1-skin model, in a pseudo-terminal of 80
    columns with a UTF-8 locale, whose answer is `size` bytes pasted at the prompt, then Enter.
    The paste is written once the program has the terminal in raw mode; its echo is read as it
    comes, as a terminal would."""
    os.makedirs(directory, exist_ok=True)
    model = os.path.join(directory, "m.md2")
    write_file(model, build_model(1))
    pid, master = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            os.chdir(directory)
            os.execve(binary, [binary, "m"], {"LC_ALL": "C.UTF-8", "TERM": "xterm"})
        finally:
            os._exit(127)
    os.set_blocking(master, False)
    pending = memoryview(b"x" * size + b"\r")
    raw = False
    try:
        while True:
            if not raw:
                try:
                    raw = not termios.tcgetattr(master)[3] & termios.ICANON
                except termios.error:
                    pass
            wanted = [master] if raw and pending else []
            readable, writable, _ = select.select([master], wanted, [], 0.01)
            if readable:
                try:
                    if not os.read(master, 1 << 16):
                        break
                except OSError as failure:
                    if failure.errno == errno.EIO:  # the program has gone and closed its side
                        break
                    raise
            if writable:
                try:
                    pending = pending[os.write(master, pending[:1 << 16]):]
                except BlockingIOError:
                    pass
    finally:
        _, status, usage = os.wait4(pid, 0)
        os.close(master)
    if status != 0:
        raise Invalid(f"the paste of {size} bytes: exit status {status}")
    with open(model, "rb") as f:
        data = f.read()
    if data[HEADER_SIZE:HEADER_SIZE + NAME_SIZE] != b"x" * NAME_SIZE:
        raise Invalid(f"the paste of {size} bytes: the model does not hold its first 64 bytes")
    return usage.ru_utime + usage.ru_stime


def measure_paste(binary):
    """The median CPU time of PASTE_RUNS runs for each paste size."""
    return {size: statistics.median(paste_cpu_seconds(binary, "paste", size) for _ in range(PASTE_RUNS))
            for size in PASTE_SIZES}


def measure_windows(binary, exe, line_end, reps):
    """The Windows build under Wine against the Linux build on the same 100,000-skin model and
    answers (each run on a fresh copy, checked), and Wine's own start-up, `wine cmd /c exit`:
    medians of `reps` runs each, alternating."""
    wine = shutil.which("wine")
    original = build_model(WINDOWS_SIZE)
    pristine, answers, model = "windows-pristine.md2", "windows-answers.txt", "windows-model.md2"
    write_file(pristine, original)
    write_file(answers, build_answers(WINDOWS_SIZE, line_end))
    # One untimed round of each, so that Wine's server, its libraries and the files are warm.
    run_other([wine, "cmd", "/c", "exit"])
    for program in ([binary], [wine, exe]):
        fresh_copy(pristine, model)
        seconds, status = spawn([*program, model], answers)
        if status != 0:
            raise Invalid(f"{' '.join(program)} ended with status {status}")
        verify_rewritten(model, original, WINDOWS_SIZE)
    linux, windows, startup = [], [], []
    for _ in range(reps):
        fresh_copy(pristine, model)
        linux.append(run_pathmend(binary, model, answers))
        verify_rewritten(model, original, WINDOWS_SIZE)
        fresh_copy(pristine, model)
        seconds, status = spawn([wine, exe, model], answers)
        if status != 0:
            raise Invalid(f"pathmend.exe ended with status {status}")
        verify_rewritten(model, original, WINDOWS_SIZE)
        windows.append(seconds)
    for _ in range(max(reps, WINE_STARTUP_REPS)):
        startup.append(run_other([wine, "cmd", "/c", "exit"]))
    for name in (pristine, answers, model):
        os.remove(name)
    return {"linux": statistics.median(linux), "windows": statistics.median(windows),
            "startup": statistics.median(startup), "reps": reps}


def print_windows(exe, figures):
    linux, windows, startup = figures["linux"], figures["windows"], figures["startup"]
    print(f"Windows build under Wine: {fmt_int(WINDOWS_SIZE)} skins, the same model and answers as "
          f"the Linux build (median of {figures['reps']}, alternating)")
    print(f"  {exe}")
    print(f"  pathmend.exe under Wine {windows * 1e3:.1f} ms, Linux build {linux * 1e3:.1f} ms, "
          f"ratio {windows / linux:.1f}; Wine's own start-up (wine cmd /c exit) {startup * 1e3:.1f} ms")
    print(f"  checked after every run: the model rewritten as expected")
    print(flush=True)


def windows_verdict(figures):
    limit = WINDOWS_RATIO_LIMIT * figures["linux"] + figures["startup"]
    return (f"  [{verdict(figures['windows'] <= limit)}] {fmt_int(WINDOWS_SIZE)} skins under Wine at most "
            f"{WINDOWS_RATIO_LIMIT:g} x the Linux run + Wine's start-up = {limit * 1e3:.1f} ms: "
            f"{figures['windows'] * 1e3:.1f} ms")


def fmt_int(n):
    return f"{n:,}"


def verdict(ok):
    return "MET " if ok else "MISS"


def machine_summary():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            names = re.findall(r"^model name\s*:\s*(.*)$", f.read(), re.M)
            if names:
                cpu = names[0]
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs, {cpu}, {platform.system()} {platform.release()}"


def print_sizes(results):
    print("pathmend MODEL < ANSWERS > /dev/null   against   cat MODEL ANSWERS > /dev/null")
    print(f"{'skins':>10} {'runs':>4} {'MiB in':>7} {'wall ms':>9} {'skins/s':>12} {'ns/skin':>8} "
          f"{'cat ms':>8} {'x cat':>6} {'peak MiB':>9} {'B/skin':>7}")
    for skins, r in results.items():
        print(f"{fmt_int(skins):>10} {r['reps']:>4} {r['bytes_in'] / MIB:>7.1f} {r['wall'] * 1e3:>9.2f} "
              f"{fmt_int(round(skins / r['wall'])):>12} {r['wall'] / skins * 1e9:>8.1f} "
              f"{r['cat'] * 1e3:>8.2f} {r['wall'] / r['cat']:>6.2f} {r['peak'] / MIB:>9.1f} "
              f"{r['peak'] / skins:>7.1f}")
    paused = {skins: r for skins, r in results.items() if "paused" in r}
    if paused:
        print(f"First run after a {PAUSE_SECONDS:g} s pause (each program's run, pathmend on a fresh copy, "
              f"comes after its own pause):")
        for skins, r in paused.items():
            print(f"{fmt_int(skins):>10} {r['pause_rounds']:>4} {'':>7} {r['paused'] * 1e3:>9.2f} "
                  f"{fmt_int(round(skins / r['paused'])):>12} {r['paused'] / skins * 1e9:>8.1f} "
                  f"{r['paused_cat'] * 1e3:>8.2f} {r['paused'] / r['paused_cat']:>6.2f}   "
                  f"(back to back: {r['wall'] / r['cat']:.2f} x cat)")
    print("  peak memory: 'Maximum resident set size' of /usr/bin/time -v, one more run per size")
    print("  checked after every run: exit status 0; size, header and model data unchanged; new names")
    print("  in " + ", ".join(f"{r['checked']} entries at {fmt_int(s)}" for s, r in results.items())
          + " (first and last included);")
    print(f"  standard output compared byte for byte with the expected listing at "
          f"{fmt_int(next(iter(results)))}")
    print(flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the pathmend release binary")
    parser.add_argument("--workdir", required=True, help="an empty directory for generated files")
    parser.add_argument("--quick", action="store_true",
                        help="a shorter run for development: no 1,000,000-skin model and no floors, "
                             "fewer repetitions (overridden by the options below)")
    parser.add_argument("--reps", type=int, default=0,
                        help="repetitions per size (default: 21, 11 and 5 for the three sizes; "
                             "--quick: 5 and 3)")
    parser.add_argument("--startup-reps", type=int, default=0,
                        help="runs of the 2-skin model and of /bin/true in each directory "
                             "(default 301; --quick: 51)")
    parser.add_argument("--batch-reps", type=int, default=0,
                        help="runs of the batch over each program (default 5; --quick: 1)")
    parser.add_argument("--pause-rounds", type=int, default=0,
                        help="runs after a pause per size from 100,000 skins (default 3; --quick: 1)")
    parser.add_argument("--lf", action="store_true", help="answer lines end in LF (default CR LF)")
    parser.add_argument("--windows-binary", default="",
                        help="pathmend.exe of the Windows build, measured under Wine against --binary")
    parser.add_argument("--windows-only", action="store_true",
                        help="measure only the Windows build against the Linux build")
    parser.add_argument("--batch-binary", default="",
                        help="the pathmend-batch release binary (default: beside --binary)")
    args = parser.parse_args()

    sizes = QUICK_SIZES if args.quick else SIZES
    default_reps = QUICK_REPS if args.quick else DEFAULT_REPS
    reps_for = {skins: args.reps or default_reps[skins] for skins in sizes}
    startup_reps = args.startup_reps or (51 if args.quick else 301)
    batch_reps = args.batch_reps or (1 if args.quick else 5)
    pause_rounds = args.pause_rounds or (1 if args.quick else 3)

    binary = os.path.abspath(args.binary)
    cat = shutil.which("cat")
    true = "/bin/true" if os.path.exists("/bin/true") else shutil.which("true")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("/usr/bin/time is missing (Debian/Ubuntu: apt-get install time)")
    if shutil.which("strace") is None:
        sys.exit("strace is missing (Debian/Ubuntu: apt-get install strace)")
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is missing (Debian/Ubuntu: apt-get install valgrind)")
    if not os.path.exists("/bin/sh"):
        sys.exit("/bin/sh is missing")
    models = real_models()
    # The program lower-cases its arguments, so the model is named relative to the work
    # directory, whose own name may hold capitals.
    os.chdir(args.workdir)
    line_end = b"\n" if args.lf else b"\r\n"

    load = os.getloadavg()[0]
    print("pathmend benchmark" + (" (--quick)" if args.quick else ""))
    print(f"  binary   {binary}")
    print(f"  machine  {machine_summary()}")
    print(f"  files    {os.getcwd()} (answers end in {'LF' if args.lf else 'CR LF'})")
    print(f"  load     {load:.2f} (1-minute average)" + (
        "  -- other work is running: times will be higher and noisier" if load > 0.5 else ""))
    print("  timing   wall clock from spawn to exit, median of the repetitions; each pathmend run, on")
    print(f"           a fresh copy of the model synced to the disk before the run, is followed by")
    print(f"           {CATS_PER_RUN} runs of cat on the same files")
    print(flush=True)

    windows = None
    if args.windows_binary:
        exe = os.path.abspath(args.windows_binary)
        windows = measure_windows(binary, exe, line_end, args.reps or WINDOWS_REPS)
        print_windows(exe, windows)
    if args.windows_only:
        if windows is None:
            sys.exit("--windows-only needs --windows-binary")
        print("Targets:")
        print(windows_verdict(windows))
        return

    results = measure_sizes(binary, cat, line_end, sizes, reps_for, pause_rounds)
    print_sizes(results)

    small = make_tiny_directory("small", SMALL_DIRECTORY_ENTRIES, line_end)
    crowded = make_tiny_directory("crowded", CROWDED_DIRECTORY_ENTRIES, line_end)
    startup = {}
    for directory, entries in (("small", SMALL_DIRECTORY_ENTRIES),
                               ("crowded", CROWDED_DIRECTORY_ENTRIES)):
        startup[entries] = measure_startup(binary, true, directory, small if directory == "small"
                                           else crowded, startup_reps)
    small_peak, small_peak_low, small_peak_high = measure_small_peak(binary, "small", small)
    print(f"Start-up: 2-skin run against {true} (median of {startup_reps} each, alternating)")
    for entries, (own, true_time) in startup.items():
        print(f"  directory of {fmt_int(entries):>5} entries: 2-skin run {own * 1e6:.0f} us, "
              f"{true} {true_time * 1e6:.0f} us, ratio {own / true_time:.2f}")
    print(f"  peak memory of the 2-skin run: {small_peak / MIB:.2f} MiB (median of 5; "
          f"{small_peak_low / MIB:.2f} to {small_peak_high / MIB:.2f} MiB)")
    print(flush=True)

    batch = measure_batch(binary, true, cat, models, line_end, batch_reps)
    kinds = ", ".join(f"{stem} ({skins} skin{'s' if skins != 1 else ''})"
                      for stem, skins in batch["kinds"])
    print(f"Batch: one sh script runs a program over {fmt_int(BATCH_COPIES)} copies of the real models "
          f"in one directory, each run")
    print(f"  as PROGRAM COPY < ANSWERS > /dev/null; median of {batch['reps']}. Models, in turn:")
    print(f"  {kinds}")
    print(f"  pathmend {batch['wall'] * 1e3:.0f} ms, /bin/true {batch['true'] * 1e3:.0f} ms, "
          f"cat {batch['cat'] * 1e3:.0f} ms; pathmend {batch['wall'] / batch['true']:.2f} x the "
          f"/bin/true loop, {batch['wall'] / batch['cat']:.2f} x the cat loop")
    print(f"  checked after every pathmend pass ({batch['passes']}, answers alternating): every copy "
          f"byte for byte")
    print(flush=True)

    small_count, big_count, per_skin_instructions = measure_instructions(binary, "small", line_end)
    print(f"Instructions (valgrind --tool=cachegrind, user space, loader included), in the "
          f"{SMALL_DIRECTORY_ENTRIES}-entry directory:")
    print(f"  2-skin run {fmt_int(small_count)}, {fmt_int(INSTRUCTION_SIZE)}-skin run "
          f"{fmt_int(big_count)}: ({fmt_int(big_count)} - {fmt_int(small_count)}) / "
          f"{fmt_int(INSTRUCTION_SIZE - 2)} = {per_skin_instructions:.0f} per skin")
    print(flush=True)

    calls = measure_system_calls(binary, line_end)
    read_write = sum(n for name, n in calls.items() if name in READ_WRITE_CALLS)
    per_skin = read_write / STRACE_SIZE
    listed = sorted(calls.items(), key=lambda item: -item[1])
    print(f"System calls, strace -c -f, {fmt_int(STRACE_SIZE)} skins:")
    print("  " + ", ".join(f"{name} {fmt_int(n)}" for name, n in listed[:8])
          + (f", {len(listed) - 8} more kinds" if len(listed) > 8 else ""))
    print(f"  read+write calls {fmt_int(read_write)} = {per_skin:.4f} per skin; all calls "
          f"{fmt_int(sum(calls.values()))} = {sum(calls.values()) / STRACE_SIZE:.4f} per skin")
    print(flush=True)

    paste = measure_paste(binary)
    small_paste, large_paste = PASTE_SIZES
    paste_growth = paste[large_paste] / paste[small_paste]
    print(f"Paste: a 1-skin run in a pseudo-terminal (80 columns, UTF-8) whose answer is a line pasted at the")
    print(f"  prompt, then Enter; CPU time (user + system) of the whole run, median of {PASTE_RUNS}:")
    print(f"  {small_paste // 1024} KiB {paste[small_paste] * 1e3:.1f} ms, {large_paste // 1024} KiB "
          f"{paste[large_paste] * 1e3:.1f} ms: {paste_growth:.2f} x for "
          f"{large_paste // small_paste} x the bytes")
    print(flush=True)

    big_skins, mid_skins = SIZES[-1], SIZES[-2]
    full = big_skins in results
    if full:
        big, mid = results[big_skins], results[mid_skins]
        write_back, touch, huge = measure_floors(big_skins)
        table_bytes = NAME_SIZE * big_skins
        least = big["cat"] + write_back
        print(f"Floors for {fmt_int(big_skins)} skins on this machine (median of 5), against its cat time:")
        print(f"  write-back: the {table_bytes / MIB:.1f} MiB table, held in memory, written over a fresh "
              f"synced copy in 4 MiB pieces,")
        print(f"    then fdatasync and close (copy checked byte for byte): {write_back * 1e3:.1f} ms = "
              f"{write_back / big['cat']:.2f} x cat")
        print(f"  read (cat) + write-back: {least * 1e3:.1f} ms = {least / big['cat']:.2f} x cat, the least "
              f"a run that reads every input byte and syncs")
        print("    its rewritten table can take here, before any skin is listed or answer parsed")
        block = -(-NAME_SIZE * big_skins // LARGE_PAGE) * LARGE_PAGE
        print(f"  besides: first touch of a new {block / MIB:.0f} MiB block (the table's memory), "
              f"2 MiB-aligned, MADV_HUGEPAGE,")
        print(f"    {huge / MIB:.0f} of {block / MIB:.0f} MiB in huge pages: {touch * 1e3:.1f} ms = "
              f"{touch / big['cat']:.2f} x cat")
        print()

    batch_binary = os.path.abspath(args.batch_binary or os.path.join(os.path.dirname(binary), "pathmend-batch"))
    batch_program = batch_bench.measure(batch_binary, binary, models, 3 if args.quick else 11,
                                        1 if args.quick else 3)
    batch_lines, batch_targets = batch_bench.report(batch_program, verdict)
    print("\n".join(batch_lines))
    print(flush=True)

    print("Targets:")
    if full:
        floor_ratio = big["wall"] / least
        memory_limit = MEMORY_BYTES_PER_SKIN * big_skins + MEMORY_FIXED
        growth = (big["wall"] / big_skins) / (mid["wall"] / mid_skins)
        print(f"  [{verdict(floor_ratio <= FLOOR_RATIO_LIMIT)}] {fmt_int(big_skins)} skins at most "
              f"{FLOOR_RATIO_LIMIT:g} x the floor (read + write-back): {floor_ratio:.2f} x "
              f"({big['wall'] * 1e3:.1f} ms against {least * 1e3:.1f} ms)")
        print(f"  [{verdict(big['peak'] <= memory_limit)}] {fmt_int(big_skins)} skins peak memory at most "
              f"65 B/skin + 8 MiB = {memory_limit / MIB:.1f} MiB: {big['peak'] / MIB:.1f} MiB")
        print(f"  [{verdict(growth <= GROWTH_LIMIT)}] time per skin at {fmt_int(big_skins)} at most "
              f"{GROWTH_LIMIT:g} x that at {fmt_int(mid_skins)}: {growth:.2f} x "
              f"({big['wall'] / big_skins * 1e9:.1f} ns against {mid['wall'] / mid_skins * 1e9:.1f} ns)")
    else:
        print(f"  [----] the {fmt_int(big_skins)}-skin targets (x floor, peak memory, growth): "
              f"not measured with --quick")
    for entries, (own, true_time) in startup.items():
        ratio = own / true_time
        print(f"  [{verdict(ratio <= STARTUP_RATIO_LIMIT)}] 2-skin run in a directory of "
              f"{fmt_int(entries)} entries at most {STARTUP_RATIO_LIMIT:g} x /bin/true: {ratio:.2f} x")
    print(f"  [{verdict(small_peak <= SMALL_PEAK_LIMIT)}] 2-skin run peak memory at most "
          f"{SMALL_PEAK_LIMIT / MIB:g} MiB: {small_peak / MIB:.2f} MiB")
    batch_ratio = batch["wall"] / batch["true"]
    print(f"  [{verdict(batch_ratio <= BATCH_RATIO_LIMIT)}] batch over {fmt_int(BATCH_COPIES)} real-model "
          f"copies at most {BATCH_RATIO_LIMIT:g} x the /bin/true loop: {batch_ratio:.2f} x")
    print(f"  [{verdict(per_skin_instructions <= INSTRUCTIONS_PER_SKIN_LIMIT)}] at most "
          f"{INSTRUCTIONS_PER_SKIN_LIMIT} instructions per skin at {fmt_int(INSTRUCTION_SIZE)} skins: "
          f"{per_skin_instructions:.0f}")
    print(f"  [{verdict(per_skin < CALLS_PER_SKIN_LIMIT)}] fewer than {CALLS_PER_SKIN_LIMIT:g} "
          f"read+write calls per skin at {fmt_int(STRACE_SIZE)} skins: {per_skin:.4f}")
    print(f"  [{verdict(paste[large_paste] < PASTE_LIMIT_SECONDS)}] a {large_paste // 1024} KiB paste under "
          f"{PASTE_LIMIT_SECONDS:g} s of CPU: {paste[large_paste] * 1e3:.1f} ms")
    print(f"  [{verdict(paste_growth <= PASTE_GROWTH_LIMIT)}] the {large_paste // 1024} KiB paste at most "
          f"{PASTE_GROWTH_LIMIT:g} x the {small_paste // 1024} KiB one: {paste_growth:.2f} x")
    if windows is not None:
        print(windows_verdict(windows))
    else:
        print("  [----] the Windows build under Wine: not measured (no wine, or no MinGW-w64 build)")
    print("\n".join(batch_targets))


if __name__ == "__main__":
    try:
        main()
    except (Invalid, batch_bench.Invalid) as failure:
        sys.exit(f"benchmark invalid: {failure}")
