"""pathmend-batch rewrite killed at every write-path system call of a run over a tree of 30 models,
through strace's fault injection: after each kill every model holds its whole old or whole new
table, the journal is there exactly when something may have been written and reads back, every
model touched has its record in it, and `undo` of that journal, run twice, leaves every model
byte for byte as it was before the rewrite (the first restores what the run wrote, the second
nothing).

The rewrite may run on more than one thread: it records a batch of models in the journal, and
the journal's own thread syncs it while the next batch is read; only then is the batch written.
The sweep's runs have few files open at once, so that their 24 rewritten models come in batches
of 8 and the syncs overlap the reading. Each sync call takes a while once entered, as on a slow
disk, so that a table written before the sync of its record has finished is written so in every
run, not only when the threads happen to interleave that way.

The run is traced once in full; its write-path calls (each write, sync, lock, allocation, rename
or creation on a file of the test's directory) are the kill points. strace's `when=N` counts the
calls of one name in one thread, so a kill point is "the N-th call of this name in this thread"
(threads numbered as they are made); the full trace must show that each write-path call's name
is on the write path of one thread only, and that no other thread makes as many calls of that
name as the point's number (the journal's thread opens the directory it syncs, so "openat" is
made by both), so that the kill cannot land on another thread's call. Each point is tried
twice: killed on entry, so that the call never happens, and killed on entry of the next call of
its thread, so that it has just completed. Where that next call's name is one another thread
makes too (futex, close, mmap...), its number there names no one call of the run: the first
later call of the thread that is on the write path or whose name only that thread makes stands
in for it, the files being the same there, provided no write-path call of any thread comes
between. Otherwise (a sync of the journal's thread, followed by the other thread's locks and
writes) the kill after the call is skipped and counted: the files just after such a call are
those on entry of the next write-path call of the run, a kill point of its own.

The killed run's own trace shows that the kill landed on the call it was meant for, compared
within that call's thread. It also shows which of the journal's bytes were on the storage when
the run was killed: those written before a sync of the journal was entered, once that sync has
finished, in whichever thread. The bytes beyond are also lost as a power cut could lose them
(cut short, or left as zeros), and undo still restores every model; and no model is touched
before a sync of the journal's entry in its directory has finished. The threads interleave
differently from run to run; what is checked after a kill holds whatever the interleaving.

The full trace of a run over 230 models (in batches of up to 64) shows the journal's write-ahead
order too: every table is written only after the sync of a journal write holding its record has
finished, and after the entries of the journal and of the directories made for it are synced.

`undo` itself is killed at each of its own write-path calls, and the next undo finishes it.
Last, the table write of each model whose table spans several 512-byte blocks is cut at every
block boundary (the write comes back short having written nothing, so the program writes the
rest: the head stays old, the tail new), and undo restores it.

Each sweep prints its counts: kill points tried, kills after a call skipped and which calls
they follow, models not wholly old or new after a kill, models not wholly old after undo."""
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from md2model import SKIN_NAME_SIZE, build_md2, header_field
from support import ON_WINDOWS, PATHMEND_BATCH, RUNNER

STRACE = shutil.which("strace")
RULES = ["--slashes", "--lower", "--ext", "png"]
JOURNAL = "j.jsonl"
BLOCK = 512
# Kill runs at once: each has its own copy of the tree.
WORKERS = 4
# The open files the kill sweep's runs may have: a run holds a quarter of them for its models,
# two batches' worth, so its 24 rewritten models come in batches of 8.
KILL_SWEEP_OPEN_FILES = 64

# System calls that change a file or its place: those on a file of the scratch directory are the
# write path (a write to standard error is not).
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
SYNCS = {"fsync", "fdatasync", "syncfs", "sync_file_range"}
CHANGES = {"fallocate", "ftruncate", "truncate", "rename", "renameat", "renameat2", "link", "linkat",
           "unlink", "unlinkat", "mkdir", "mkdirat"}
LOCKS = re.compile(r"F_(OFD_)?SETLKW?\b")
CREATES = re.compile(r"\bO_(CREAT|TRUNC)\b")

CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$")
UNFINISHED = " <unfinished ...>"
RESULT = re.compile(r"\)\s+= (\S+)")
DECORATED = re.compile(r"^(?:\d+|AT_FDCWD)<([^>]*)>")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def skins_of_models():
    """The tree: relative path -> skin names. Ordinary models, models whose tables span several
    512-byte blocks (some of their names already in the new form), models the rules leave as
    they are, a model with no skins, and one refused because a new name would be too long."""
    models = {}
    for k in range(20):
        names = [b"Models\\Monster%02d\\Skin.PCX" % k, b"models/keep.png"]
        names += [b"Models\\Monster%02d\\Pain.Pcx" % k] * (k % 3)
        models[f"tree/d{k % 4}/m{k:02}.md2"] = names
    for k, count in enumerate((9, 17, 24, 40)):
        models[f"tree/big/b{k}.md2"] = [
            b"models/big/part%02d.png" % i if i % 3 == 2 else b"Models\\Big%d\\Part%02d.PCX" % (k, i)
            for i in range(count)]
    for k in range(4):
        models[f"tree/same/s{k}.md2"] = [b"models/same%d/skin.png" % k, b"models/same/x.png"]
    models["tree/same/none.md2"] = []
    models["tree/refused.md2"] = [b"Ok.PCX", b"models/" + b"a" * 54 + b".p"]
    return models


def renamed(name: bytes) -> bytes:
    """A name after the rules, in their order: slashes, lower case, the extension .png."""
    name = name.replace(b"\\", b"/").lower()
    stem = name.rsplit(b".", 1)[0] if b"." in name.rsplit(b"/", 1)[-1] else name
    return stem + b".png"


def build_tree(root: Path):
    """Writes the tree under root; returns {relative path: (old bytes, new bytes)}."""
    models = {}
    for k, (relative, names) in enumerate(skins_of_models().items()):
        old = build_md2(names, frames=1 + k % 3)
        new_names = [renamed(n) for n in names]
        new = old if any(len(n) > 63 for n in new_names) else build_md2(new_names, frames=1 + k % 3)
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(old)
        models[relative] = (old, new)
    return models


def table_range(data: bytes):
    start = header_field(data, "skin_offset")
    return start, start + header_field(data, "skin_count") * SKIN_NAME_SIZE


def state_of(now: bytes, old: bytes, new: bytes) -> str:
    """'old', 'new', 'torn' (the bytes outside the table as before, each table byte old or new)
    or 'other'."""
    if now == old:
        return "old"
    if now == new:
        return "new"
    start, end = table_range(old)
    if len(now) == len(old) and now[:start] == old[:start] and now[end:] == old[end:] and all(
            n in (o, w) for n, o, w in zip(now[start:end], old[start:end], new[start:end])):
        return "torn"
    return "other"


class Call:
    """One system call of a trace: its thread (the thread's role, numbered as thread_roles says),
    name, arguments' text and what it came back with, the path of its descriptor or of the file it
    names, its number among the calls of the same name in its thread (the number strace's `when=`
    counts), and the places in the trace's order of lines where it was entered and where it came
    back (None if the trace never shows it come back; a call killed on entry comes back '?')."""

    def __init__(self, tid, name, rest, number, entered):
        self.tid, self.name, self.rest, self.number = tid, name, rest, number
        self.entered, self.finished, self.role = entered, None, None
        decorated = DECORATED.match(rest)
        self.path = decorated.group(1) if decorated else None
        quoted = QUOTED.search(rest)
        if name in ("openat", "mkdir", "mkdirat", "unlink", "unlinkat", "rename", "renameat",
                    "renameat2", "truncate", "link", "linkat") and quoted:
            named = quoted.group(1)
            base = self.path if name.endswith(("at", "at2")) and self.path else ""
            self.path = named if named.startswith("/") or not base else base + "/" + named

    def key(self):
        """What names this call for strace's fault injection: its thread, name and number."""
        return (self.role, self.name, self.number)

    def arguments_and_result(self):
        """The arguments' text and what the call came back with ('?' when it did not)."""
        results = list(RESULT.finditer(self.rest))
        if not results:
            return self.rest, "?"
        return self.rest[:results[-1].start()], results[-1].group(1)

    def succeeded(self):
        return self.finished is not None and self.arguments_and_result()[1] not in ("?", "-1")

    def __repr__(self):
        return f"thread {self.role}: {self.name}#{self.number}({self.rest[:80]})"


