#!/usr/bin/python3
"""Checks captured frames against a rules file: what a player should see.

    check-frames.py RULES FRAMES_DIR

RULES holds one rule a line (blank lines and `#` comments are skipped); each
names PNG files of FRAMES_DIR. A region is `x y w h` in pixels from the top
left, or `all`:

    <a.png> text <region> "<phrase>[|<accepted reading>...]" ["<phrase>..."]
    <a.png> unlike <region> <#rrggbb> <tolerance 0-255> <min share 0-1>
    <a.png> colours <region> <min distinct colours>
    <a.png> darker <region> than <region> <min difference of mean luma 0-255>
    <a.png> <b.png> differ <region> <min share of changed pixels 0-1>
    <a.png> <b.png> same <region> <max share of changed pixels 0-1>

A one-frame rule may name several frames joined by commas (`a.png,b.png`):
it holds when it holds on any of them. Two players' runs need it: what one
sees a moment after the other acts falls in one of a few frames, as the two
programs' frames keep no exact step with each other.

`text` reads the region by OCR (tesseract) and asks for each phrase, compared
case-insensitively with runs of white space as one space; a phrase passes when
any of its readings is found. `unlike` counts the pixels whose largest channel
difference from the colour is above the tolerance. Two frames' pixel has changed
where a channel differs by more than CHANGE_FLOOR (the noise of filtering).

A rule may start with `expect-fail <TAG>`: it must fail today (TAG names the
issue that makes it pass); one that passes fails the check, asking for the mark
to go. Exit status 0 when every rule holds as marked, 1 otherwise, 2 on a
rules file or frame that cannot be read.

The check also writes FRAMES_DIR/index.html: every frame of the folder shown
with the rules that read it and their results, so a person sees the whole run
at once.
"""

import html

import io
import os
import re
import shlex
import shutil
import subprocess
import sys

from PIL import Image, ImageChops, ImageFilter, ImageOps, ImageStat

CHANGE_FLOOR = 8
# OCR reads small screen text far better at a few times its size.
OCR_SCALE = 3
OCR_MIN_HEIGHT = 90
OCR_MARGIN = 20
# Straight strokes at least this long (in the frame's pixels) are a box's
# borders, not a letter's: longer than any stroke of text below 30 pixels.
BORDER_RUN = 28
# Tesseract's page layouts, tried in turn until every phrase is found: the
# automatic one, one uniform block (a row of boxed words), sparse text
# (words scattered over a screen), one line (a status line whose backing
# meets the picture behind it, where the other layouts split it); then the
# first two again with boxes' borders taken out, as tesseract drops words
# framed by a box inside the region.
# Each pass: tesseract's page layout and how the region is prepared (False:
# as it is, True: box borders taken out, "light": only near-white strokes
# kept, for light letters over a busy picture such as a level's ground).
OCR_PASSES = (("3", False), ("6", False), ("11", False), ("7", False), ("3", True), ("6", True), ("7", "light"), ("11", "light"))
# The least value of every channel a stroke of light text has.
LIGHT_TEXT_LEVEL = 200
NAME = re.compile(r"^[A-Za-z0-9_.-]+\.png$")


class RuleError(Exception):
    """A rule that cannot be read or applied: a fault of the check itself."""


def mean_luma(image):
    # Rec. 601 weights, as the conversion to grey uses them.
    return ImageStat.Stat(image.convert("L")).mean[0]


def share_beyond(a, b, threshold):
    """The share of pixels whose largest channel difference between a and b is above threshold."""
    red, green, blue = ImageChops.difference(a, b).split()
    largest = ImageChops.lighter(ImageChops.lighter(red, green), blue)
    histogram = largest.histogram()
    return sum(histogram[int(threshold) + 1:]) / (a.width * a.height)


