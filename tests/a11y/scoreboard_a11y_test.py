"""The scoreboard as a screen reader meets it: the real program, a Hub on a
pseudo-terminal, and what AT-SPI shows of the window and tells of its changes.

Run by CTest, one test per process (ZENTIK_SCOREBOARD names the program):
    /usr/bin/python3 scoreboard_a11y_test.py ScoreboardA11y.test_...
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing of a test run lands in the source tree

import atspi_harness as harness  # noqa: E402

desktop = harness.Desktop()

NAME_CHANGED, SHOWN, FOCUSED = harness.NAME_CHANGED, harness.SHOWN, harness.FOCUSED
is_announcement, is_focus = harness.is_announcement, harness.is_focus

TAB = 0xFF09  # X keysym


# One desktop for all the module's tests.
setUpModule, tearDownModule = desktop.start, desktop.stop


class ScoreboardA11y(unittest.TestCase):
    def setUp(self):
        self.hub = harness.PtyHub()
        self.addCleanup(self.hub.close)
        # Listening before the program starts, which asks at its start which
        # events anyone wants: none of its first events is missed.
        self.reader = harness.Reader()
        self.addCleanup(self.reader.close)
        self.reader.listen(NAME_CHANGED, SHOWN, FOCUSED)
        self.program = self.enterContext(harness.Scoreboard(desktop, os.environ["ZENTIK_SCOREBOARD"], self.hub))
        self.reader.follow(self.program.process.pid)

    def announcement(self, text, since):
        return self.reader.wait_for_event(lambda e: is_announcement(e) and e.name == text, since)

    def renamed_to(self, name, since=0):
        """Waits for an element to take this name, then takes in every event
        the program sent with it."""
        self.reader.wait_for_event(lambda e: e.type == NAME_CHANGED and e.name == name, since)
        self.reader.sync()

    def connect_pad(self):
        """The Hub speaks until the readout says the pad is there; returns
        the number of events seen by then, all that this brought included."""
        self.reader.application()
        seen = self.reader.pump_until(
            lambda: self.hub.keep_alive() or any(e.type == NAME_CHANGED and e.name == "Waiting for the first shot"
                                                 for e in self.reader.events))
        self.assertTrue(seen, f"the pad never connected; events: {self.reader.events}")
        self.reader.sync()
        return len(self.reader.events)

    def test_each_new_shot_is_announced_once_with_its_reading(self):
        start = self.connect_pad()
        shots = [
            (2, "left", "Score 2, Left"),
            (0, None, "Score 0, Centre"),
            (7, None, "Score 7"),
            (7, None, "Score 7"),  # reads like the last, and is still news
            (1, "top", "Score 1, Top"),
        ]
        for ring, quarter, reading in shots:
            since = len(self.reader.events)
            self.hub.shoot(ring, quarter)
            self.announcement(reading, since)
        # A last change that is not a shot: whatever came of the shots has
        # arrived before it.
        since = len(self.reader.events)
        self.hub.hang_up()
        self.announcement("Plug in the Zentik Hub", since)

        announced = [e.name for e in self.reader.events[start:] if is_announcement(e)]
        self.assertEqual(announced, [reading for _, _, reading in shots] + ["Plug in the Zentik Hub"])

    def test_frames_that_change_nothing_change_no_names_and_a_new_score_changes_one(self):
        self.connect_pad()
        self.hub.shoot(2, "left")
        self.renamed_to("Score 2, Left")
        quiet_from = len(self.reader.events)

        # The pad's frames while nothing happens, and the last shot's frame
        # repeated; then a new shot. The program handles them in this order.
        for _ in range(5):
            self.hub.keep_alive()
        for _ in range(5):
            self.hub.repeat_last()
        self.hub.shoot(7)
        self.renamed_to("Score 7", quiet_from)

        renamed = [e.name for e in self.reader.events[quiet_from:] if e.type == NAME_CHANGED]
        self.assertEqual(renamed, ["Score 7"])

    def test_the_window_is_a_frame_named_by_its_title_and_the_focus_starts_on_a_named_screen(self):
        window = self.reader.window()
        self.assertEqual(window.getRoleName(), "frame")
        self.assertEqual(window.name, "Zentik Scoreboard")

        focus = self.reader.wait_for_event(is_focus)
        self.assertEqual((focus.role, focus.name), ("panel", "Scoreboard"))

    def test_tab_goes_round_the_named_controls_and_never_to_the_screen(self):
        self.reader.wait_for_event(is_focus)
        # Without a shot Clear is disabled, so Tab passes it by.
        cycle = ["About Zentik Scoreboard", "Score", "Target and score", "Session", "Session options",
                 "Centre-hit sound on", "Dark theme", "Full screen (F11)"]
        reached = []
        for _ in range(len(cycle) + 1):
            since = len(self.reader.events)
            self.reader.press_key(TAB)
            focus = self.reader.wait_for_event(is_focus, since)
            reached.append(focus.name)
        self.assertEqual(reached, cycle + cycle[:1])

    def test_missed_shots_are_rows_of_their_own_and_a_total_in_the_session_panel(self):
        self.connect_pad()
        self.hub.shoot(2, "left")
        self.hub.lose(2)
        self.hub.shoot(7)
        self.renamed_to("Score 7")
        self.reader.do_action(self.reader.find(role="check box", name="Session"), "Toggle")
        panel = self.reader.find(role="panel", name="Session")
        self.assertTrue(self.reader.pump_until(
            lambda: any(n.name == "Missed shots 2" for n in self.reader.find_all(lambda n: bool(n.name), root=panel))))
        named = [(n.getRoleName(), n.name) for n in self.reader.find_all(lambda n: bool(n.name), root=panel)]
        self.assertIn(("label", "Shots 2"), named)
        shots = [name for role, name in named if role == "list item" and name.startswith("Shot ")]
        self.assertEqual([s.split(",")[0] for s in shots], ["Shot 4", "Shot 3", "Shot 2", "Shot 1"])
        self.assertEqual(shots[1:3], ["Shot 3, missed", "Shot 2, missed"])

    def test_the_session_panel_opens_from_its_toggle_names_all_it_shows_and_tab_reaches_its_lists(self):
        self.connect_pad()
        for ring, quarter in [(0, None), (2, "left"), (7, None)]:
            self.hub.shoot(ring, quarter)
        self.renamed_to("Score 7")

        toggle = self.reader.find(role="check box", name="Session")
        self.assertNotIn("checked", self.reader.states(toggle))
        self.reader.do_action(toggle, "Toggle")
        panel = self.reader.find(role="panel", name="Session")
        self.assertTrue(self.reader.pump_until(lambda: "checked" in self.reader.states(toggle)))

        named = [(n.getRoleName(), n.name) for n in self.reader.find_all(lambda n: bool(n.name), root=panel)]
        for part in [("label", "Shots 3"), ("label", "Centre hits 1"), ("label", "Average ring 3.0"),
                     ("label", "Best ring 0"), ("label", "Worst ring 7"),
                     ("image", "Quarters of rings 1 to 3: top 0, left 1, bottom 0, right 0"),
                     ("list", "Series"), ("list", "Shots")]:
            self.assertIn(part, named)
        items = [name for role, name in named if role == "list item"]
        self.assertIn("Series 1, 3 of 10 shots, ring total 9, 1 centre hit", items)
        shots = [name for name in items if name.startswith("Shot ")]
        self.assertEqual([s.split(",")[0] for s in shots], ["Shot 3", "Shot 2", "Shot 1"], "newest first")
        self.assertTrue(shots[0].endswith(", ring 7") and shots[2].endswith(", ring 0, Centre"), shots)

        # Tab goes on from the bar's last control into the panel's two lists,
        # each read out by its current row, and back round to the bar. A list
        # reports its own focus beside its row's, in either order; the row is
        # what a reader speaks, so the list's own event is passed by.
        full_screen = self.reader.find(role="push button", name="Full screen (F11)")
        since = len(self.reader.events)
        self.reader.do_action(full_screen, "SetFocus")
        # Its own focus event first, so that a late one is not taken for Tab's.
        self.reader.wait_for_event(lambda e: is_focus(e) and e.name == "Full screen (F11)", since)
        reached = []
        for _ in range(3):
            since = len(self.reader.events)
            self.reader.press_key(TAB)
            focus = self.reader.wait_for_event(lambda e: is_focus(e) and e.role != "list", since)
            reached.append(focus.name.split(",")[0])
        self.assertEqual(reached, ["Series 1", "Shot 3", "About Zentik Scoreboard"])

    def test_a_screen_readers_toggle_of_a_layout_switches_the_layout(self):
        self.reader.find(name="Target")
        score = self.reader.find(role="check box", name="Score")
        self.reader.do_action(score, "Toggle")
        self.assertTrue(self.reader.pump_until(lambda: not self.reader.find_all(lambda n: n.name == "Target")),
                        "the target is gone in the score layout")
        self.assertTrue(self.reader.pump_until(lambda: "checked" in self.reader.states(score)))

    def test_the_website_link_is_a_link_named_by_its_text_whose_press_opens_the_site(self):
        about = self.reader.find(role="push button", name="About Zentik Scoreboard")
        self.reader.do_action(about, "Press")
        dialog = self.reader.find(role="dialog")

        link = self.reader.find(role="link", name="zentik.com", root=dialog)
        self.assertIn("Press", self.reader.actions(link))
        self.reader.do_action(link, "Press")
        self.assertTrue(self.reader.pump_until(lambda: self.program.opened() == ["https://zentik.com/"]),
                        f"opened: {self.program.opened()}")


if __name__ == "__main__":
    harness.run_bounded(150, lambda: unittest.main(exit=True))
