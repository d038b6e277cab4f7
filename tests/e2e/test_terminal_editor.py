"""The line editor in a real terminal (tmux), driven through the edit_line test program: the keys
as a person presses them, the screen as they see it, and the exact bytes of the line."""
import signal
import unittest

from support import TempDir
from tmux_support import EDIT_LINE, PROMPT, Terminal, edited_lines, need_tmux, row_with


class EditLineCase(unittest.TestCase):
    """A terminal of `width` columns in which edit_line runs."""
    width = 80

    def setUp(self):
        self._dir = TempDir()
        self.terminal = Terminal(self._dir.__enter__(), width=self.width)
        self.addCleanup(self._dir.__exit__, None, None, None)
        self.addCleanup(self.terminal.close)

    def edit(self, count=1):
        self.terminal.run_watched(EDIT_LINE, count)
        self.terminal.wait_for_edit()

    def shows(self, prompt_row):
        """Waits until the last prompt's row reads exactly prompt_row."""
        return self.terminal.wait_for(lambda screen: [r for r in screen.split("\n") if r.startswith(PROMPT.rstrip())][-1:]
                                      == [prompt_row])

    def finish(self, expected_lines):
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertEqual(edited_lines(self.terminal), expected_lines)
        self.assertTrue(self.terminal.modes_kept())


@need_tmux
class EditingKeys(EditLineCase):
    def test_insert_in_the_middle_and_home_end(self):
        self.edit()
        self.terminal.type("helo wrld")
        self.terminal.keys("Left", "Left", "Left")
        self.terminal.type("o")
        self.terminal.keys("Home")
        self.terminal.type("<")
        self.terminal.keys("End")
        self.terminal.type(">")
        self.terminal.keys("Home", "Right", "Right", "Right", "Right")
        self.terminal.type("l")
        self.shows(PROMPT + "<hello world>")
        self.assertEqual(self.terminal.cursor(), (len(PROMPT) + 5, 0))
        self.finish([b"<hello world>"])

    def test_backspace_and_delete_at_both_ends(self):
        self.edit()
        self.terminal.type("abcd")
        # At the end: Delete only beeps; Backspace takes the last byte.
        self.terminal.keys("DC", "BSpace")
        self.terminal.keys("Home", "BSpace", "DC")
        self.shows(PROMPT + "bc")
        self.assertEqual(self.terminal.cursor(), (len(PROMPT), 0))
        self.finish([b"bc"])

    def test_esc_clears_the_line_and_its_echo(self):
        self.edit()
        self.terminal.type("some/long/name.pcx")
        self.terminal.keys("Left", "Left", "Escape")
        # The old text is blanked before anything new is typed (a key within the escape delay
        # would make Esc an Alt combination).
        self.shows(PROMPT.rstrip())
        self.assertEqual(self.terminal.cursor(), (len(PROMPT), 0))
        self.terminal.type("new.pcx")
        self.shows(PROMPT + "new.pcx")
        self.finish([b"new.pcx"])

    def test_tab_fills_to_the_next_stop_of_the_text(self):
        self.edit()
        self.terminal.type("abc")
        self.terminal.keys("Tab")
        self.terminal.type("d")
        self.terminal.keys("Home", "Tab")
        self.shows(PROMPT + "        abc     d")
        self.finish([b"        abc     d"])

    def test_suspend_quit_and_flow_control_keys_are_ignored(self):
        self.edit()
        self.terminal.type("ab")
        self.terminal.keys("C-z", "C-s", "C-\\", "C-q")
        self.terminal.type("c")
        self.terminal.keys("Insert", "PPage", "NPage", "F1", "F5", "F12", "C-Left", "M-x")
        self.terminal.type("d")
        self.shows(PROMPT + "abcd")
        self.finish([b"abcd"])

    def test_ctrl_j_ends_the_line_and_keys_typed_ahead_serve_the_next(self):
        self.edit(count=2)
        # Both answers are sent at once: the second line's keys are read together with the first
        # and must not be lost.
        self.terminal.type("first")
        self.terminal.keys("Left", "C-j")
        self.terminal.type("second")
        self.terminal.keys("Enter")
        self.assertEqual(self.terminal.wait_for_status(), 0)
        self.assertEqual(edited_lines(self.terminal), [b"first", b"second"])