class Frames:
    """The frames of one check, each read once."""

    def __init__(self, folder):
        self.folder = folder
        self.images = {}
        self.ocr_cache = {}

    def path(self, name):
        return os.path.join(self.folder, name)

    def get(self, name):
        if name not in self.images:
            if not NAME.match(name):
                raise RuleError(f"'{name}' is not a frame's file name")
            try:
                with Image.open(self.path(name)) as image:
                    self.images[name] = image.convert("RGB")
            except (OSError, ValueError) as error:
                raise RuleError(f"frame {self.path(name)} cannot be read: {error}")
        return self.images[name]

    def crop(self, name, region):
        image = self.get(name)
        if region is None:
            return image
        x, y, w, h = region
        if x + w > image.width or y + h > image.height:
            raise RuleError(f"region {x} {y} {w} {h} lies outside the {image.width} x {image.height} frame "
                            f"{self.path(name)}")
        return image.crop((x, y, x + w, y + h))

    def ocr(self, name, region):
        key = (name, region)
        if key not in self.ocr_cache:
            self.ocr_cache[key] = RegionText(self.crop(name, region))
        return self.ocr_cache[key]


def shifted(image, dx, fill):
    """The image moved dx pixels left (right when negative), the gap filled."""
    moved = Image.new(image.mode, image.size, fill)
    if dx > 0:
        moved.paste(image.crop((dx, 0, image.width, image.height)), (0, 0))
    else:
        moved.paste(image.crop((0, 0, image.width + dx, image.height)), (-dx, 0))
    return moved


def horizontal_runs(mask, length):
    """Where mask (255 set, 0 clear) is set in a row run of at least length pixels."""
    starts, span = mask, 1
    # Doubling: after each step a pixel is set when the span from it is all set.
    while span < length:
        step = min(span, length - span)
        starts = ImageChops.darker(starts, shifted(starts, step, 0))
        span += step
    covered, span = starts, 1
    while span < length:
        step = min(span, length - span)
        covered = ImageChops.lighter(covered, shifted(covered, -step, 0))
        span += step
    return covered


def without_borders(grey, run):
    """grey (dark strokes on a light ground) with long straight strokes made ground."""
    dark = grey.point(lambda v: 255 if v < 192 else 0)
    across = horizontal_runs(dark, run)
    down = horizontal_runs(dark.transpose(Image.Transpose.TRANSPOSE), run).transpose(Image.Transpose.TRANSPOSE)
    # Taken out with the borders' soft edges.
    borders = ImageChops.lighter(across, down).filter(ImageFilter.MaxFilter(3))
    return Image.composite(Image.new("L", grey.size, 255), grey, borders)


