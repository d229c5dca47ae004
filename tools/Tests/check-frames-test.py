#!/usr/bin/python3
"""The frame checker's own test: every rule fails on a made-up frame that lacks
what it asks and passes on one that has it; expected failures, faults of the
rules file and the failure messages.

    check-frames-test.py CHECKER
"""

import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageDraw, ImageFont

CHECKER = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "check-frames.py")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BACKGROUND = (48, 80, 124)


def load_checker():
    found = importlib.util.spec_from_file_location("check_frames", CHECKER)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


check_frames = load_checker()


def make_frames(folder):
    """Small frames, each with or without one thing a rule asks for."""
    size = (320, 180)
    Image.new("RGB", size, BACKGROUND).save(os.path.join(folder, "plain.png"))

    # Light words on the background, as the menu draws them, in a framed button.
    words = Image.new("RGB", size, BACKGROUND)
    draw = ImageDraw.Draw(words)
    draw.rectangle((60, 60, 260, 100), fill=(90, 90, 96), outline=(220, 220, 220))
    draw.text((82, 68), "Single Player", font=ImageFont.truetype(FONT, 20), fill=(255, 255, 255))
    words.save(os.path.join(folder, "words.png"))

    # A small word framed by its button, with a neighbour's border above:
    # the layout tesseract drops unless the borders are taken out.
    boxed = Image.new("RGB", size, BACKGROUND)
    draw = ImageDraw.Draw(boxed)
    draw.rectangle((10, 10, 160, 40), fill=(40, 40, 48), outline=(150, 150, 160))
    draw.rectangle((50, 50, 210, 100), fill=(70, 70, 78), outline=(150, 150, 160))
    draw.text((110, 65), "Back", font=ImageFont.truetype(FONT, 17), fill=(230, 230, 230))
    boxed.save(os.path.join(folder, "boxed.png"))

    # Dark words on a light screen.
    light = Image.new("RGB", size, (235, 235, 225))
    ImageDraw.Draw(light).text((120, 80), "Exit", font=ImageFont.truetype(FONT, 16), fill=(20, 20, 30))
    light.save(os.path.join(folder, "light.png"))

    # Ground below a sky: many colours in the lower half, the sky above.
    ground = Image.new("RGB", size, BACKGROUND)
    draw = ImageDraw.Draw(ground)
    for y in range(90, 180):
        for x in range(0, 320, 2):
            shade = (x * 7 + y * 13) % 64
            draw.point((x, y), fill=(60 + shade, 90 + shade // 2, 30))
            draw.point((x + 1, y), fill=(70 + shade // 3, 100, 40 + shade // 4))
    ground.save(os.path.join(folder, "ground.png"))

    # Light words over that busy ground, as the HUD's numbers over a level.
    over = ground.copy()
    for y in range(90, 180, 3):
        ImageDraw.Draw(over).line((0, y, 320, y + 40), fill=(20, 50, 10), width=1)
    ImageDraw.Draw(over).text((100, 120), "100 %", font=ImageFont.truetype(FONT, 18), fill=(255, 255, 255))
    over.save(os.path.join(folder, "over-ground.png"))

    # The words frame's button, moved and without its words.
    moved = Image.new("RGB", size, BACKGROUND)
    ImageDraw.Draw(moved).rectangle((60, 120, 260, 160), fill=(90, 90, 96), outline=(220, 220, 220))
    moved.save(os.path.join(folder, "moved.png"))
    Image.new("RGB", (100, 100), BACKGROUND).save(os.path.join(folder, "small.png"))
    with open(os.path.join(folder, "broken.png"), "wb") as broken:
        broken.write(b"\x89PNG\r\n\x1a\n not a frame")


class Checker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="check-frames-test-")
        cls.folder = cls.work.name
        make_frames(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def run_rules(self, text):
        rules = os.path.join(self.folder, "check.rules")
        with open(rules, "w", encoding="utf-8") as out:
            out.write(text)
        report = io.StringIO()
        status = check_frames.check(rules, self.folder, report)
        return status, report.getvalue()

    def test_each_rule_passes_on_a_frame_that_has_it_and_fails_on_one_that_lacks_it(self):
        cases = [
            # (rule, frame with it, frame without it)
            # The frame without the words shows the same button, empty.
            ('{} text all "Single Player"', "words.png", "moved.png"),
            ('{} text 40 50 240 60 "single player" "PLAYER"', "words.png", "moved.png"),
            # An accepted reading stands for the phrase; none of them found fails.
            ('{} text all "Singel Pleyer|Single Player"', "words.png", "moved.png"),
            ('{} text 40 40 180 70 "Back"', "boxed.png", "moved.png"),
            ('{} text all "exit"', "light.png", "words.png"),
            ('{} text 80 110 120 40 "100 %|100%"', "over-ground.png", "ground.png"),
            ("{} unlike all #30507c 10 0.05", "words.png", "plain.png"),
            ("{} unlike 0 90 320 90 #30507c 10 0.9", "ground.png", "words.png"),
            ("{} colours 0 90 320 90 50", "ground.png", "plain.png"),
            ("{} colours all 3", "words.png", "plain.png"),
            ("{} darker 0 0 320 90 than 60 60 200 40 20", "words.png", "plain.png"),
            ("{} plain.png differ all 0.05", "words.png", "plain.png"),
            ("{} plain.png same 0 110 320 60 0", "words.png", "ground.png"),
        ]
        for rule, having, lacking in cases:
            with self.subTest(rule=rule):
                status, report = self.run_rules(rule.format(having) + "\n")
                self.assertEqual(status, 0, report)
                self.assertIn("ok ", report)
                status, report = self.run_rules(rule.format(lacking) + "\n")
                self.assertEqual(status, 1, report)
                self.assertIn("FAIL", report)
                self.assertIn(os.path.join(self.folder, lacking), report, "the message names the frame's path")

    def test_a_rule_on_several_frames_holds_when_one_of_them_shows_it(self):
        status, report = self.run_rules('plain.png,words.png,moved.png text all "Single Player"\n')
        self.assertEqual(status, 0, report)
        self.assertIn("(in words.png)", report)
        status, report = self.run_rules("plain.png,moved.png colours all 50\n")
        self.assertEqual(status, 1, report)
        self.assertIn("plain.png: 1 distinct colours; moved.png:", report, "each frame's finding is told")
        self.assertIn(os.path.join(self.folder, "moved.png"), report)
        status, report = self.run_rules('plain.png,,words.png text all "Single Player"\n'
                                        "plain.png,words.png plain.png differ all 0.1\n")
        self.assertEqual(status, 2, report)
        self.assertEqual(report.count("ERROR"), 2, report)

    def test_bounds_are_inclusive_and_tolerance_is_per_channel(self):
        # plain.png against a colour 10 away in one channel: inside tolerance 10, outside 9.
        status, report = self.run_rules("plain.png unlike all #3a507c 10 0.01\n")
        self.assertEqual(status, 1, report)
        self.assertIn("0.000 of the pixels unlike #3a507c", report)
        status, report = self.run_rules("plain.png unlike all #3a507c 9 1\n")
        self.assertEqual(status, 0, report)
        # A share of exactly the bound passes both ways.
        status, report = self.run_rules("plain.png words.png same all 1\nplain.png plain.png differ all 0\n"
                                        "plain.png colours all 1\nplain.png darker all than all 0\n")
        self.assertEqual(status, 0, report)

    def test_failure_messages_say_what_was_found(self):
        status, report = self.run_rules('words.png text all "Network"\n'
                                        "plain.png colours all 2\n"
                                        "words.png plain.png same all 0\n"
                                        "plain.png unlike all #000000 0 1.0\n"
                                        "plain.png darker 0 0 10 10 than 10 10 10 10 1\n")
        self.assertEqual(status, 1)
        self.assertIn('OCR read "single player"; not found: "Network"', report)
        self.assertIn("1 distinct colours", report)
        self.assertRegex(report, r"0\.[0-9]{3} of the pixels changed")
        self.assertIn("1.000 of the pixels unlike #000000", report)
        self.assertIn("mean luma", report)
        self.assertIn("check.rules:1: words.png text all", report, "the message names the rule and its line")
        self.assertIn("5 rules, 4 failed", report)

    def test_expected_failures_pass_while_failing_and_fail_once_they_pass(self):
        status, report = self.run_rules('expect-fail G1 plain.png text all "Single Player"\n')
        self.assertEqual(status, 0, report)
        self.assertIn("expected to fail until G1", report)
        status, report = self.run_rules('expect-fail G1 words.png text all "Single Player"\n')
        self.assertEqual(status, 1, report)
        self.assertIn("this rule passes now: remove its expect-fail G1 mark", report)
        self.assertIn(os.path.join(self.folder, "words.png"), report)

    def test_rules_that_cannot_be_applied_stop_the_check(self):
        cases = [
            ("missing.png colours all 2", "cannot be read"),
            ("broken.png colours all 2", "cannot be read"),
            ("../words.png colours all 2", "is not a frame's file name"),
            ("plain.png glows all", "unknown rule 'glows'"),
            ("plain.png colours 0 0 10 all 2", "expected a region"),
            ("plain.png colours 0 0 0 10 2", "expected a region"),
            ("plain.png colours 300 0 40 10 2", "lies outside the 320 x 180 frame"),
            ("plain.png unlike all 30507c 10 0.5", "expected a colour #rrggbb"),
            ("plain.png unlike all #30507c 300 0.5", "expected a tolerance from 0 to 255"),
            ("plain.png unlike all #30507c 10 1.5", "expected a share from 0 to 1"),
            ("plain.png unlike all #30507c 10", "takes 6 words"),
            ("plain.png text all", "expected one or more phrases"),
            ("plain.png darker all 10", "expected: darker <region> than <region>"),
            ("plain.png small.png differ all 0.1", "the frames differ in size"),
            ("plain.png differ all 0.1", "expected two frames before differ or same"),
            ('plain.png text all "open', "No closing quotation"),
            ("expect-fail plain.png colours all 2", "expect-fail needs the tag"),
        ]
        for rule, message in cases:
            with self.subTest(rule=rule):
                status, report = self.run_rules(rule + "\n")
                self.assertEqual(status, 2, report)
                self.assertIn("ERROR", report)
                self.assertIn(message, report)
        status, report = self.run_rules("# comments only\n\n")
        self.assertEqual(status, 2, report)
        self.assertIn("no rules", report)

    def test_the_index_page_shows_each_frame_with_the_rules_that_read_it(self):
        status, _ = self.run_rules('words.png text all "Single Player"\n'
                                   "expect-fail G1 plain.png moved.png same all 0.01\n"
                                   'words.png colours all 900\n'
                                   "plain.png glows all\n")
        self.assertEqual(status, 2)
        with open(os.path.join(self.folder, "index.html"), encoding="utf-8") as page:
            index = page.read()
        # The rules' frames first, in the order they are read, then the others.
        shown = [index.index(f'<img src="{name}"') for name in ("words.png", "plain.png", "moved.png", "ground.png")]
        self.assertEqual(shown, sorted(shown), index)
        words = index[index.index('<h2 id="words.png">'):index.index('<h2 id="plain.png">')]
        self.assertIn('class="ok"', words)
        self.assertIn('class="FAIL"', words)
        self.assertIn("distinct colours", words)
        plain = index[index.index('<h2 id="plain.png">'):index.index('<h2 id="moved.png">')]
        self.assertIn('class="xfail"', plain)
        self.assertIn("unknown rule", plain, "a rule that cannot be applied is listed under its frame")
        moved = index[index.index('<h2 id="moved.png">'):index.index('<h2 id="light.png">')]
        self.assertIn("plain.png moved.png same", moved, "a two-frame rule is listed under both frames")
        self.assertIn("4 rules, 1 failed, 1 could not be applied", index)
        self.assertIn("No rule reads this frame", index[index.index('<h2 id="ground.png">'):])

    def test_the_command_line_reports_and_sets_its_status(self):
        rules = os.path.join(self.folder, "command.rules")
        with open(rules, "w", encoding="utf-8") as out:
            out.write("# a comment\nwords.png colours all 2\n")
        run = subprocess.run([sys.executable, CHECKER, rules, self.folder], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("1 rules, 0 failed", run.stdout)
        run = subprocess.run([sys.executable, CHECKER, rules], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
