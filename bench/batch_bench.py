"""pathmend-batch on 1,000 copies of the real models in a tree of 10 directories: `list` against
`cat` of the same files, `check` against `list`, `rewrite` (every model with skins renamed)
against the shell loop a user would otherwise write around pathmend, the same rewrite with its
undo journal against it with --no-undo, and the peak memory of each command. Each figure is a
median of runs that alternate with their baseline; every rewrite, of either kind, is checked byte
for byte afterwards."""
import os
import re
import statistics
import subprocess
import time

DIRECTORIES = 10
COPIES = 1_000
LIST_LIMIT = 1.0      # x cat
CHECK_LIMIT = 1.5     # x list
REWRITE_LIMIT = 0.25  # x the shell loop
JOURNAL_LIMIT = 1.25  # the rewrite with its undo journal, x the same rewrite with --no-undo
MEMORY_FIXED = 8 * 1024 * 1024  # beyond the largest model's table
NAME_SIZE = 64

# The loop a user would write: pathmend once per model, its answers prepared beforehand.
LOOP_SCRIPT = """# pathmend over every model of the tree, one run after another, answers from a file.
# $1: pathmend; $2: the directory of answer files; $3: the turn.
p=$1
a=$2
t=$3
for f in {names}; do
  "$p" "$f" < "$a/$f.$t" > /dev/null || exit 1
done
"""


class Invalid(Exception):
    pass


