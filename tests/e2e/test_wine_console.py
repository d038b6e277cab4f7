"""The Windows build in a real terminal (tmux) under Wine, whose console draws on the pane: the
banner, a two-skin dialogue edited by hand, an answer that wraps, and Ctrl+C. Runs only against
the Windows build (PATHMEND_PROGRAM ends in .exe).

Where Wine's console is not a Windows console, and what these tests do about it:
- Wine turns the terminal's suspend and quit characters into signals: "stty susp undef quit
  undef" runs before the program, so that Ctrl+Z and Ctrl+\\ reach it as keys.
- Keys sent before Wine's console has taken the terminal would be read by the terminal's own line
  editing: every edit waits for the prompt and for canonical input to be off.
- Wine reads Home and End only in their "ESC [ H" and "ESC [ F" forms, so they are sent so.
- tmux sends nothing for Ctrl+Backspace. Wine gives Alt+Backspace (ESC DEL) as a key event whose
  character byte is DEL, the byte a Windows console gives for Ctrl+Backspace, so it stands in.
- Ctrl+C ends the program with status 0, not with an interrupt status.
- A change of the pane's size does not reach the console's screen buffer, so a narrow terminal is
  made narrow before the program starts.
(Wine also reports Esc with the character byte 0; the program tells Esc by its key, so nothing
is needed here for that.)"""
import os
import re
import shlex
import subprocess
import unittest

from md2model import HEADER_SIZE, build_md2, skin_field
from support import ON_WINDOWS, PATHMEND, PATHMEND_BATCH, RUNNER, TempDir
from tmux_support import PROMPT, Terminal, need_tmux

RULE = "\u2500" * 78  # the rule byte 0xC4 as Wine draws it on a UTF-8 terminal
OLD_NAMES = [b"models/monsters/tank/skin.pcx", b"models/monsters/tank/pain.pcx"]
HOME = "\x1b[H"
END = "\x1b[F"
# A first start of a program in a Wine session can take a while.
WINE_DEADLINE = 60.0


def with_names(model, names):
    table = b"".join(skin_field(name) for name in names)
    return model[:HEADER_SIZE] + table + model[HEADER_SIZE + len(table):]


