"""Drives programs in a real terminal: a detached tmux session of a fixed size, a clean
environment with a chosen locale, keys sent by their tmux names, the screen read back.

Every wait polls the screen (or a file) against a deadline; nothing sleeps for a fixed time.
"""
import itertools
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from support import BUILD_DIR, PATHMEND

EDIT_LINE = BUILD_DIR / "tests" / "edit_line"
PROMPT = "New filename: "
DEADLINE = 10.0
_POLL = 0.02
_sessions = itertools.count()


def need_tmux(test_case_class):
    """Skips the tests when tmux is not installed."""
    return unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")(test_case_class)


class Terminal:
    """One tmux server with one pane running an interactive bash in `cwd`."""

    def __init__(self, cwd, width=80, height=24, locale="C.UTF-8"):
        self.cwd = Path(cwd)
        self.socket = f"pathmend-{os.getpid()}-{next(_sessions)}"
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.cwd), "LANG": locale, "LC_ALL": locale,
               "TERM": "xterm-256color"}
        shell = "bash --norc --noprofile"
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s", "main",
                        "-x", str(width), "-y", str(height), "-c", str(self.cwd), shell,
                        ";", "set-option", "-g", "status", "off"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.wait_for(lambda screen: "$" in screen or "#" in screen)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE).stdout

    def keys(self, *names):
        """Sends keys by their tmux names (Enter, BSpace, DC, Home, C-c, ...)."""
        self._tmux("send-keys", "-t", "main", *names)

    def type(self, text):
        """Sends text literally, as typed characters."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    def resize(self, width):
        self._tmux("resize-window", "-t", "main", "-x", str(width))

    def screen(self):
        """The visible rows, trailing blanks removed."""
        text = self._tmux("capture-pane", "-p", "-t", "main").decode("utf-8", "replace")
        return [row.rstrip() for row in text.split("\n")]

    def joined_screen(self):
        """The visible text with rows that the terminal wrapped joined again."""
        return self._tmux("capture-pane", "-p", "-J", "-t", "main").decode("utf-8", "replace")

    def cursor(self):
        """(column, row) of the cursor, both from 0."""
        x, y = self._tmux("display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def wait_for(self, condition, deadline=DEADLINE):
        """Polls the screen until condition(screen text) holds; returns the rows."""
        end = time.monotonic() + deadline
        while True:
            rows = self.screen()
            if condition("\n".join(rows)):
                return rows
            if time.monotonic() > end:
                raise AssertionError("the screen never showed what was awaited:\n" + "\n".join(rows))
            time.sleep(_POLL)

    def wait_for_text(self, text, deadline=DEADLINE):
        return self.wait_for(lambda screen: text in screen, deadline)

    def wait_for_count(self, text, count, deadline=DEADLINE):
        """Waits until `text` shows at least `count` times (for example the n-th prompt)."""
        return self.wait_for(lambda screen: screen.count(text) >= count, deadline)

    def run(self, command):
        """Types a shell command line and Enter."""
        self.type(command)
        self.keys("Enter")

    def run_watched(self, program, *args):
        """Runs a program under a small sh that reports its exit status as "status=N" and keeps
        the terminal modes before (stty.before) and after it (stty.after). The sh catches SIGINT
        without ignoring it, so the program gets the default action and the sh goes on."""
        for name in ("stty.before", "stty.after"):
            (self.cwd / name).unlink(missing_ok=True)
        words = " ".join(shlex.quote(str(word)) for word in (program, *args))
        self.run("clear; stty -g > stty.before; sh -c 'trap : INT; \"$@\"; echo \"status=$?\"; "
                 f"stty -g > stty.after' sh {words}")

    def wait_for_status(self, deadline=DEADLINE):
        """The exit status reported by run_watched, once the modes after it are kept too."""
        rows = self.wait_for(lambda screen: re.search(r"status=\d+", screen) is not None, deadline)
        after = self.cwd / "stty.after"
        end = time.monotonic() + deadline
        while not (after.exists() and after.read_text().endswith("\n")):
            if time.monotonic() > end:
                raise AssertionError("the terminal modes after the run were never written")
            time.sleep(_POLL)
        return int(re.search(r"status=(\d+)", "\n".join(rows)).group(1))

    def modes_kept(self):
        """True when the terminal modes after the program equal those before it."""
        return (self.cwd / "stty.before").read_text() == (self.cwd / "stty.after").read_text()


def row_with(rows, text):
    """The first row that holds text."""
    for row in rows:
        if text in row:
            return row
    raise AssertionError(f"no row holds {text!r}:\n" + "\n".join(rows))


def edited_lines(terminal):
    """The lines edit_line reported so far, as bytes, in order."""
    return [bytes.fromhex(hex_text) for hex_text in
            re.findall(r"^line \d+: ([0-9a-f]*)\s*$", terminal.joined_screen(), re.MULTILINE)]
