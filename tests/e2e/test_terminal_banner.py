"""The banner as a person sees it in a real terminal (tmux): centred on 80 columns, and with the
centring move dropped where the terminal is too narrow for it."""
import unittest

from support import PATHMEND, TempDir
from tmux_support import Terminal, need_tmux

RULE = "\u2500" * 78  # the rule line as a UTF-8 terminal draws it


@need_tmux
class Banner(unittest.TestCase):
    def banner_rows(self, width):
        with TempDir() as directory, Terminal(directory, width=width) as terminal:
            terminal.run_watched(PATHMEND)
            self.assertEqual(terminal.wait_for_status(), 0)
            return terminal.joined_screen().split("\n")

    def test_title_and_credit_are_centred_on_80_columns(self):
        rows = [row.rstrip() for row in self.banner_rows(80)]
        start = rows.index(RULE)
        self.assertEqual(rows[start:start + 4], [
            RULE,
            " " * 33 + "PATHMEND v.1",
            " " * 12 + "Skin path editor for MD2 model files (BUILD 01-20-2011)",
            RULE,
        ])

    def test_a_centring_column_beyond_the_width_is_dropped(self):
        # At 30 columns the title's column 34 does not exist: it starts in column 1. The credit's
        # column 13 does exist, so the credit moves there and wraps.
        rows = [row.rstrip() for row in self.banner_rows(30)]
        start = rows.index(RULE)
        self.assertEqual(rows[start + 1], "PATHMEND v.1")
        self.assertEqual(rows[start + 2], " " * 12 + "Skin path editor for MD2 model files (BUILD 01-20-2011)")


if __name__ == "__main__":
    unittest.main()