@unittest.skipUnless(ON_WINDOWS, "runs the Windows build under Wine")
@need_tmux
class WineConsole(unittest.TestCase):
    width = 80

    def setUp(self):
        self._dir = TempDir()
        self.directory = self._dir.__enter__()
        self.addCleanup(self._dir.__exit__, None, None, None)
        self.model = build_md2(OLD_NAMES)
        self.path = self.directory / "tank.md2"
        self.path.write_bytes(self.model)
        self.terminal = Terminal(self.directory, width=self.width)
        self.addCleanup(self.terminal.close)

    def start(self, *args):
        self.start_program(PATHMEND, *args)

    def start_program(self, program, *args):
        """Runs the program under Wine in the pane, with the Wine settings of this session (the
        pane's shell starts with a clean environment)."""
        settings = " ".join(f"{name}={shlex.quote(os.environ[name])}"
                            for name in ("WINEPREFIX", "WINEDEBUG") if name in os.environ)
        words = " ".join(shlex.quote(str(word)) for word in (*RUNNER, program, *args))
        self.terminal.run(f"clear; stty susp undef quit undef; env {settings} {words}; echo status=$?")

    def wait_for_edit(self, count):
        return self.terminal.wait_for_edit(count, WINE_DEADLINE)

    def status(self):
        """The exit status the shell reports after the program (after Ctrl+C it follows the
        answer on the same row)."""
        rows = self.terminal.wait_for(lambda screen: re.search(r"status=\d+", screen) is not None,
                                      WINE_DEADLINE)
        return int(re.search(r"status=(\d+)", "\n".join(rows)).group(1))

    def answer_rows(self):
        return [row for row in self.terminal.screen() if row.startswith(PROMPT.rstrip())]

    def test_banner_is_centred_on_80_columns(self):
        self.start()
        self.assertEqual(self.status(), 0)
        rows = self.terminal.screen()
        start = rows.index(RULE)
        self.assertEqual(rows[start:start + 4], [
            RULE,
            " " * 33 + "PATHMEND v.1",
            " " * 12 + "Skin path editor for MD2 model files (BUILD 01-20-2011)",
            RULE,
        ])

    def test_two_skins_typed_by_hand_with_edits_in_the_middle(self):
        self.start("tank")
        self.wait_for_edit(1)
        # A slip fixed in the middle, keys that must do nothing, Home and End, and the DEL byte
        # of Ctrl+Backspace deleting like Backspace.
        self.terminal.type("tank/skn.pcx")
        self.terminal.keys("Left", "Left", "Left", "Left", "Left")
        self.terminal.type("i")
        self.terminal.keys("C-z", "C-s", "C-\\", "F5", "C-Left", "IC")
        self.terminal.type(HOME + "skins/" + END)
        self.terminal.keys("BSpace", "M-BSpace", "BSpace")
        self.terminal.type("tga")
        self.terminal.wait_for_text(PROMPT + "skins/tank/skin.tga", WINE_DEADLINE)
        self.terminal.keys("Enter")

        # Thrown away with Esc and typed again; Delete at both ends.
        self.wait_for_edit(2)
        self.terminal.type("wrong")
        self.terminal.keys("Escape")
        self.terminal.wait_for(lambda screen: self.answer_rows()[-1] == PROMPT.rstrip(), WINE_DEADLINE)
        self.terminal.type("xskins/tank/pain.tgaa")
        self.terminal.keys("DC")
        self.terminal.type(HOME)
        self.terminal.keys("DC")
        self.terminal.type(END)
        self.terminal.keys("BSpace", "Enter")

        self.assertEqual(self.status(), 0)
        self.assertEqual(self.answer_rows(), [PROMPT + "skins/tank/skin.tga", PROMPT + "skins/tank/pain.tga"])
        self.assertEqual(self.path.read_bytes(),
                         with_names(self.model, [b"skins/tank/skin.tga", b"skins/tank/pain.tga"]))

    def test_names_are_stored_in_the_ansi_code_page_and_shown_in_the_consoles(self):
        # Names are stored as the ANSI code page (1252) encodes them, as the game reads them:
        # C4 FC D6 are \u00c4 \u00fc \u00d6 there, shown in the console's code page (437). Letters
        # typed in the console's code page are stored in the ANSI one, where check finds them.
        self.path.write_bytes(with_names(self.model, [b"skins/\xC4rger_\xFCber_\xD6l.pcx", OLD_NAMES[1]]))
        self.start("tank")
        self.wait_for_edit(1)
        self.assertIn("  skins/\u00c4rger_\u00fcber_\u00d6l.pcx", self.terminal.screen())
        self.terminal.type("M\u00fcller_\u00e9")
        self.terminal.keys("Left")
        self.terminal.type("\u00c7")
        self.terminal.wait_for_text(PROMPT + "M\u00fcller_\u00c7\u00e9", WINE_DEADLINE)
        self.terminal.keys("Enter")
        self.wait_for_edit(2)
        self.terminal.type("skins/\u00e9p\u00e9e.pcx")
        self.terminal.keys("Enter")
        self.assertEqual(self.status(), 0)
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [b"M\xFCller_\xC7\xE9", b"skins/\xE9p\xE9e.pcx"]))
        (self.directory / "base" / "skins").mkdir(parents=True)
        (self.directory / "base" / "skins" / "\u00e9p\u00e9e.pcx").write_bytes(b"image")
        check = subprocess.run([*RUNNER, str(PATHMEND_BATCH), "check", "--base", "base", "tank.md2"],
                               cwd=self.directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual([line.split(b"\t")[3] for line in check.stdout.splitlines()], [b"missing", b"found"])

    def test_a_typed_letter_the_ansi_code_page_cannot_hold_ends_the_run_with_nothing_written(self):
        # \u03a3 is a letter of code page 437 (0xE4) but not of 1252: the answers so far stay
        # unwritten, the other skins are listed, and the run ends as when the answers run out.
        self.start("tank")
        self.wait_for_edit(1)
        self.terminal.type("\u03a3.pcx")
        self.terminal.wait_for_text(PROMPT + "\u03a3.pcx", WINE_DEADLINE)
        self.terminal.keys("Enter")
        self.assertEqual(self.status(), 1)
        # The lines wrap: the rows, each as wide as the console, read as one text.
        screen = "".join(row.ljust(self.width) for row in self.terminal.screen())
        self.assertIn('ERROR: The answer to skin 1: "\u03a3" (U+03A3) cannot be stored in the ANSI code page (1252), '
                      "in which skin names are stored; the new names were not written", screen)
        self.assertIn("  " + OLD_NAMES[1].decode(), screen)
        self.assertEqual(self.answer_rows(), [PROMPT + "\u03a3.pcx"])
        self.assertEqual(self.path.read_bytes(), self.model)

    def test_paths_piped_by_cmd_in_the_consoles_code_page(self):
        # cmd writes into a pipe in the console's output code page: after "chcp 850", \u00c9 and
        # \u00e9 are 0x90 and 0x82, which pathmend-batch reads in that code page.
        folder = self.directory / "\u00c9p\u00e9es"
        folder.mkdir()
        (folder / "m.md2").write_bytes(self.model)
        (self.directory / "paths.txt").write_bytes("\u00c9p\u00e9es/m.md2\r\n".encode("cp850"))
        program = "Z:" + str(PATHMEND_BATCH).replace("/", "\\")
        (self.directory / "run.cmd").write_bytes(
            b"@chcp 850 >nul\r\n@type paths.txt | \"" + program.encode() + b"\" list - > out.txt\r\n")
        self.start_program("cmd", "/c", "run.cmd")
        self.assertEqual(self.status(), 0)
        self.assertEqual((self.directory / "out.txt").read_bytes().splitlines(),
                         [f"\u00c9p\u00e9es/m.md2\t{i}\t{name.decode()}".encode("utf-8")
                          for i, name in enumerate(OLD_NAMES, start=1)])

    def test_ctrl_c_at_the_second_prompt_leaves_the_file_as_it_was(self):
        self.start("tank.md2")
        self.wait_for_edit(1)
        self.terminal.type("first.pcx")
        self.terminal.keys("Enter")
        self.wait_for_edit(2)
        self.terminal.type("second")
        self.terminal.wait_for_text(PROMPT + "second", WINE_DEADLINE)
        self.terminal.keys("C-c")
        self.assertEqual(self.status(), 0)
        self.assertEqual(self.path.read_bytes(), self.model)


class NarrowWineConsole(WineConsole):
    """At 30 columns: an answer that fills rows of its own, edited on its first and second row
    (the cursor crosses the row ends that text filled)."""
    width = 30

    # The banner and the dialogue at 80 columns are the base class's.
    test_banner_is_centred_on_80_columns = None
    test_two_skins_typed_by_hand_with_edits_in_the_middle = None
    test_ctrl_c_at_the_second_prompt_leaves_the_file_as_it_was = None
    test_code_page_letters_are_listed_and_echoed_as_the_console_draws_them = None

    def test_an_answer_wider_than_the_row_wraps_after_the_prompt_and_edits_in_place(self):
        self.start("tank.md2")
        self.wait_for_edit(1)
        # 16 columns after the prompt, then 30, then 14: the first two rows end full.
        answer = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX"
        self.terminal.type(answer)
        self.terminal.type(HOME)
        self.terminal.keys("Right", "Right", "Right")
        self.terminal.type("X")
        self.terminal.keys("Down")
        self.terminal.type("Y")
        edited = "abcX" + answer[3:33] + "Y" + answer[33:]
        expected_rows = [PROMPT + edited[:16], edited[16:46], edited[46:]]
        self.terminal.wait_for(lambda screen: all(row in screen.split("\n") for row in expected_rows),
                               WINE_DEADLINE)
        self.terminal.keys("Up", "BSpace")
        edited = edited[:4] + edited[5:]
        self.terminal.type(END + "Z")
        edited += "Z"
        expected_rows = [PROMPT + edited[:16], edited[16:46], edited[46:]]
        self.terminal.wait_for(lambda screen: all(row in screen.split("\n") for row in expected_rows),
                               WINE_DEADLINE)
        self.terminal.keys("Enter")
        self.wait_for_edit(2)
        self.terminal.keys("Enter")
        self.assertEqual(self.status(), 0)
        self.assertEqual(self.path.read_bytes(), with_names(self.model, [edited.encode(), b""]))


if __name__ == "__main__":
    unittest.main()