def read_trace(text: str):
    """The calls of an `strace -f -y` log, in the order they were entered. A call another
    thread's interrupted is entered at its "<unfinished ...>" line and finishes at its
    "<... resumed>" line; any other finishes on the line that enters it."""
    calls = []
    numbers = {}
    open_calls = {}
    for place, line in enumerate(text.splitlines()):
        found = CALL.match(line)
        if found:
            tid, name, rest = found.groups()
            numbers[(tid, name)] = numbers.get((tid, name), 0) + 1
            unfinished = rest.endswith(UNFINISHED)
            call = Call(tid, name, rest[:-len(UNFINISHED)] if unfinished else rest, numbers[(tid, name)], place)
            calls.append(call)
            if unfinished:
                open_calls[tid] = call
            else:
                call.finished = place
            continue
        found = RESUMED.match(line)
        if found and found.group(1) in open_calls and open_calls[found.group(1)].name == found.group(2):
            call = open_calls.pop(found.group(1))
            call.rest += found.group(3)
            call.finished = place
    roles = thread_roles(calls)
    for call in calls:
        call.role = roles[call.tid]
    return calls


def thread_roles(calls):
    """Each thread id of a trace -> the thread's role, the same in every run: 0 for the thread
    that started the program, then 1, 2, ... in the order the threads were made."""
    roles = {}
    for call in calls:
        if call.name == "execve":
            roles.setdefault(call.tid, 0)
        elif call.name in ("clone", "clone3"):
            made = call.arguments_and_result()[1]
            if made.isdigit():
                roles.setdefault(call.tid, len(roles))
                roles.setdefault(made, len(roles))
    for call in calls:
        roles.setdefault(call.tid, len(roles))
    return roles


def events(calls):
    """The calls' entries and completions in the trace's order: ('entered' or 'finished', call)."""
    happened = [(c.entered, 0, "entered", c) for c in calls]
    happened += [(c.finished, 1, "finished", c) for c in calls if c.finished is not None]
    return [(kind, call) for _, _, kind, call in sorted(happened, key=lambda e: (e[0], e[1]))]


def on_write_path(call: Call, scratch: str) -> bool:
    """Whether the call changes a file of the scratch directory, or the directory, or the way
    either is held."""
    if call.path is None or not call.path.startswith(scratch):
        return False
    if call.name in WRITES or call.name in SYNCS or call.name in CHANGES:
        return True
    if call.name == "fcntl":
        return bool(LOCKS.search(call.rest))
    if call.name in ("open", "openat", "creat"):
        return call.name == "creat" or bool(CREATES.search(call.rest))
    return False


def written_range(call: Call, position: int):
    """The byte range a write covers, given where the file's position was; empty if it did not
    finish."""
    arguments, came_back = call.arguments_and_result()
    size = int(came_back) if came_back.isdigit() and call.finished is not None else 0
    offset = int(re.search(r"(\d+)$", arguments).group(1)) if call.name.startswith("pwrite") else position
    return offset, offset + size


def journal_durability(calls, journal):
    """Walks the trace's events keeping how many of the journal's first bytes are written
    (writes finished) and how many are on the storage: a sync makes durable what was written
    before it was entered, and only once it has finished (in whatever thread). Yields
    (kind, call, synced end) for each event."""
    written = synced = position = 0
    covering = {}
    for kind, call in events(calls):
        if call.path == journal and call.name in WRITES and kind == "finished":
            start, end = written_range(call, position)
            written, position = max(written, end), end
        elif call.path == journal and call.name in SYNCS:
            if kind == "entered":
                covering[call] = written
            elif call.succeeded():
                synced = max(synced, covering.pop(call))
        yield kind, call, synced


def synced_journal_end(calls, journal):
    """How many of the journal's first bytes a trace shows synced by its end."""
    synced = 0
    for _, _, synced in journal_durability(calls, journal):
        pass
    return synced


def calls_by_thread(calls):
    """name -> {thread's role: how many calls of that name the thread made}."""
    counts = {}
    for call in calls:
        by_thread = counts.setdefault(call.name, {})
        by_thread[call.role] = by_thread.get(call.role, 0) + 1
    return counts


