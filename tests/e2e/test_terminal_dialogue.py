"""The whole dialogue of pathmend in a real terminal (tmux): answers typed and edited by hand,
keys typed ahead, Ctrl+C, and the echo when standard output is redirected. The model file is
checked byte for byte afterwards."""
import signal
import unittest

from md2model import HEADER_SIZE, SKIN_NAME_SIZE, build_md2, skin_field
from support import BANNER, PATHMEND, TempDir, lines
from tmux_support import PROMPT, Terminal, need_tmux

OLD_NAMES = [b"models/monsters/tank/skin.pcx", b"models/monsters/tank/pain.pcx"]


def with_names(model, names):
    """The model with its skin table holding `names` and every other byte as it was."""
    table = b"".join(skin_field(name) for name in names)
    return model[:HEADER_SIZE] + table + model[HEADER_SIZE + len(table):]


@need_tmux
class Dialogue(unittest.TestCase):
    locale = "C.UTF-8"

    def setUp(self):
        self._dir = TempDir()
        self.directory = self._dir.__enter__()
        self.addCleanup(self._dir.__exit__, None, None, None)
        self.model = build_md2(OLD_NAMES)
        self.path = self.directory / "tank.md2"
        self.path.write_bytes(self.model)
        self.terminal = Terminal(self.directory, locale=self.locale)
        self.addCleanup(self.terminal.close)

    def prompt_row(self, number):
        """Waits for the number-th prompt; returns the screen rows."""
        return self.terminal.wait_for_edit(number)

    def answer_rows(self, rows):
        return [row for row in rows if row.startswith(PROMPT.rstrip())]

    def test_two_skins_typed_by_hand_with_edits_in_the_middle(self):
        self.terminal.run_watched(PATHMEND, "tank")
        rows = self.prompt_row(1)
        start = rows.index("Skin[1] basedir relative filename:")
        self.assertEqual(rows[start + 1:start + 3], ["  " + OLD_NAMES[0].decode(), PROMPT.rstrip()])

        # First answer: a slip fixed in the middle, keys that must do nothing, Home and End.
        self.terminal.type("tank/skn.pcx")
        self.terminal.keys("Left", "Left", "Left", "Left", "Left")
        self.terminal.type("i")
        self.terminal.keys("C-z", "C-s", "Home")
        self.terminal.type("skins/")
        self.terminal.keys("End", "BSpace", "BSpace", "BSpace")
        self.terminal.type("tga")
        self.terminal.wait_for_text(PROMPT + "skins/tank/skin.tga")
        self.terminal.keys("Enter")

        # Second answer: thrown away with Esc, then typed again; Delete at both ends.
        rows = self.prompt_row(2)
        self.assertIn("  " + OLD_NAMES[1].decode(), rows)
        self.terminal.type("wrong")
        self.terminal.keys("Escape")
        self.terminal.wait_for(lambda screen: self.answer_rows(screen.split("\n"))[-1] == PROMPT.rstrip())
        self.terminal.type("xskins/tank/pain.tgaa")
        self.terminal.keys("DC", "Home", "DC", "End", "BSpace")
        self.terminal.keys("Enter")

        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertTrue(self.terminal.modes_kept())
        self.assertEqual(self.answer_rows(self.terminal.screen()),
                         [PROMPT + "skins/tank/skin.tga", PROMPT + "skins/tank/pain.tga"])
        self.assertEqual(self.path.read_bytes(),
                         with_names(self.model, [b"skins/tank/skin.tga", b"skins/tank/pain.tga"]))

    def test_ctrl_c_at_the_second_prompt_leaves_the_file_and_the_terminal_as_they_were(self):
        self.terminal.run_watched(PATHMEND, "tank.md2")
        self.prompt_row(1)
        self.terminal.type("first.pcx")
        self.terminal.keys("Enter")
        self.prompt_row(2)
        self.terminal.type("second")
        self.terminal.wait_for_text(PROMPT + "second")
        self.terminal.keys("C-c")
        self.assertEqual(self.terminal.wait_for_status(), 130)
        self.assertTrue(self.terminal.modes_kept())
        self.assertEqual(self.path.read_bytes(), self.model)

    def test_every_ending_signal_while_editing_restores_the_terminal_then_ends_the_run(self):
        # A fault (SIGSEGV) and an abort dump core; the status the shell sees is 128+n all the same.
        for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM,
                              signal.SIGABRT, signal.SIGSEGV):
            # A terminal of its own for each, so that one left raw cannot hide the next.
            with self.subTest(signal=signal_number.name), Terminal(self.directory, locale=self.locale) as terminal:
                terminal.run_watched("sh", "-c", 'ulimit -c 0; exec "$0" "$@"', PATHMEND, "tank.md2")
                terminal.wait_for_edit()
                terminal.type("abc")
                terminal.wait_for_text(PROMPT + "abc")
                terminal.signal_program(PATHMEND, signal_number)
                self.assertEqual(terminal.wait_for_status(), 128 + signal_number)
                self.assertTrue(terminal.modes_kept())
                self.assertEqual(self.path.read_bytes(), self.model)

    def test_a_signal_the_user_ignores_stays_ignored_while_editing(self):
        self.terminal.run_watched("sh", "-c", 'trap "" USR1; exec "$0" "$@"', PATHMEND, "tank.md2")
        self.terminal.wait_for_edit()
        self.terminal.type("abc")
        self.terminal.wait_for_text(PROMPT + "abc")
        self.terminal.signal_program(PATHMEND, signal.SIGUSR1)
        self.terminal.type("d")
        self.terminal.wait_for_text(PROMPT + "abcd")
        self.terminal.keys("Enter")
        self.terminal.wait_for_edit(2)
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertTrue(self.terminal.modes_kept())
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"abcd", b""]))

    def test_stopped_at_a_prompt_and_brought_back_with_fg_the_edit_goes_on_in_raw_mode(self):
        # The shell's own job control: it reports the stop, and `fg` continues the program. A
        # stop sent from outside and the stops for a background read or write all give the
        # terminal back while the program is stopped.
        for signal_number in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=signal_number.name), Terminal(self.directory, locale=self.locale) as terminal:
                self.path.write_bytes(self.model)
                self.stop_and_continue(terminal, signal_number)

    def stop_and_continue(self, terminal, signal_number):
        # Under sh, which (unlike bash) does not put its own modes back when a job stops: what
        # the terminal holds while the program is stopped is what the program left.
        terminal.run("exec sh")
        # Its own prompt first: what is typed while the shells change hands could be lost.
        terminal.wait_for(lambda screen: any(row.strip() in ("#", "$") for row in screen.split("\n")))
        terminal.run("clear; stty -g > stty.before")
        terminal.run(f"{PATHMEND} tank.md2")
        terminal.wait_for_edit(1)
        terminal.type("tank/skn.pcx")
        terminal.keys("Left", "Left", "Left", "Left", "Left")
        terminal.wait_for_text(PROMPT + "tank/skn.pcx")
        terminal.signal_program(PATHMEND, signal_number)
        terminal.wait_until_stopped(PATHMEND)
        terminal.wait_for_text("Stopped")
        self.assertEqual(terminal.current_modes(), (self.directory / "stty.before").read_text(),
                         "the terminal's modes are back while the program is stopped")
        terminal.run("fg")
        # The prompt and the answer so far are drawn again below the shell's lines, with the
        # cursor where it was in the answer.
        def redrawn_after_fg(screen):
            rows = screen.split("\n")
            fg_rows = [index for index, row in enumerate(rows) if row.endswith(" fg")]
            return bool(fg_rows) and PROMPT + "tank/skn.pcx" in rows[fg_rows[-1] + 1:]

        rows = terminal.wait_for(redrawn_after_fg)
        last_prompt = len(rows) - 1 - rows[::-1].index(PROMPT + "tank/skn.pcx")
        self.assertEqual(terminal.cursor(), (len(PROMPT) + 7, last_prompt))
        terminal.keys("Left", "Left", "Right", "Right")
        terminal.type("i")
        terminal.wait_for_text(PROMPT + "tank/skin.pcx")
        self.assertNotIn("^[", "\n".join(terminal.screen()))
        terminal.keys("Enter")
        terminal.wait_for_edit(2)
        terminal.keys("Enter")
        # The shell's prompt after the run's last line: keys typed sooner would reach the program.
        def shell_prompt_after_the_run(screen):
            rows = screen.split("\n")
            last = max(index for index, row in enumerate(rows) if row.startswith(PROMPT.rstrip()))
            return any(row.strip() in ("#", "$") for row in rows[last + 1:])

        terminal.wait_for(shell_prompt_after_the_run)
        terminal.run('echo "status=$?"; stty -g > stty.after')
        self.assertEqual(terminal.wait_for_status(), 0)
        self.assertTrue(terminal.modes_kept())
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"tank/skin.pcx", b""]))

    def test_stored_bytes_of_no_utf8_character_are_listed_as_cat_v_shows_them(self):
        self.path.write_bytes(with_names(self.model, [b"AAAA\x9b1;1HZZZ", "peau/é".encode() + b"\xff.pcx"]))
        self.terminal.run_watched(PATHMEND, "tank.md2")
        self.assertIn("  AAAAM-^[1;1HZZZ", self.prompt_row(1))
        self.terminal.keys("Enter")
        self.assertIn("  peau/éM-^?.pcx", self.prompt_row(2))
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)

    def test_keys_typed_before_the_prompt_answer_it_and_the_next(self):
        # The program starts only once the shell has read the "g"; everything after it, both
        # answers with an edit, is already waiting when the first prompt appears.
        self.terminal.run_watched("bash", "-c", 'read -rsn1 _ && exec "$0" "$@"', PATHMEND, "tank.md2")
        self.terminal.type("gabc")
        self.terminal.keys("Left")
        self.terminal.type("X")
        self.terminal.keys("Enter")
        self.terminal.type("next")
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"abXc", b"next"]))

    def test_one_backspace_removes_a_whole_character_in_a_utf8_name(self):
        self.terminal.run_watched(PATHMEND, "tank.md2")
        self.prompt_row(1)
        self.terminal.type("peau/é€x.pcx")
        self.terminal.keys("Left", "Left", "Left", "Left", "Left", "BSpace", "Left", "DC")
        self.terminal.wait_for_text(PROMPT + "peau/x.pcx")
        self.terminal.keys("Enter")
        self.prompt_row(2)
        self.terminal.type("ü")
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"peau/x.pcx", "ü".encode()]))

    def test_an_answer_wider_than_the_row_wraps_after_the_prompt_and_edits_in_place(self):
        self.terminal.close()
        self.terminal = Terminal(self.directory, width=30, locale=self.locale)
        self.addCleanup(self.terminal.close)
        self.terminal.run_watched(PATHMEND, "tank.md2")
        self.terminal.wait_for_edit()
        answer = "abcdefghijklmnopqrstuvwxyz0123456789"
        self.terminal.type(answer)
        # Into the middle of the first row and of the second, by Home, Right and Down.
        self.terminal.keys("Home", "Right", "Right", "Right")
        self.terminal.type("X")
        self.terminal.keys("Down")
        self.terminal.type("Y")
        edited = "abcX" + answer[3:33] + "Y" + answer[33:]
        # The prompt takes 14 of the 30 columns, so the answer fills 16, then 30, then the rest.
        self.terminal.wait_for(lambda screen: (PROMPT + edited[:16]) in screen.split("\n")
                               and edited[16:46] in screen.split("\n"))
        self.terminal.keys("Enter")
        self.terminal.wait_for_edit(2)
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        rows = self.terminal.screen()
        first = rows.index(PROMPT + edited[:16])
        self.assertEqual(rows[first + 1:first + 3], [edited[16:46], "Skin[2] basedir relative filen"])
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [edited.encode(), b""]))

    def test_echo_goes_to_redirected_output_without_cursor_moves(self):
        self.terminal.run_watched("sh", "-c", 'exec "$0" "$@" > out.bin', PATHMEND, "tank.md2")
        out = self.directory / "out.bin"
        self.terminal.wait_until(lambda: out.exists() and out.read_bytes().endswith(b"New filename: ")
                                 and self.terminal.in_raw_mode(), "the first edit never began")
        self.terminal.type("ab")
        self.terminal.keys("Left")
        self.terminal.type("X")
        self.terminal.keys("End", "BSpace", "Enter")
        self.terminal.type("c")
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        # Each key's echo: "a", "b", then "Xb" redrawn from the insertion, then one blanking space.
        self.assertEqual((self.directory / "out.bin").read_bytes(),
                         BANNER + lines("Skin[1] basedir relative filename:", b"  " + OLD_NAMES[0])
                         + b"New filename: abXb \r\n"
                         + lines("Skin[2] basedir relative filename:", b"  " + OLD_NAMES[1])
                         + b"New filename: c\r\n")
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"aX", b"c"]))


if __name__ == "__main__":
    unittest.main()
