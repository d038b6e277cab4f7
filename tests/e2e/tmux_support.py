"""Drives programs in a real terminal: a detached tmux session of a fixed size, a clean
environment with a chosen locale, keys sent by their tmux names, the screen read back.

Every wait polls the screen (or a file) against a deadline; nothing sleeps for a fixed time.
"""
import fcntl
import itertools
import os
import re
import shlex
import shutil
import struct
import subprocess
import termios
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
        shell = "bash --norc --noprofile +o history"
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s", "main",
                        "-x", str(width), "-y", str(height), "-c", str(self.cwd), shell,
                        ";", "set-option", "-g", "status", "off"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shell_pid = None
        self.socket_path = None
        try:
            self.socket_path = self._tmux("display-message", "-p", "#{socket_path}").decode().strip()
            self.shell_pid = int(self._tmux("display-message", "-p", "-t", "main", "#{pane_pid}"))
            self.tty = self._tmux("display-message", "-p", "-t", "main", "#{pane_tty}").decode().strip()
            self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
            self.wait_for(lambda screen: "$" in screen or "#" in screen)
        except BaseException:
            self.close()
            raise

    def close(self):
        """Ends the server and waits until the shell is gone, so that nothing it leaves behind
        lands in a directory that is being removed."""
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        end = time.monotonic() + DEADLINE
        while self.shell_pid is not None and _running(self.shell_pid) and time.monotonic() < end:
            time.sleep(_POLL)
        if self.socket_path:
            Path(self.socket_path).unlink(missing_ok=True)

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
        """Changes the width and waits until the programs in the pane can read it (tmux passes a
        new size on to the pane's terminal a little later)."""
        self._tmux("resize-window", "-t", "main", "-x", str(width))
        self.wait_until(lambda: self.tty_width() == width, f"the terminal never became {width} columns wide")

    def tty_width(self):
        descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY)
        try:
            return struct.unpack("HHHH", fcntl.ioctl(descriptor, termios.TIOCGWINSZ, b"\0" * 8))[1]
        finally:
            os.close(descriptor)

    def screen(self):
        """The visible rows, trailing blanks removed."""
        text = self._tmux("capture-pane", "-p", "-t", "main").decode("utf-8", "replace")
        return [row.rstrip() for row in text.split("\n")]

    def in_raw_mode(self):
        """True while the pane's terminal has canonical input off, as it has during an edit."""
        descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY)
        try:
            return termios.tcgetattr(descriptor)[3] & termios.ICANON == 0
        finally:
            os.close(descriptor)

    def wait_for_edit(self, count=1, deadline=DEADLINE):
        """Waits for the count-th prompt and for the editor to have the terminal in raw mode, so
        that keys sent from now on reach the editor and not the terminal's own line editing."""
        rows = self.wait_for_count(PROMPT.rstrip(), count, deadline)
        self.wait_until(self.in_raw_mode, "the terminal never went into raw mode", deadline)
        return rows

    def wait_until(self, condition, failure, deadline=DEADLINE):
        end = time.monotonic() + deadline
        while not condition():
            if time.monotonic() > end:
                raise AssertionError(failure)
            time.sleep(_POLL)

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
        # A clean screen at once, so that nothing of an earlier run is taken for this one.
        self._tmux("send-keys", "-R", "-t", "main")
        self._tmux("clear-history", "-t", "main")
        words = " ".join(shlex.quote(str(word)) for word in (program, *args))
        self.run("clear; stty -g > stty.before; sh -c 'trap : INT; \"$@\"; echo \"status=$?\"; "
                 f"stty -g > stty.after' sh {words}")

    def wait_for_status(self, deadline=DEADLINE):
        """The exit status reported by run_watched, once the modes after it are kept too."""
        rows = self.wait_for(lambda screen: re.search(r"status=\d+", screen) is not None, deadline)
        after = self.cwd / "stty.after"
        self.wait_until(lambda: after.exists() and after.read_text().endswith("\n"),
                        "the terminal modes after the run were never written", deadline)
        return int(re.search(r"status=(\d+)", "\n".join(rows)).group(1))

    def program_pid(self, program):
        """The process id of the running program of that path started in this terminal's
        directory (found by its executable and working directory)."""
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if (os.readlink(entry / "exe") == str(Path(program).resolve())
                        and os.readlink(entry / "cwd") == str(self.cwd.resolve())):
                    return int(entry.name)
            except OSError:
                continue
        raise AssertionError(f"{program} is not running in {self.cwd}")

    def signal_program(self, program, signal_number):
        """Sends a signal to the running program of that path started in this terminal's
        directory."""
        os.kill(self.program_pid(program), signal_number)

    def wait_until_stopped(self, program):
        """Waits until the program has stopped (job control), so that a continue sent from now
        on finds it stopped."""
        pid = self.program_pid(program)
        self.wait_until(lambda: _state(pid) == "T", f"{program} never stopped")

    def current_modes(self):
        """The terminal's modes now, in the form of `stty -g`."""
        descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY)
        try:
            return subprocess.run(["stty", "-g"], stdin=descriptor, check=True, stdout=subprocess.PIPE,
                                  text=True).stdout
        finally:
            os.close(descriptor)

    def write(self, data):
        """Writes bytes to the terminal, as another program sharing it would."""
        descriptor = os.open(self.tty, os.O_WRONLY | os.O_NOCTTY)
        try:
            os.write(descriptor, data)
        finally:
            os.close(descriptor)

    def modes_kept(self):
        """True when the terminal modes after the program equal those before it."""
        return (self.cwd / "stty.before").read_text() == (self.cwd / "stty.after").read_text()


def _state(pid):
    """The process's state letter (R, S, T, Z, ...), or None when it does not exist."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat.rsplit(")", 1)[1].split()[0]


def _running(pid):
    """True while the process exists and has not ended (a zombie has ended)."""
    return _state(pid) not in (None, "Z")


def row_with(rows, text):
    """The first row that holds text."""
    for row in rows:
        if text in row:
            return row
    raise AssertionError(f"no row holds {text!r}:\n" + "\n".join(rows))


def edited_lines(terminal):
    """The lines edit_line reported so far, as bytes, in order. (A report may follow an answer
    on a joined row: the answer's row keeps the terminal's mark of a wrap that was edited away.)"""
    return [bytes.fromhex(hex_text) for hex_text in
            re.findall(r"line \d+: ([0-9a-f]*)", terminal.joined_screen())]