def _spawn(argv, stdout_path="/dev/null", stdin_path="/dev/null", cwd=None):
    """(wall seconds, exit status) of one process."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    previous = os.getcwd()
    if cwd:
        os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        return time.perf_counter() - start, os.waitstatus_to_exitcode(status)
    finally:
        os.chdir(previous)


def _skin_table(data):
    count = int.from_bytes(data[20:24], "little")
    offset = int.from_bytes(data[44:48], "little")
    return count, offset


def _renamed(data, old, new):
    count, offset = _skin_table(data)
    table = bytearray(data[offset:offset + count * NAME_SIZE])
    for k in range(count):
        field = bytes(table[k * NAME_SIZE:(k + 1) * NAME_SIZE])
        name = field.split(b"\0")[0]
        if old in name:
            table[k * NAME_SIZE:(k + 1) * NAME_SIZE] = name.replace(old, new).ljust(NAME_SIZE, b"\0")
    return data[:offset] + bytes(table) + data[offset + count * NAME_SIZE:]


class Tree:
    def __init__(self, models):
        self.root = os.path.abspath("batch-tree")
        self.copies = []
        for i in range(COPIES):
            stem, data = models[i % len(models)]
            relative = f"d{i % DIRECTORIES}/{stem}-{i + 1:04d}.md2"
            path = os.path.join(self.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            self.copies.append((relative, data))
        self.copies.sort()
        # The names of the models with skins, and a base directory that holds each image.
        self.names = sorted({data[_skin_table(data)[1] + k * NAME_SIZE:][:NAME_SIZE].split(b"\0")[0]
                             for _, data in models for k in range(_skin_table(data)[0])})
        if not self.names:
            raise Invalid("none of the real models has a skin")
        self.base = os.path.abspath("batch-base")
        for name in self.names:
            path = os.path.join(self.base, os.fsdecode(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        # The renaming each pass makes, undone by the next: a segment of the first name.
        segment = self.names[0].split(b"/")[-2] if b"/" in self.names[0] else self.names[0][:4]
        self.turns = [(segment, segment + b"_b"), (segment + b"_b", segment)]
        self.state = 0  # how many turns ago the copies were as shipped, mod 2
        self.changed = sum(1 for _, data in self.copies if _renamed(data, *self.turns[0]) != data)
        # For the loop: each copy's answers for each turn, prepared beforehand (the names its table
        # holds after that turn, one per line).
        self.answers = os.path.abspath("batch-loop-answers")
        for relative, data in self.copies:
            count, offset = _skin_table(data)
            names = [data[offset + k * NAME_SIZE:][:NAME_SIZE].split(b"\0")[0] for k in range(count)]
            after_first = [n.replace(*self.turns[0]) for n in names]
            for turn, answers in enumerate((after_first, names)):
                path = os.path.join(self.answers, f"{relative}.{turn}")
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(b"".join(n + b"\r\n" for n in answers))
        self.script = os.path.abspath("batch-loop.sh")
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(LOOP_SCRIPT.format(names=" ".join(r for r, _ in self.copies)))
        os.sync()

    def verify(self):
        """Every copy holds the names the turns so far give it, and nothing else changed."""
        for relative, data in self.copies:
            expected = data if self.state == 0 else _renamed(data, *self.turns[0])
            with open(os.path.join(self.root, relative), "rb") as f:
                if f.read() != expected:
                    raise Invalid(f"batch-tree/{relative} does not hold the renamed skins")

    def files(self):
        return [os.path.join(self.root, r) for r, _ in self.copies]


def _timed(argv, expect=0, cwd=None):
    seconds, status = _spawn(argv, cwd=cwd)
    if status != expect:
        raise Invalid(f"{' '.join(argv[:3])} ... ended with status {status}")
    return seconds


def _peak(argv):
    done = subprocess.run(["/usr/bin/time", "-v", *argv], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if done.returncode != 0 or not match:
        raise Invalid(f"{argv[0]} under /usr/bin/time failed")
    return int(match.group(1)) * 1024


def measure(batch_binary, pathmend_binary, models, reps, loop_reps):
    tree = Tree(models)
    cat = ["cat", *tree.files()]
    cat[0] = "/bin/cat" if os.path.exists("/bin/cat") else cat[0]
    listing = [batch_binary, "list", tree.root]
    check = [batch_binary, "check", "--base", tree.base, tree.root]
    # One untimed round of each: programs and files in memory.
    _timed(cat)
    _timed(listing)
    _timed(check)
    # Peak memory while every image is found (the tree as shipped).
    peaks = {"list": _peak(listing), "check": _peak(check)}
    cats, lists, checks = [], [], []
    for _ in range(reps):
        cats.append(_timed(cat))
        lists.append(_timed(listing))
        checks.append(_timed(check))

    # The rewrite as a user runs it, its undo journal written (to a new file beside the tree,
    # removed after the turn); and the same with --no-undo.
    journal = os.path.abspath("batch-undo.jsonl")

    def rewrite_turn(with_journal=True):
        old, new = tree.turns[tree.state]
        os.sync()
        where = ["--undo", journal] if with_journal else ["--no-undo"]
        seconds = _timed([batch_binary, "rewrite", *where, "--replace", f"{os.fsdecode(old)}={os.fsdecode(new)}",
                          tree.root])
        tree.state ^= 1
        tree.verify()
        if with_journal:
            with open(journal, "rb") as f:
                if f.read().count(b"\n") != tree.changed:
                    raise Invalid("the undo journal does not hold one record per rewritten model")
            os.remove(journal)
        return seconds

    def loop_turn():
        os.sync()
        seconds = _timed(["/bin/sh", tree.script, pathmend_binary, tree.answers, str(tree.state)], cwd=tree.root)
        tree.state ^= 1
        tree.verify()
        return seconds

    rewrites, loops, unjournaled = [], [], []
    for _ in range(max(reps, loop_reps)):
        rewrites.append(rewrite_turn())
        unjournaled.append(rewrite_turn(with_journal=False))
    for _ in range(loop_reps):
        loops.append(loop_turn())
    largest_table = max(_skin_table(d)[0] for _, d in models) * NAME_SIZE
    old, new = tree.turns[tree.state]
    peaks["rewrite"] = _peak([batch_binary, "rewrite", "--undo", journal, "--replace",
                              f"{os.fsdecode(old)}={os.fsdecode(new)}", tree.root])
    os.remove(journal)
    tree.state ^= 1
    tree.verify()
    return {"cat": statistics.median(cats), "list": statistics.median(lists),
            "check": statistics.median(checks), "rewrite": statistics.median(rewrites),
            "no_undo": statistics.median(unjournaled),
            "loop": statistics.median(loops), "reps": reps, "loop_reps": loop_reps,
            "rewrite_reps": len(rewrites), "peaks": peaks, "largest_table": largest_table,
            "skinned": sum(1 for _, d in tree.copies if _skin_table(d)[0] > 0)}


def report(results, verdict):
    """The section's lines and its targets, as (figure lines, target lines)."""
    mib = 1024 * 1024
    r = results
    lines = [
        f"pathmend-batch: {COPIES:,} copies of the real models in {DIRECTORIES} directories "
        f"({r['skinned']:,} of them with skins)",
        f"  list  {r['list'] * 1e3:.1f} ms, cat of the same files {r['cat'] * 1e3:.1f} ms "
        f"(median of {r['reps']}, alternating)",
        f"  check {r['check'] * 1e3:.1f} ms, every image present under one --base",
        f"  rewrite, every model with skins renamed, synced before its summary: {r['rewrite'] * 1e3:.1f} ms "
        f"(median of {r['rewrite_reps']})",
        f"  the same rewrite with --no-undo (no journal): {r['no_undo'] * 1e3:.1f} ms "
        f"(median of {r['rewrite_reps']}, alternating with the rewrite above)",
        f"  the shell loop of pathmend runs doing the same: {r['loop'] * 1e3:.0f} ms (median of {r['loop_reps']})",
        "  each tree synced before each rewrite and loop; the copies checked byte for byte after each",
        "  peak memory: " + ", ".join(f"{k} {v / mib:.2f} MiB" for k, v in r["peaks"].items()),
    ]
    limit = r["largest_table"] + MEMORY_FIXED
    worst = max(r["peaks"].values())
    targets = [
        f"  [{verdict(r['list'] / r['cat'] <= LIST_LIMIT)}] batch list at most {LIST_LIMIT:g} x cat: "
        f"{r['list'] / r['cat']:.2f} x",
        f"  [{verdict(r['rewrite'] / r['loop'] <= REWRITE_LIMIT)}] batch rewrite at most {REWRITE_LIMIT:g} x "
        f"the pathmend loop: {r['rewrite'] / r['loop']:.3f} x",
        f"  [{verdict(r['rewrite'] / r['no_undo'] <= JOURNAL_LIMIT)}] batch rewrite with its undo journal at most "
        f"{JOURNAL_LIMIT:g} x with --no-undo: {r['rewrite'] / r['no_undo']:.2f} x",
        f"  [{verdict(r['check'] / r['list'] <= CHECK_LIMIT)}] batch check at most {CHECK_LIMIT:g} x list: "
        f"{r['check'] / r['list']:.2f} x",
        f"  [{verdict(worst <= limit)}] batch peak memory at most the largest table + 8 MiB = "
        f"{limit / mib:.2f} MiB: {worst / mib:.2f} MiB",
    ]
    return lines, targets
