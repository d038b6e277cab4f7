#!/usr/bin/env python3
"""Measures pathmend at scale and prints each figure next to its target.

For models of 1,000, 100,000 and 1,000,000 skins: the run's wall time against `cat` of the same
files, skins per second and peak memory; then the start-up cost against /bin/true, the system
calls of a 100,000-skin run, and what the largest run cannot avoid on this machine. Every timed
run is checked afterwards: the table must hold the new names and nothing else may have changed.

Usually started through bench/run.sh, which builds the release binary first:
    python3 bench/bench.py --binary build-release/pathmend --workdir /tmp/some-empty-dir
"""
import argparse
import mmap
import os
import platform
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time

HEADER_SIZE = 68
NAME_SIZE = 64
CREATURES = [b"ogre", b"knight", b"wizard", b"zombie", b"dragon", b"troll", b"spider", b"golem",
             b"skeleton", b"werewolf", b"gargoyle", b"minotaur", b"basilisk", b"wraith"]
SIZES = [1_000, 100_000, 1_000_000]
DEFAULT_REPS = {1_000: 21, 100_000: 11, 1_000_000: 5}
CATS_PER_RUN = 3  # cat is cheap: three of its runs after each pathmend run steady its median
STRACE_SIZE = 100_000
MIB = 1024 * 1024

CAT_RATIO_LIMIT = 5.0
MEMORY_BYTES_PER_SKIN = 65
MEMORY_FIXED = 8 * MIB
GROWTH_LIMIT = 1.5
STARTUP_RATIO_LIMIT = 3.0
CALLS_PER_SKIN_LIMIT = 0.05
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


def first_touch_seconds(size):
    """Time to write one byte into every page of a newly mapped private block of `size` bytes,
    in a fresh process: what a new table costs the first time it is written."""
    code = ("import mmap, sys, time\n"
            "size = int(sys.argv[1]); page = mmap.PAGESIZE\n"
            "block = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)\n"
            "start = time.perf_counter()\n"
            "for at in range(0, size, page): block[at] = 1\n"
            "print(time.perf_counter() - start)\n")
    done = subprocess.run([sys.executable, "-c", code, str(size)], capture_output=True, text=True,
                          check=True)
    return float(done.stdout)


# ---------------------------------------------------------------------------------------------
# The measurements

def measure_sizes(binary, cat, line_end, reps_override):
    """Per size: median wall time of pathmend and of cat, alternating, each pathmend run on a
    fresh copy of the model and checked; peak memory from one run under /usr/bin/time -v."""
    results = {}
    for skins in SIZES:
        reps = reps_override or DEFAULT_REPS[skins]
        original = build_model(skins)
        pristine, answers, model = f"pristine-{skins}.md2", f"answers-{skins}.txt", "model.md2"
        write_file(pristine, original)
        write_file(answers, build_answers(skins, line_end))

        if skins == SIZES[0]:
            shutil.copyfile(pristine, model)
            run_pathmend(binary, model, answers, stdout_path="listing.txt")
            with open("listing.txt", "rb") as f:
                verify_listing(f.read(), skins)
            verify_rewritten(model, original, skins)

        # One untimed round, so that both programs and all files are in memory.
        shutil.copyfile(pristine, model)
        run_pathmend(binary, model, answers)
        run_other([cat, model, answers])

        own, cats, checked = [], [], 0
        for _ in range(reps):
            shutil.copyfile(pristine, model)
            own.append(run_pathmend(binary, model, answers))
            checked = verify_rewritten(model, original, skins)
            cats.extend(run_other([cat, model, answers]) for _ in range(CATS_PER_RUN))

        shutil.copyfile(pristine, model)
        peak = peak_memory_bytes(binary, model, answers)
        verify_rewritten(model, original, skins)

        results[skins] = {"wall": statistics.median(own), "cat": statistics.median(cats),
                          "reps": reps, "peak": peak, "checked": checked,
                          "bytes_in": len(original) + os.path.getsize(answers)}
        if skins != SIZES[-1]:
            os.remove(pristine)  # the largest stays for the floors
    return results