@need_tmux
class StopAndContinue(EditLineCase):
    def test_a_stop_restores_the_modes_and_the_continue_draws_the_edit_again(self):
        self.edit()
        self.terminal.type("abc")
        self.terminal.keys("Left")
        self.shows(PROMPT + "abc")
        self.terminal.signal_program(EDIT_LINE, signal.SIGTSTP)
        self.terminal.wait_until_stopped(EDIT_LINE)
        self.assertEqual(self.terminal.current_modes(), (self.terminal.cwd / "stty.before").read_text())
        # Meanwhile another program writes to the terminal, as a shell reports a stopped job.
        self.terminal.write(b"\r\n[stopped]\r\n")
        self.terminal.signal_program(EDIT_LINE, signal.SIGCONT)
        rows = self.terminal.wait_for(lambda screen: f"{PROMPT}abc\n[stopped]\n{PROMPT}abc" in screen)
        self.terminal.wait_until(self.terminal.in_raw_mode, "raw mode was not taken back")
        self.assertEqual(self.terminal.cursor(), (len(PROMPT) + 2, rows.index("[stopped]") + 1))
        self.terminal.keys("Left")
        self.terminal.type("X")
        self.shows(PROMPT + "aXbc")
        self.finish([b"aXbc"])


@need_tmux
class WrappedLine(EditLineCase):
    """A 20-column terminal: after the 14-column prompt only 6 columns are left on the first row."""
    width = 20

    def test_edit_in_the_middle_of_a_wrapped_line(self):
        self.edit()
        self.terminal.type("abcdefghijklmnopqrstuvwxyz0123")
        self.terminal.wait_for(lambda screen: "\n0123" in screen)
        # Up moves a whole row (20 characters) back: from index 30 to 10.
        self.terminal.keys("Up")
        self.terminal.type("+")
        rows = self.terminal.wait_for_text("ghij+klm")
        start = rows.index(row_with(rows, PROMPT))
        self.assertEqual(rows[start:start + 3], [PROMPT + "abcdef", "ghij+klmnopqrstuvwxy", "z0123"])
        self.assertEqual(self.terminal.cursor(), (5, start + 1))
        # Backspace across the row boundary, from the second row's first column.
        self.terminal.keys("Left", "Left", "Left", "Left", "Left", "BSpace", "BSpace")
        rows = self.terminal.wait_for(lambda screen: "abcdgh\nij+" in screen)
        self.assertEqual(rows[start:start + 3], [PROMPT + "abcdgh", "ij+klmnopqrstuvwxyz0", "123"])
        self.assertEqual(self.terminal.cursor(), (18, start))
        # Down goes a whole row forward; Delete there pulls the tail back.
        self.terminal.keys("Down", "DC")
        rows = self.terminal.wait_for(lambda screen: "wxy01\n23" in screen)
        self.assertEqual(rows[start:start + 3], [PROMPT + "abcdgh", "ij+klmnopqrstuvwxy01", "23"])
        self.assertEqual(self.terminal.cursor(), (18, start + 1))
        self.finish([b"abcdghij+klmnopqrstuvwxy0123"])

    def test_text_that_fills_a_row_exactly_puts_the_cursor_on_the_next(self):
        self.edit()
        self.terminal.type("abcdef")
        rows = self.terminal.wait_for_text(PROMPT + "abcdef")
        start = rows.index(PROMPT + "abcdef")
        self.assertEqual(self.terminal.cursor(), (0, start + 1))
        self.terminal.type("g")
        self.terminal.wait_for(lambda screen: (PROMPT + "abcdef\ng") in screen)
        self.terminal.keys("BSpace", "BSpace")
        self.shows(PROMPT + "abcde")
        self.assertEqual(self.terminal.cursor(), (19, start))
        self.finish([b"abcde"])

    def test_up_follows_the_width_after_a_resize(self):
        self.terminal.resize(40)
        self.edit()
        self.terminal.type("abcdefghijklmnopqrstuvwxyz0123")
        self.terminal.wait_for_text("0123")
        # Up at 40 columns would find fewer than 40 characters before the cursor and do nothing.
        self.terminal.resize(20)
        self.terminal.keys("Up")
        self.terminal.type("+")
        self.finish([b"abcdefghij+klmnopqrstuvwxyz0123"])


@need_tmux
class Utf8AndEightBitLocales(unittest.TestCase):
    def run_in(self, locale, typed, *keys):
        with TempDir() as directory, Terminal(directory, locale=locale) as terminal:
            terminal.run_watched(EDIT_LINE)
            terminal.wait_for_edit()
            terminal.type(typed)
            terminal.keys(*keys)
            terminal.keys("Enter")
            self.assertEqual(terminal.wait_for_status(), 0)
            return edited_lines(terminal)[0], terminal.screen()

    def test_one_backspace_removes_a_whole_utf8_character(self):
        line, rows = self.run_in("C.UTF-8", "aéb€", "Left", "Left", "BSpace", "Left", "DC")
        self.assertEqual(line, "b€".encode())
        self.assertIn(PROMPT + "b€", rows)

    def test_every_byte_is_a_character_in_an_8_bit_locale(self):
        line, _ = self.run_in("C", "aé", "BSpace")
        self.assertEqual(line, b"a\xc3")


if __name__ == "__main__":
    unittest.main()
