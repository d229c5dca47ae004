#!/usr/bin/env python3
"""Keeps the two players of the two-player run in step, so that what one
side's input file does at a frame meets the other side's frames where that
file expects them, whatever the machine's load.

    TwoPlayersPacer.py ticks IN OUT NAME EVERY
        writes IN to OUT with a capture "tick-NAME-F.png" every EVERY frames
        before the script's last record (none on a frame that already
        captures).
    TwoPlayersPacer.py pace HOST_PID CLIENT_PID FOLDER LEAD BAND
        until both players have ended: reads (and removes) the ticks they
        capture into FOLDER and stops for a moment whichever side runs ahead,
        so that the host's frame stays LEAD frames ahead of the client's,
        give or take BAND.

Each player runs at its own pace: a loaded machine slows the one that draws
more (the host in its level while the client is still in the menus), and
the gap between their frames drifts by hundreds. A pause lasts only until
the other side's next ticks, far shorter than a connection takes to time
out. Every player is let go on the way out."""

import os
import re
import signal
import sys
import time

TICK = re.compile(r"tick-(host|client)-(\d+)\.png$")


def write_ticks(source, target, name, every):
    taken = set()
    last = 0
    with open(source, encoding="utf-8") as text:
        lines = text.read().splitlines()
    for line in lines:
        parts = line.split()
        if len(parts) >= 2 and parts[0].isdigit():
            frame = int(parts[0])
            last = max(last, frame)
            if parts[1] == "capture":
                taken.add(frame)
    out = []
    ticks = [f for f in range(every, last, every) if f not in taken]
    for line in lines:
        parts = line.split()
        if len(parts) >= 2 and parts[0].isdigit():
            frame = int(parts[0])
            while ticks and ticks[0] < frame:
                out.append("%d capture tick-%s-%d.png" % (ticks[0], name, ticks[0]))
                ticks.pop(0)
        out.append(line)
    with open(target, "w", encoding="utf-8") as text:
        text.write("\n".join(out) + "\n")


def alive(pid):
    """Running or stopped, not ended (a child not yet waited for is a zombie)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def signal_to(pid, sig):
    try:
        os.kill(pid, sig)
    except OSError:
        pass


def pace(host, client, folder, lead, band):
    frames = {"host": -1, "client": -1}
    stopped = {host: False, client: False}

    def hold(pid, stop):
        if stopped[pid] != stop:
            signal_to(pid, signal.SIGSTOP if stop else signal.SIGCONT)
            stopped[pid] = stop

    try:
        while alive(host) or alive(client):
            for name in os.listdir(folder):
                match = TICK.match(name)
                if not match:
                    continue
                frames[match.group(1)] = max(frames[match.group(1)], int(match.group(2)))
                try:
                    os.remove(os.path.join(folder, name))
                except OSError:
                    pass
            both = alive(host) and alive(client) and frames["host"] >= 0 and frames["client"] >= 0
            gap = frames["host"] - frames["client"]
            hold(host, both and gap > lead + band)
            hold(client, both and gap < lead - band)
            time.sleep(0.02)
    finally:
        for pid in (host, client):
            signal_to(pid, signal.SIGCONT)
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] == "ticks":
        write_ticks(argv[2], argv[3], argv[4], int(argv[5]))
        return 0
    if len(argv) == 7 and argv[1] == "pace":
        return pace(int(argv[2]), int(argv[3]), argv[4], int(argv[5]), int(argv[6]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