def measure_startup(binary, true, line_end, reps):
    """A whole run on a 2-skin model against a process that does nothing, alternating."""
    original = build_model(2)
    write_file("tiny.md2", original)
    write_file("tiny-answers.txt", build_answers(2, line_end))
    own, trues = [], []
    for i in range(reps + 5):
        shutil.copyfile("tiny.md2", "model.md2")
        seconds = run_pathmend(binary, "model.md2", "tiny-answers.txt")
        verify_rewritten("model.md2", original, 2)
        true_seconds = run_other([true])
        if i >= 5:  # the first rounds only warm up
            own.append(seconds)
            trues.append(true_seconds)
    return statistics.median(own), statistics.median(trues)


def measure_system_calls(binary, line_end):
    original = build_model(STRACE_SIZE)
    write_file("model.md2", original)
    write_file("answers.txt", build_answers(STRACE_SIZE, line_end))
    calls = count_system_calls(binary, "model.md2", "answers.txt", "strace.txt")
    verify_rewritten("model.md2", original, STRACE_SIZE)
    return calls


def measure_floors(skins):
    """What the largest run cannot avoid here: the first touch of its table's memory, and the
    table read and written through an 8192-byte buffer (dd over a full-size copy)."""
    pristine = f"pristine-{skins}.md2"
    shutil.copyfile(pristine, "model.md2")
    dd = shutil.which("dd")
    touches, copies = [], []
    for _ in range(5):
        touches.append(first_touch_seconds(MEMORY_BYTES_PER_SKIN * skins))
        copies.append(run_other([dd, f"if={pristine}", "of=model.md2", "bs=8192", "conv=notrunc",
                                 "status=none"]))
    return statistics.median(touches), statistics.median(copies)