def prepare_for_ocr(image, remove_borders):
    if remove_borders == "light":
        red, green, blue = image.convert("RGB").split()
        lowest = ImageChops.darker(ImageChops.darker(red, green), blue)
        grey = lowest.point(lambda v: 0 if v >= LIGHT_TEXT_LEVEL else 255)
        scale = max(OCR_SCALE, -(-OCR_MIN_HEIGHT // max(1, grey.height)))
        grey = grey.resize((grey.width * scale, grey.height * scale), Image.LANCZOS)
        return ImageOps.expand(grey, border=OCR_MARGIN * scale, fill=255)
    grey = image.convert("L")
    # Tesseract reads dark letters on a light ground: light text on a dark
    # screen is turned over first, and the contrast stretched to the range.
    if ImageStat.Stat(grey).mean[0] < 128:
        grey = ImageOps.invert(grey)
    grey = ImageOps.autocontrast(grey)
    scale = max(OCR_SCALE, -(-OCR_MIN_HEIGHT // max(1, grey.height)))
    grey = grey.resize((grey.width * scale, grey.height * scale), Image.LANCZOS)
    if remove_borders:
        grey = without_borders(grey, BORDER_RUN * scale)
    # A white margin: words in boxes that fill the crop (a row of buttons)
    # are otherwise taken for pictures.
    return ImageOps.expand(grey, border=OCR_MARGIN * scale, fill=255)


def run_tesseract(png, layout):
    tesseract = shutil.which("tesseract")
    if tesseract is None:
        raise RuleError("tesseract is not installed (tools/install-deps.sh installs it)")
    # One thread each: the checks run side by side.
    environment = dict(os.environ, OMP_THREAD_LIMIT="1")
    result = subprocess.run([tesseract, "stdin", "stdout", "--psm", layout, "-l", "eng"], input=png,
                            capture_output=True, env=environment)
    if result.returncode != 0:
        raise RuleError(f"tesseract failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode("utf-8", errors="replace")


class RegionText:
    """A region's OCR readings, one per pass read so far."""

    def __init__(self, image):
        # A region of one shade holds no letters; its margin's edge alone
        # would be read as strokes.
        lowest, highest = image.convert("L").getextrema()
        self.blank = lowest == highest
        self.image = image
        self.prepared = {}
        self.readings = []
        if not self.blank:
            self.more()

    def more(self):
        """Reads the region in the next pass; False once every pass has been read."""
        if self.blank or len(self.readings) == len(OCR_PASSES):
            return False
        layout, remove_borders = OCR_PASSES[len(self.readings)]
        if remove_borders not in self.prepared:
            encoded = io.BytesIO()
            prepare_for_ocr(self.image, remove_borders).save(encoded, "PNG")
            self.prepared[remove_borders] = encoded.getvalue()
        self.readings.append(run_tesseract(self.prepared[remove_borders], layout))
        return True

    def text(self):
        """The distinct readings so far, each normalised, between bars."""
        distinct = []
        for reading in self.readings:
            if normalise(reading) and normalise(reading) not in distinct:
                distinct.append(normalise(reading))
        return " | ".join(distinct)


def normalise(text):
    return " ".join(text.lower().split())


def share_text(value):
    return f"{value:.3f}"


def parse_region(words, at):
    """The region at words[at]; returns (region or None for all, next index)."""
    if at < len(words) and words[at] == "all":
        return None, at + 1
    try:
        values = [int(word) for word in words[at:at + 4]]
    except ValueError:
        values = []
    if len(values) != 4 or min(values) < 0 or values[2] == 0 or values[3] == 0:
        raise RuleError("expected a region: x y w h (whole pixels, w and h above 0) or all")
    return tuple(values), at + 4


def parse_number(word, low, high, what):
    try:
        value = float(word)
    except (TypeError, ValueError):
        value = None
    if value is None or not low <= value <= high:
        raise RuleError(f"expected {what} from {low} to {high}, found '{word}'")
    return value


def parse_colour(word):
    if not re.fullmatch(r"#[0-9a-fA-F]{6}", word or ""):
        raise RuleError(f"expected a colour #rrggbb, found '{word}'")
    return tuple(int(word[i:i + 2], 16) for i in (1, 3, 5))


def region_text(region):
    return "all" if region is None else " ".join(str(v) for v in region)


def expect_count(words, count, kind):
    if len(words) != count:
        raise RuleError(f"a {kind} rule takes {count} words, found {len(words)}")


def apply_rule(words, frames):
    """(passed, what was found, the frames it reads)."""
    if len(words) < 2:
        raise RuleError("expected a frame and a rule")
    first = words[0]
    if words[1] in ("differ", "same") or (len(words) > 2 and words[2] in ("differ", "same")):
        if len(words) < 3 or words[2] not in ("differ", "same"):
            raise RuleError("expected two frames before differ or same")
        second, kind = words[1], words[2]
        region, at = parse_region(words, 3)
        expect_count(words, at + 1, kind)
        bound = parse_number(words[at], 0, 1, "a share")
        a, b = frames.crop(first, region), frames.crop(second, region)
        if a.size != b.size:
            raise RuleError(f"the frames differ in size: {a.size} and {b.size}")
        share = share_beyond(a, b, CHANGE_FLOOR)
        passed = share >= bound if kind == "differ" else share <= bound
        return passed, f"{share_text(share)} of the pixels changed", [first, second]

    if "," in first:
        names = first.split(",")
        if any(not name for name in names):
            raise RuleError(f"expected frame names joined by commas, found '{first}'")
        readings = []
        for name in names:
            passed, found, _ = apply_rule([name] + words[1:], frames)
            readings.append(f"{name}: {found}")
            if passed:
                return True, found + f" (in {name})", [name]
        return False, "; ".join(readings), names
    kind = words[1]
    if kind == "text":
        region, at = parse_region(words, 2)
        phrases = words[at:]
        if not phrases or any(not p.strip("|") for p in phrases):
            raise RuleError("expected one or more phrases in double quotes")
        reading = frames.ocr(first, region)
        while True:
            found = reading.text()
            missing = [p for p in phrases if not any(normalise(r) in found for r in p.split("|") if normalise(r))]
            if not missing or not reading.more():
                break
        shown = found if found else "(nothing)"
        if missing:
            missing_text = ", ".join(f'"{p}"' for p in missing)
            return False, f"OCR read \"{shown}\"; not found: {missing_text}", [first]
        return True, f"OCR read \"{shown}\"", [first]
    if kind == "unlike":
        region, at = parse_region(words, 2)
        expect_count(words, at + 3, kind)
        colour = parse_colour(words[at])
        tolerance = parse_number(words[at + 1], 0, 255, "a tolerance")
        if tolerance != int(tolerance):
            raise RuleError(f"expected a whole tolerance, found '{words[at + 1]}'")
        bound = parse_number(words[at + 2], 0, 1, "a share")
        image = frames.crop(first, region)
        share = share_beyond(image, Image.new("RGB", image.size, colour), tolerance)
        return share >= bound, f"{share_text(share)} of the pixels unlike {words[at]}", [first]
    if kind in ("colours", "colors"):
        region, at = parse_region(words, 2)
        expect_count(words, at + 1, kind)
        bound = parse_number(words[at], 1, 1 << 24, "a count of colours")
        image = frames.crop(first, region)
        count = len(image.getcolors(image.width * image.height))
        return count >= bound, f"{count} distinct colours", [first]
    if kind == "darker":
        region, at = parse_region(words, 2)
        if at >= len(words) or words[at] != "than":
            raise RuleError("expected: darker <region> than <region> <difference>")
        other, at = parse_region(words, at + 1)
        expect_count(words, at + 1, kind)
        bound = parse_number(words[at], 0, 255, "a difference of mean luma")
        dark_mean = mean_luma(frames.crop(first, region))
        light_mean = mean_luma(frames.crop(first, other))
        return (light_mean - dark_mean >= bound,
                f"mean luma {dark_mean:.1f} against {light_mean:.1f} ({light_mean - dark_mean:+.1f})", [first])
    raise RuleError(f"unknown rule '{kind}' (text, unlike, colours, darker, differ or same)")


def check(rules_path, folder, out=sys.stdout):
    """Applies every rule; returns the exit status."""
    try:
        with open(rules_path, encoding="utf-8") as rules_file:
            lines = rules_file.read().splitlines()
    except OSError as error:
        print(f"check-frames: {rules_path} cannot be read: {error}", file=out)
        return 2
    frames = Frames(folder)
    failures = 0
    faults = 0
    rules = 0
    # (outcome, where, rule text, what was found, frames it reads) for the index.
    results = []
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        rules += 1
        where = f"{rules_path}:{number}"
        try:
            words = shlex.split(text)
            tag = None
            if words and words[0] == "expect-fail":
                if len(words) < 2 or not re.fullmatch(r"[A-Za-z0-9_-]+", words[1]):
                    raise RuleError("expect-fail needs the tag of the issue that fixes it")
                tag, words = words[1], words[2:]
            passed, found, names = apply_rule(words, frames)
        except (RuleError, ValueError) as error:
            print(f"ERROR {where}: {text}\n    {error}", file=out)
            faults += 1
            results.append(("ERROR", number, text, str(error), frame_names(text)))
            continue
        paths = ", ".join(frames.path(name) for name in names)
        if tag is None and passed:
            print(f"ok    {where}: {text}\n    {found}", file=out)
            outcome = "ok"
        elif tag is None:
            print(f"FAIL  {where}: {text}\n    {found}\n    frame: {paths}", file=out)
            failures += 1
            outcome = "FAIL"
        elif not passed:
            print(f"xfail {where}: {text}\n    {found} (expected to fail until {tag})", file=out)
            outcome = "xfail"
        else:
            print(f"FAIL  {where}: {text}\n    {found}\n    this rule passes now: remove its expect-fail {tag} "
                  f"mark\n    frame: {paths}", file=out)
            failures += 1
            outcome = "FAIL"
            found += f"; this rule passes now: remove its expect-fail {tag} mark"
        results.append((outcome, number, text, found, names))
    if rules == 0:
        print(f"ERROR {rules_path}: no rules", file=out)
        faults += 1
    summary = f"{rules} rules, {failures} failed, {faults} could not be applied"
    print(f"check-frames: {summary} ({rules_path})", file=out)
    try:
        write_index(rules_path, folder, summary, results)
    except OSError as error:
        print(f"check-frames: the index page in {folder} cannot be written: {error}", file=out)
        faults += 1
    if faults:
        return 2
    return 1 if failures else 0


def frame_names(text):
    """The frame names a rule that could not be read mentions, for the index."""
    return [word for word in re.split(r"\s+", text) if NAME.match(word)]


INDEX_STYLE = ("body{font-family:sans-serif;margin:1em}img{max-width:100%;border:1px solid #888}"
               "td{padding:2px 6px;vertical-align:top}.ok{color:#070}.xfail{color:#960}"
               ".FAIL,.ERROR{color:#b00;font-weight:bold}")


def write_page(path, title, body):
    # Written aside and moved in: a person looking at the page during a run
    # never reads half of it.
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as page:
        page.write(f"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{html.escape(title)}</title>"
                   f"<style>{INDEX_STYLE}</style></head><body>\n{body}</body></html>\n")
    os.replace(temporary, path)


def write_index(rules_path, folder, summary, results):
    """FRAMES_DIR/index.html: each frame in the order the rules first read it
    (then the others by name), under it the rules reading it."""
    order = []
    for result in results:
        order.extend(name for name in result[4] if name not in order)
    order.extend(sorted(name for name in os.listdir(folder) if NAME.match(name) and name not in order))
    name = os.path.basename(os.path.normpath(folder))
    parts = [f"<h1>{html.escape(name)}</h1>\n<p>{html.escape(rules_path)}: {html.escape(summary)}</p>\n"]
    for frame in order:
        parts.append(f"<h2 id=\"{html.escape(frame)}\">{html.escape(frame)}</h2>\n")
        if os.path.exists(os.path.join(folder, frame)):
            parts.append(f"<p><img src=\"{html.escape(frame)}\" alt=\"{html.escape(frame)}\"></p>\n")
        else:
            parts.append("<p>(no such frame)</p>\n")
        rows = [result for result in results if frame in result[4]]
        if rows:
            parts.append("<table>\n")
            for outcome, number, text, found, _ in rows:
                parts.append(f"<tr><td class=\"{outcome}\">{outcome}</td><td>{number}</td>"
                             f"<td><code>{html.escape(text)}</code><br>{html.escape(found)}</td></tr>\n")
            parts.append("</table>\n")
        else:
            parts.append("<p>No rule reads this frame.</p>\n")
    write_page(os.path.join(folder, "index.html"), name, "".join(parts))


def main(argv):
    if len(argv) != 3:
        print("usage: check-frames.py RULES FRAMES_DIR", file=sys.stderr)
        return 2
    return check(argv[1], argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
