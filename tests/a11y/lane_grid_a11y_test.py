"""The lane grid as a screen reader meets it: the grid in a window of its own
(lane_grid_demo, driven from standard input), read through AT-SPI.

Run by CTest, one test per process (ZENTIK_LANE_GRID_DEMO names the program):
    /usr/bin/python3 lane_grid_a11y_test.py LaneGridA11y.test_...
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing of a test run lands in the source tree

import atspi_harness as harness  # noqa: E402

desktop = harness.Desktop()

NAME_CHANGED, SHOWN, FOCUSED = harness.NAME_CHANGED, harness.SHOWN, harness.FOCUSED
is_announcement, is_focus = harness.is_announcement, harness.is_focus

RIGHT = 0xFF53  # X keysyms


# One desktop for all the module's tests.
setUpModule, tearDownModule = desktop.start, desktop.stop


class LaneGridA11y(unittest.TestCase):
    def setUp(self):
        self.reader = harness.Reader()
        self.addCleanup(self.reader.close)
        self.reader.listen(NAME_CHANGED, SHOWN, FOCUSED)
        env = {
            **{k: v for k, v in os.environ.items() if k != "AT_SPI_BUS_ADDRESS"},
            **desktop.env,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        self.program = desktop.processes.start([os.environ["ZENTIK_LANE_GRID_DEMO"], "3"], env=env,
                                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(desktop.processes.stop, self.program)
        self.reader.follow(self.program.pid)
        self.reader.find(role="push button", name="Lane 3: no shot yet")
        self.reader.sync()

    def tell(self, line):
        """One line to the grid, handled once it answers."""
        self.program.stdin.write(line + "\n")
        self.program.stdin.flush()
        self.assertEqual(harness._read_line(self.program.stdout.fileno(), "the grid's answer").strip(), "ok")

    def test_each_new_shot_of_a_lane_is_announced_once_with_the_lanes_reading(self):
        start = len(self.reader.events)
        steps = [
            ("shot 2 6", "Lane 2: score 2, Left, shot 1"),
            ("repeat", None),
            ("shot 1 0", "Lane 1: score 0, Centre, shot 1"),
            ("repeat", None),
            ("shot 2 6", "Lane 2: score 2, Left, shot 2"),  # reads like the last, and is still news
            ("nohub 1", None),
            ("live 1", None),  # the same shot back with the Hub: no news
            ("shot 3 18", "Lane 3: score 9, shot 1"),
        ]
        for line, reading in steps:
            self.tell(line)
            if reading:
                self.reader.wait_for_event(lambda e: is_announcement(e) and e.name == reading,
                                           len(self.reader.events))
        self.reader.sync()
        announced = [e.name for e in self.reader.events[start:] if is_announcement(e)]
        self.assertEqual(announced, [reading for _, reading in steps if reading])

    def test_tiles_are_focusable_buttons_named_by_their_reading_and_arrows_move_between_them(self):
        self.tell("shot 2 12")
        tile = self.reader.find(role="push button", name="Lane 2: score 3, Right, shot 1")
        self.assertIn("focusable", self.reader.states(tile))
        self.assertIn("Press", self.reader.actions(tile))
        self.tell("nohub 3")
        self.reader.find(role="push button", name="Lane 3: No Hub")

        # The window, once active, gives the focus to the grid's one stop in the Tab chain.
        focus = self.reader.wait_for_event(is_focus)
        self.assertEqual((focus.role, focus.name), ("push button", "Lane 1: no shot yet"))
        since = len(self.reader.events)
        self.reader.press_key(RIGHT)
        focus = self.reader.wait_for_event(is_focus, since)
        self.assertEqual(focus.name, "Lane 2: score 3, Right, shot 1")


if __name__ == "__main__":
    unittest.main()