# ---------------------------------------------------------------------------------------------
# Report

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the pathmend release binary")
    parser.add_argument("--workdir", required=True, help="an empty directory for generated files")
    parser.add_argument("--reps", type=int, default=0,
                        help="repetitions per size (default: 21, 11 and 5 for the three sizes)")
    parser.add_argument("--startup-reps", type=int, default=301,
                        help="runs of the 2-skin model and of /bin/true (default 301)")
    parser.add_argument("--lf", action="store_true", help="answer lines end in LF (default CR LF)")
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    cat = shutil.which("cat")
    true = "/bin/true" if os.path.exists("/bin/true") else shutil.which("true")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("/usr/bin/time is missing (Debian/Ubuntu: apt-get install time)")
    if shutil.which("strace") is None:
        sys.exit("strace is missing (Debian/Ubuntu: apt-get install strace)")
    # The program lower-cases its arguments, so the model is named relative to the work
    # directory, whose own name may hold capitals.
    os.chdir(args.workdir)
    line_end = b"\n" if args.lf else b"\r\n"

    load = os.getloadavg()[0]
    print("pathmend benchmark")
    print(f"  binary   {binary}")
    print(f"  machine  {machine_summary()}")
    print(f"  files    {os.getcwd()} (answers end in {'LF' if args.lf else 'CR LF'})")
    print(f"  load     {load:.2f} (1-minute average)" + (
        "  -- other work is running: times will be higher and noisier" if load > 0.5 else ""))
    print("  timing   wall clock from spawn to exit, median of the repetitions; each pathmend run, on")
    print(f"           a fresh copy of the model, is followed by {CATS_PER_RUN} runs of cat on the same files")
    print(flush=True)

    results = measure_sizes(binary, cat, line_end, args.reps)
    print("pathmend MODEL < ANSWERS > /dev/null   against   cat MODEL ANSWERS > /dev/null")
    print(f"{'skins':>10} {'runs':>4} {'MiB in':>7} {'wall ms':>9} {'skins/s':>12} {'ns/skin':>8} "
          f"{'cat ms':>8} {'x cat':>6} {'peak MiB':>9} {'B/skin':>7}")
    for skins, r in results.items():
        print(f"{fmt_int(skins):>10} {r['reps']:>4} {r['bytes_in'] / MIB:>7.1f} {r['wall'] * 1e3:>9.2f} "
              f"{fmt_int(round(skins / r['wall'])):>12} {r['wall'] / skins * 1e9:>8.1f} "
              f"{r['cat'] * 1e3:>8.2f} {r['wall'] / r['cat']:>6.2f} {r['peak'] / MIB:>9.1f} "
              f"{r['peak'] / skins:>7.1f}")
    print("  peak memory: 'Maximum resident set size' of /usr/bin/time -v, one more run per size")
    print("  checked after every run: exit status 0; size, header and model data unchanged; new names")
    print("  in " + ", ".join(f"{r['checked']} entries at {fmt_int(s)}" for s, r in results.items())
          + " (first and last included);")
    print(f"  standard output compared byte for byte with the expected listing at {fmt_int(SIZES[0])}")
    print(flush=True)

    startup, true_time = measure_startup(binary, true, line_end, args.startup_reps)
    startup_ratio = startup / true_time
    print(f"Start-up: 2-skin run {startup * 1e6:.0f} us, {true} {true_time * 1e6:.0f} us, "
          f"ratio {startup_ratio:.2f} (median of {args.startup_reps} each)")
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

    big_skins, mid_skins = SIZES[-1], SIZES[-2]
    big, mid = results[big_skins], results[mid_skins]
    touch, copy = measure_floors(big_skins)
    print(f"Floors for {fmt_int(big_skins)} skins on this machine (median of 5), against its cat time:")
    print(f"  first touch of a new {MEMORY_BYTES_PER_SKIN * big_skins / MIB:.1f} MiB block (the table), "
          f"{mmap.PAGESIZE // 1024} KiB pages: {touch * 1e3:.1f} ms = {touch / big['cat']:.2f} x cat")
    print(f"  dd bs=8192 of the model over a copy of it (table read and written through an 8192-byte "
          f"buffer): {copy * 1e3:.1f} ms = {copy / big['cat']:.2f} x cat")
    print(f"  together {(touch + copy) * 1e3:.1f} ms = {(touch + copy) / big['cat']:.2f} x cat, before "
          f"any answer is read or line written")
    print()

    cat_ratio = big["wall"] / big["cat"]
    memory_limit = MEMORY_BYTES_PER_SKIN * big_skins + MEMORY_FIXED
    growth = (big["wall"] / big_skins) / (mid["wall"] / mid_skins)
    print("Targets:")
    print(f"  [{verdict(cat_ratio <= CAT_RATIO_LIMIT)}] {fmt_int(big_skins)} skins at most "
          f"{CAT_RATIO_LIMIT:g} x cat: {cat_ratio:.2f} x ({big['wall'] * 1e3:.1f} ms against "
          f"{big['cat'] * 1e3:.1f} ms)")
    print(f"  [{verdict(big['peak'] <= memory_limit)}] {fmt_int(big_skins)} skins peak memory at most "
          f"65 B/skin + 8 MiB = {memory_limit / MIB:.1f} MiB: {big['peak'] / MIB:.1f} MiB")
    print(f"  [{verdict(growth <= GROWTH_LIMIT)}] time per skin at {fmt_int(big_skins)} at most "
          f"{GROWTH_LIMIT:g} x that at {fmt_int(mid_skins)}: {growth:.2f} x "
          f"({big['wall'] / big_skins * 1e9:.1f} ns against {mid['wall'] / mid_skins * 1e9:.1f} ns)")
    print(f"  [{verdict(startup_ratio <= STARTUP_RATIO_LIMIT)}] 2-skin run at most "
          f"{STARTUP_RATIO_LIMIT:g} x /bin/true: {startup_ratio:.2f} x")
    print(f"  [{verdict(per_skin < CALLS_PER_SKIN_LIMIT)}] fewer than {CALLS_PER_SKIN_LIMIT:g} "
          f"read+write calls per skin at {fmt_int(STRACE_SIZE)} skins: {per_skin:.4f}")


if __name__ == "__main__":
    try:
        main()
    except Invalid as failure:
        sys.exit(f"benchmark invalid: {failure}")