def counting_problems(calls, write_path):
    """Why a kill at the N-th call of a write-path call's name (as strace counts: per thread)
    could land on another call than that one: its name on the write path of two threads, or
    another thread making as many calls of that name as the kill point's number."""
    problems = []
    counts = calls_by_thread(calls)
    for name in sorted({calls[i].name for i in write_path}):
        ours = [calls[i] for i in write_path if calls[i].name == name]
        writers = sorted({c.role for c in ours})
        if len(writers) != 1:
            problems.append(f"{name} is on the write path of threads {writers}: its N-th call in one "
                            "thread is not one call of the run")
            continue
        first = min(c.number for c in ours)
        for role, count in counts[name].items():
            if role != writers[0] and count >= first:
                problems.append(f"{name}: thread {role} makes {count} calls of it, so when={first} "
                                f"could land in it and not in thread {writers[0]}")
    return problems


def kill_points(calls, write_path):
    """The kill points of a traced run, in the run's order, each as the key of the call to be
    killed on entry with the call's index in calls: each write-path call (it never happens), and
    the call after it in its thread (it has just completed). Where that next call's name is made
    by another thread too (futex, close, mmap, ...) its number does not name one call of the run,
    and the first later call of the thread that is on the write path or whose name only that
    thread makes stands in for it, as long as no write-path call of any thread comes between:
    the files are then as they were just after the call. Otherwise the kill after the call is
    skipped; returns those calls' indexes too."""
    on_path = set(write_path)
    counts = calls_by_thread(calls)
    sole = {name: next(iter(by_thread)) for name, by_thread in counts.items() if len(by_thread) == 1}
    following = {}
    for index, call in enumerate(calls):
        following.setdefault(call.role, []).append(index)
    points = {}
    skipped = []
    for index in write_path:
        call = calls[index]
        points.setdefault(call.key(), index)
        later = [j for j in following[call.role] if j > index]
        stand_in = next((j for j in later if j in on_path or sole.get(calls[j].name) == call.role), None)
        if stand_in is None or (stand_in != later[0] and any(index < k < stand_in for k in write_path)):
            skipped.append(index)
        else:
            points.setdefault(calls[stand_in].key(), stand_in)
    return sorted(points.items(), key=lambda point: point[1]), skipped


# What each killed run traces besides the call it is killed at: the threads' making, for their
# roles, and the journal's writes and syncs, for what of it the kill left on the storage.
KILLED_RUN_TRACES = ["execve", "clone", "clone3", *sorted(WRITES), *sorted(SYNCS)]


# Each file sync takes a while once entered, as on a slow disk (in microseconds): a table
# written before the sync of its record has finished is then written so in every run, not only
# when the threads happen to interleave that way. (strace holds a call back on entry after it
# has logged the entry; held back on exit, the call would be logged as finished already.)
SYNC_DELAY = 20000


def slow_syncs(but=None):
    """strace's options that hold back each sync call on entry (but those named `but`)."""
    return ["-e", f"inject={','.join(sorted(SYNCS - {but}))}:delay_enter={SYNC_DELAY}"]


def kill_at(key):
    """strace's options that kill the program on entry of its `number`-th call of `name` in the
    thread that makes it (the call is not made), with the syncs slow."""
    _, name, number = key
    traced = ",".join(dict.fromkeys([name, *KILLED_RUN_TRACES]))
    return ["-e", f"trace={traced}", "-e", f"inject={name}:signal=KILL:when={number}", *slow_syncs(name)]


def landed_on(intended, traced_scratch, status, killed, place):
    """Whether a run killed as kill_at says was killed on entry of the call meant: the last call
    its thread entered in the killed run's trace is the one of that name and number, on the same
    file (in the run's own directory), and it never came back."""
    def where(path, scratch):  # a pipe's or socket's inode differs from run to run
        return re.sub(r"^(pipe|socket):\[\d+\]$", r"\1", (path or "").replace(scratch, ""))

    ours = [c for c in killed if c.role == intended.role]
    return status == -9 and bool(ours) and ours[-1].key() == intended.key() and (
        ours[-1].arguments_and_result()[1] == "?") and (
        where(ours[-1].path, os.path.realpath(place)) == where(intended.path, traced_scratch))


def skipped_names(calls, skipped):
    """The skipped kills, grouped as '<name> of thread <role> x<count>'."""
    groups = {}
    for index in skipped:
        group = f"{calls[index].name} of thread {calls[index].role}"
        groups[group] = groups.get(group, 0) + 1
    return ", ".join(f"{group} x{count}" for group, count in sorted(groups.items())) or "none"


def env_for_tracing():
    env = dict(os.environ)
    # LeakSanitizer cannot run under a tracer; the other tests look for leaks.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return env


def strace_usable():
    if STRACE is None or ON_WINDOWS or RUNNER:
        return False
    try:
        return subprocess.run([STRACE, "-f", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


@unittest.skipUnless(strace_usable(), "needs strace and leave to trace (POSIX build only)")
class CrashSweep(unittest.TestCase):
    def setUp(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="pathmend-crash-")
        self.root = Path(self._scratch.name)
        self.pristine = self.root / "pristine"
        self.models = build_tree(self.pristine)
        self.env = env_for_tracing()
        self.runs = itertools.count(1)

    def tearDown(self):
        self._scratch.cleanup()

    def fresh_copy(self) -> Path:
        place = self.root / f"run{next(self.runs):05}"  # next() of a count is safe across threads
        shutil.copytree(self.pristine, place, symlinks=True)
        return place

    def traced(self, place: Path, strace_options, log: Path, args, env=None, open_files=None):
        limit = ["sh", "-c", f'ulimit -n {open_files} && exec "$0" "$@"'] if open_files else []
        done = subprocess.run(
            [*limit, STRACE, "-f", "-y", "-qq", "-o", str(log), *strace_options, "--", str(PATHMEND_BATCH), *args],
            cwd=place, env=env or self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return done.returncode, done.stderr

    def rewrite(self, place: Path, strace_options, log: Path, journal_options=("--undo", JOURNAL), env=None,
                open_files=None):
        return self.traced(place, strace_options, log, ["rewrite", *journal_options, *RULES, "tree"], env, open_files)

    def undo(self, place: Path, journal=JOURNAL):
        done = subprocess.run([str(PATHMEND_BATCH), "undo", journal], cwd=place, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return done.stdout, done.stderr, done.returncode

    def states(self, place: Path):
        return {relative: state_of((place / relative).read_bytes(), old, new)
                for relative, (old, new) in self.models.items()}

    def assert_countable(self, calls, write_path):
        """strace counts a call by its name and thread: a kill point names one call of the run
        only if each write-path call's name is on the write path of one thread, and no other
        thread makes as many calls of that name as the point's number."""
        self.assertEqual(counting_problems(calls, write_path), [],
                         "a write-path call's number in its thread does not name one call of the run")

    def full_run(self, journal_options=("--undo", JOURNAL), env=None, open_files=None):
        """The run traced in full, unharmed: its calls, the indexes of the write-path ones among
        them, the scratch directory's path as the trace shows it, and the journal's path."""
        place = self.fresh_copy()
        log = place.with_suffix(".trace")
        status, err = self.rewrite(place, slow_syncs(), log, journal_options, env, open_files)
        self.assertEqual(status, 1, err)  # the refused model
        self.assertIn(b"ERROR: tree/refused.md2: skin 2: the new name is 65 bytes, longer than 63", err)
        last = err.rstrip(b"\n").split(b"\n")[-1]
        self.assertTrue(last.startswith(b"undo: pathmend-batch undo "), err)
        journal = os.path.realpath(place / last.split(b" ", 3)[3].decode())
        states = self.states(place)
        for relative, (old, new) in self.models.items():
            self.assertEqual(states[relative], "new" if new != old else "old", relative)
        scratch = os.path.realpath(place)
        calls = read_trace(log.read_text(errors="replace"))
        # The tree and the journal, wherever it is made, are under the test's own directory.
        write_path = [i for i, c in enumerate(calls) if on_write_path(c, os.path.realpath(self.root))]
        self.assertTrue(write_path)
        self.assert_countable(calls, write_path)
        return scratch, calls, write_path, journal

    def test_write_ahead_order_of_the_journal(self):
        """Every table is written after its record and a sync of the journal that covers it, and
        after the journal's entry in its directory is synced, and those of the directories made
        for it, whether the journal is named or made in the state directory. One traced run
        costs little, so the tree has 200 models more here: a run that records its models in
        batches syncs each batch before it writes. A sync counts from the moment it has finished,
        in whichever thread makes it, and covers only what was written before it was entered."""
        for k in range(200):
            relative = f"tree/many/m{k:03}.md2"
            old = build_md2([b"Many\\M%03d.PCX" % k])
            (self.pristine / relative).parent.mkdir(parents=True, exist_ok=True)
            (self.pristine / relative).write_bytes(old)
            self.models[relative] = (old, build_md2([b"many/m%03d.png" % k]))
        state = self.root / "state" / "home"  # none of it there yet
        for journal_options, env in ((("--undo", JOURNAL), None),
                                     ((), dict(self.env, XDG_STATE_HOME=str(state)))):
            with self.subTest(journal=journal_options):
                self.write_ahead_order(*self.full_run(journal_options, env))

    def write_ahead_order(self, scratch, calls, write_path, journal):
        with open(journal, "rb") as text:
            lines = text.read().splitlines(keepends=True)
        record_end = {}
        position = 0
        for line in lines:
            position += len(line)
            record_end[json.loads(line)["path"]] = position
        changed = {r for r, (old, new) in self.models.items() if old != new}
        self.assertEqual(set(record_end), changed)
        on_path = {id(calls[i]) for i in write_path}
        unsynced_entries = set()  # directories holding an entry made and not yet synced
        covered_entries = {}  # a directory's sync under way -> whether it covers an entry made
        tables_written = []
        out_of_order = []
        syncs = 0
        for kind, call, synced_end in journal_durability(calls, journal):
            if id(call) not in on_path:
                continue
            if call.path == journal and call.name in SYNCS:
                syncs += kind == "finished" and call.succeeded()
            elif call.path == journal and call.name in WRITES:
                pass  # counted by journal_durability
            elif call.path == journal or call.name in ("mkdir", "mkdirat"):
                if kind == "finished":
                    unsynced_entries.add(os.path.dirname(call.path))  # made
            elif call.name in ("fsync", "fdatasync"):
                if kind == "entered":
                    covered_entries[id(call)] = call.path in unsynced_entries
                elif call.succeeded() and covered_entries.pop(id(call)):
                    unsynced_entries.discard(call.path)
            elif call.name in WRITES and call.path.startswith(scratch + "/tree/") and kind == "entered":
                relative = call.path[len(scratch) + 1:]
                if synced_end < record_end[relative]:
                    out_of_order.append(f"{relative}: written before a sync of its record has finished")
                if unsynced_entries:
                    out_of_order.append(f"{relative}: written before the entries in {sorted(unsynced_entries)} are synced")
                tables_written.append(relative)
        self.assertEqual(out_of_order, [])
        self.assertEqual(set(tables_written), changed)
        self.assertGreater(syncs, 0)

    def test_a_run_killed_at_any_write_path_call_is_whole_or_undone(self):
        """Run with few files open at once, so that the models come in batches of 8 and the
        journal's sync of one batch goes on while the next is read."""
        scratch, calls, write_path, journal = self.full_run(open_files=KILL_SWEEP_OPEN_FILES)
        syncs = sum(1 for i in write_path if calls[i].path == journal and calls[i].name in SYNCS)
        self.assertGreater(syncs, 1, "the sweep's run syncs its journal once for each batch")
        created = next(i for i in write_path if calls[i].path == journal)
        points, skipped = kill_points(calls, write_path)

        def one(point):
            key, index = point
            place = self.fresh_copy()
            log = place.with_suffix(".trace")
            status, _ = self.rewrite(place, kill_at(key), log, open_files=KILL_SWEEP_OPEN_FILES)
            return self.check_killed(place, scratch, calls, index, created, status, log)

        with ThreadPoolExecutor(WORKERS) as pool:
            results = list(pool.map(one, points))
        not_whole = sum(r["not_whole"] for r in results)
        not_old = sum(r["not_old"] for r in results)
        threads = len({c.role for c in calls})
        print(f"\ncrash sweep: {len(write_path)} write-path calls in {threads} thread(s), {syncs} syncs of "
              f"the journal; {len(results)} kill points tried (before and after each call), {len(skipped)} "
              f"kills after a call skipped (the next call of its thread is one another thread makes too, "
              f"and a write-path call comes before any call only that thread makes: {skipped_names(calls, skipped)}); "
              f"{sum(r['power_cuts'] for r in results)} unsynced journal tails lost; models not wholly "
              f"old or new after a kill: {not_whole}, models not wholly old after undo: {not_old}", file=sys.stderr)
        problems = [r["problem"] for r in results if r["problem"]]
        self.assertEqual(problems, [])
        self.assertEqual((not_whole, not_old), (0, 0))

    def check_killed(self, place, traced_scratch, calls, index, created, status, log):
        """What a run killed on entry of calls[index] left, and what undo makes of it; and, where
        the journal had bytes not yet synced when it was killed (as the killed run's own trace
        shows: a sync counts once it has finished), what undo makes of it with those bytes lost
        as a power cut could lose them (cut short, or left as zeros)."""
        result = {"not_whole": 0, "not_old": 0, "problem": None, "power_cuts": 0}
        intended = calls[index]

        def problem(text):
            result["problem"] = result["problem"] or f"killed at {intended!r}: {text}"

        killed = read_trace(log.read_text(errors="replace"))
        if not landed_on(intended, traced_scratch, status, killed, place):
            ours = [c for c in killed if c.role == intended.role][-3:]
            problem(f"status {status}, its thread's last calls {ours!r}: the kill did not land there")
            return result
        states = self.states(place)
        result["not_whole"] = sum(s not in ("old", "new") for s in states.values())
        journal = place / JOURNAL
        # The journal is made by one thread before any other thread is: in every run, a call
        # before it in the full trace comes before it.
        if index <= created:
            # Killed before the journal was made: nothing may have been written.
            if journal.exists():
                problem("a journal exists before it was made")
            result["not_old"] = sum(s != "old" for s in states.values())
            return result
        if not journal.exists():
            problem("no journal after it was made")
            return result
        synced_end = synced_journal_end(killed, os.path.realpath(journal))
        text = journal.read_bytes()
        records = []
        for line in text.split(b"\n")[:-1]:
            try:
                records.append(json.loads(line)["path"])
            except (ValueError, KeyError):
                problem(f"a journal line does not read: {line[:60]!r}")
        if not text.endswith(b"\n") and text:
            problem("the journal's last line is cut short by a kill")
        touched = {r for r, s in states.items() if s != "old"}
        if not touched <= set(records):
            problem(f"written without a record: {sorted(touched - set(records))}")
        if touched and not any(c.name in ("fsync", "fdatasync") and c.path == os.path.realpath(place)
                               and c.succeeded() for c in killed):
            problem("models written before a sync of the journal's entry in its directory has finished")
        if len(text) > synced_end:
            unsynced = len(text) - synced_end
            killed_models = {relative: (place / relative).read_bytes() for relative in touched}
            for lost, kept in (("cut short", text[:synced_end + unsynced // 2]),
                               ("zeros", text[:synced_end] + b"\0" * unsynced)):
                (place / "lost.jsonl").write_bytes(kept)
                whole_lines = sum(1 for line in kept.split(b"\n")[:-1] if line)
                self.undo_twice(place, len(touched), whole_lines, lambda text: problem(f"{lost}: {text}"),
                                "lost.jsonl")
                result["not_old"] += sum(s != "old" for s in self.states(place).values())
                result["power_cuts"] += 1
                for relative, data in killed_models.items():  # as the kill left them, in the same files
                    with open(place / relative, "r+b") as model:
                        model.write(data)
        self.undo_twice(place, len(touched), len(records), problem)
        result["not_old"] += sum(s != "old" for s in self.states(place).values())
        return result

    def undo_twice(self, place, touched, records, problem, journal=JOURNAL):
        """Runs undo twice: the first restores the touched models, the second nothing."""
        for attempt, restored in enumerate((touched, 0)):
            out, undo_err, undo_status = self.undo(place, journal)
            summary = b"restored %d of %d model%s\n" % (restored, records, b"" if records == 1 else b"s")
            if (out, undo_status) != (b"", 0) or not undo_err.endswith(summary):
                problem(f"undo {attempt + 1}: status {undo_status}, {undo_err[-300:]!r}, wanted {summary!r}")

    def test_an_undo_killed_at_any_write_path_call_is_finished_by_the_next(self):
        """An undo cut short by a kill leaves each model whole (old or new), and the next undo
        of the same journal puts back the rest; one more finds nothing to do."""
        def rewritten():
            place = self.fresh_copy()
            done = subprocess.run([str(PATHMEND_BATCH), "rewrite", "--undo", JOURNAL, *RULES, "tree"], cwd=place,
                                  env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(done.returncode, 1, done.stderr)  # the refused model
            return place

        place = rewritten()
        records = len((place / JOURNAL).read_bytes().splitlines())
        log = place.with_suffix(".trace")
        status, err = self.traced(place, [], log, ["undo", JOURNAL])
        self.assertEqual(status, 0, err)
        self.assertEqual(set(self.states(place).values()), {"old"})
        scratch = os.path.realpath(place)
        calls = read_trace(log.read_text(errors="replace"))
        write_path = [i for i, c in enumerate(calls) if on_write_path(c, scratch)]
        self.assertTrue(write_path)
        self.assert_countable(calls, write_path)
        points, skipped = kill_points(calls, write_path)

        def one(point):
            key, index = point
            place = rewritten()
            log = place.with_suffix(".trace")
            status, _ = self.traced(place, kill_at(key), log, ["undo", JOURNAL])
            problems = []
            killed = read_trace(log.read_text(errors="replace"))
            if not landed_on(calls[index], scratch, status, killed, place):
                problems.append("the kill did not land there")
            states = self.states(place)
            not_whole = sum(s not in ("old", "new") for s in states.values())
            self.undo_twice(place, sum(s != "old" for s in states.values()), records, problems.append)
            not_old = sum(s != "old" for s in self.states(place).values())
            return not_whole, not_old, [f"killed at {calls[index]!r}: {p}" for p in problems]

        with ThreadPoolExecutor(WORKERS) as pool:
            results = list(pool.map(one, points))
        not_whole = sum(r[0] for r in results)
        not_old = sum(r[1] for r in results)
        print(f"\nundo sweep: {len(write_path)} write-path calls of undo in {len({c.role for c in calls})} "
              f"thread(s), {len(results)} kill points tried, {len(skipped)} kills after a call skipped "
              f"({skipped_names(calls, skipped)}); models not wholly old or new after a kill: {not_whole}, "
              f"not wholly old after the next undo: {not_old}", file=sys.stderr)
        self.assertEqual([p for r in results for p in r[2]], [])
        self.assertEqual((not_whole, not_old), (0, 0))

    def test_a_table_torn_at_a_block_boundary_is_undone(self):
        scratch, calls, write_path, _ = self.full_run()
        tears = []
        for index in write_path:
            call = calls[index]
            relative = call.path[len(scratch) + 1:]
            if call.name != "pwrite64" or relative not in self.models:
                continue
            start, end = table_range(self.models[relative][0])
            tears += [(call.number, relative, boundary - start)
                      for boundary in range((start // BLOCK + 1) * BLOCK, end, BLOCK)]
        self.assertGreaterEqual(len(tears), 10)

        def one(tear):
            number, relative, head = tear
            place = self.fresh_copy()
            # The write comes back short with nothing written; the program writes the rest.
            status, err = self.rewrite(place, ["-e", "trace=pwrite64", "-e",
                                               f"inject=pwrite64:retval={head}:when={number}"],
                                       place.with_suffix(".trace"))
            old, new = self.models[relative]
            start = table_range(old)[0]
            wanted = {r: (n if r != relative else o[:start + head] + n[start + head:])
                      for r, (o, n) in self.models.items()}
            differing = [r for r in self.models if (place / r).read_bytes() != wanted[r]]
            torn = state_of(wanted[relative], old, new) == "torn"
            out, undo_err, undo_status = self.undo(place)
            after = self.states(place)
            return {"differing": differing, "torn": torn, "status": status,
                    "undo": (out, undo_status, undo_err[-200:]),
                    "not_old": [r for r, s in after.items() if s != "old"], "tear": tear}

        with ThreadPoolExecutor(WORKERS) as pool:
            results = list(pool.map(one, tears))
        not_old = sum(len(r["not_old"]) for r in results)
        print(f"\ntear sweep: {len(results)} table writes cut at a 512-byte boundary "
              f"({sum(r['torn'] for r in results)} leaving a table neither old nor new), "
              f"models not wholly old after undo: {not_old}", file=sys.stderr)
        for r in results:
            with self.subTest(tear=r["tear"]):
                self.assertEqual(r["differing"], [])
                self.assertEqual(r["status"], 1)  # the refused model, as in the unharmed run
                self.assertEqual(r["undo"][:2], (b"", 0), r["undo"][2])
                self.assertEqual(r["not_old"], [])


if __name__ == "__main__":
    unittest.main()
