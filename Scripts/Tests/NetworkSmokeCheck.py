#!/usr/bin/env python3
"""Compares what the peers of the network smoke run saw, from the lines their
network watch logged ("NetworkWatch: <ms> ...", one clock for all peers).

    NetworkSmokeCheck.py HOST_LOG CLIENT_LOG THIRD_LOG

The client walks and the host's copy of its character follows; the host
walks and the client's copy follows; an item the host made is seen by the
client, which takes it: it reaches the client's inventory and goes on both
peers; the third peer, joining later, sees both characters; once the
client has left, the host holds neither its connection nor its character;
once the host has left, the third peer is back in the landing level. Prints
each failure and ends with status 1 when there is one."""

import math
import re
import sys

WALK = 5.0
FOLLOW_MS = 1000
LANDING = "mainmenu"


class Peer:
    def __init__(self, name, path):
        self.name = name
        self.text = open(path, encoding="utf-8", errors="replace").read()
        self.samples = {}  # id -> [(ms, own, (x, y, z))]
        self.census = []  # (ms, connections, [ids])
        self.items = set()
        self.takes = []  # (ms, id, carried before, carried after)
        self.gone = {}  # id -> ms
        self.levels = []  # (ms, name)
        for match in re.finditer(r"^NetworkWatch: (\d+) (.*)$", self.text, re.M):
            ms, rest = int(match.group(1)), match.group(2).split()
            if rest[0] == "character" and len(rest) == 6:
                at = tuple(float(v) for v in rest[3:6])
                self.samples.setdefault(rest[1], []).append((ms, rest[2] == "own", at))
            elif rest[0] == "connections" and len(rest) == 4:
                ids = [] if rest[3] == "none" else rest[3].split(",")
                self.census.append((ms, int(rest[1]), ids))
            elif rest[0] == "item":
                self.items.add(rest[1])
            elif rest[0] == "take" and len(rest) == 5:
                self.takes.append((ms, rest[1], int(rest[3]), int(rest[4])))
            elif rest[0] == "gone":
                self.gone.setdefault(rest[1], ms)
            elif rest[0] == "level":
                self.levels.append((ms, rest[1]))

    def own_id(self):
        for ident, samples in self.samples.items():
            if any(own for _, own, _ in samples):
                return ident
        return None

    def path(self, ident, own):
        return [(ms, at) for ms, is_own, at in self.samples.get(ident, []) if is_own == own]


def flat(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


def walked_at(path):
    """The time the path first lies WALK metres from its start, or None."""
    for ms, at in path:
        if flat(at, path[0][1]) >= WALK:
            return ms
    return None


def check_take(failures, host, client):
    """The client took one of the host's items into its inventory, and the
    item then went on the host and on the client."""
    takes = [take for take in client.takes if take[1] in host.items]
    if not takes:
        failures.append("the client took none of the host's items")
        return
    ms, ident, before, after = takes[0]
    if after <= before:
        failures.append("taking the host's item %s left the client carrying %d things, as before" % (ident, after))
    else:
        print("the client took the host's item %s: it carried %d things, then %d" % (ident, before, after))
    for peer in (host, client):
        if peer.gone.get(ident, -1) < ms:
            failures.append("the %s still held the item %s the client took" % (peer.name, ident))


def check_follow(failures, walker, watcher, ident, who, from_start=True):
    """The watcher's copy of the walker's character moves WALK metres within
    FOLLOW_MS of the walker's own (when the watcher was there from the
    start), and ends where the walker stands."""
    own = walker.path(ident, True)
    copy = watcher.path(ident, False)
    if not own:
        failures.append("the %s logged no position of its own character %s" % (walker.name, ident))
        return
    if not from_start:
        if not copy:
            failures.append("the %s logged no copy of %s's character %s" % (watcher.name, who, ident))
            return
        check_end(failures, own, copy, watcher, who)
        return
    arrived = walked_at(own)
    if arrived is None:
        far = max(flat(at, own[0][1]) for _, at in own)
        failures.append("%s did not walk %g m (at most %.2f m)" % (who, WALK, far))
        return
    if not copy:
        failures.append("the %s logged no copy of %s's character %s" % (watcher.name, who, ident))
        return
    followed = [ms for ms, at in copy if flat(at, copy[0][1]) >= WALK]
    if not followed or followed[0] > arrived + FOLLOW_MS:
        late = "never" if not followed else "%d ms after" % (followed[0] - arrived)
        failures.append("the %s's copy of %s's character moved %g m %s it did (within %d ms expected)"
                        % (watcher.name, who, WALK, late, FOLLOW_MS))
    else:
        print("measured: the %s's copy of %s's character was %g m out %+d ms from it (samples every 200 ms)"
              % (watcher.name, who, WALK, followed[0] - arrived))
    check_end(failures, own, copy, watcher, who)


def check_end(failures, own, copy, watcher, who):
    """Where the walker ends, standing, its copy ends too."""
    last_ms, last_at = own[-1]
    seen = [at for ms, at in copy if ms <= last_ms]
    if not seen or flat(seen[-1], last_at) > 0.5:
        failures.append("the %s's copy of %s's character ended %s from where it stands"
                        % (watcher.name, who, "%.2f m" % flat(seen[-1], last_at) if seen else "unseen"))
    else:
        print("measured: the %s's copy of %s's character ended %.3f m from it (walked %.1f m)"
              % (watcher.name, who, flat(seen[-1], last_at), flat(last_at, own[0][1])))


def main():
    host, client, third = (Peer(name, path) for name, path in zip(("host", "client", "third"), sys.argv[1:4]))
    failures = []
    client_id, third_id = client.own_id(), third.own_id()
    if host.own_id() != "0":
        failures.append("the host's own character is not player 0's (%s)" % host.own_id())
    if client_id is None or third_id is None:
        failures.append("the client (%s) or the third peer (%s) had no character" % (client_id, third_id))
    else:
        check_follow(failures, client, host, client_id, "the client")
        check_follow(failures, host, client, "0", "the host")
        # The third peer joined while both were about: it sees both move.
        check_follow(failures, client, third, client_id, "the client", from_start=False)
        check_follow(failures, host, third, "0", "the host", from_start=False)
        # The client's leaving, then the third peer's connection alone.
        client_left = max((ms for samples in client.samples.values() for ms, _, _ in samples), default=0)
        after = [c for c in host.census if c[0] > client_left]
        if not after or client_id in after[-1][2] or after[-1][1] != 1:
            failures.append("after the client left the host held %s, not one connection without character %s"
                            % (after[-1][1:] if after else "no census", client_id))
        elif after[-1][2] != sorted(["0", third_id]):
            failures.append("after the client left the host's characters were %s" % after[-1][2])
    if not host.items:
        failures.append("the host made no item over the network")
    elif not host.items & client.items:
        failures.append("the client saw none of the host's items %s" % sorted(host.items))
    check_take(failures, host, client)
    disconnected = third.text.find("Disconnected from server!")
    if disconnected < 0:
        failures.append("the third peer was not told the host left")
    elif not third.levels or third.levels[-1][1] != LANDING:
        failures.append("the third peer ended in %s, not the landing level"
                        % (third.levels[-1][1] if third.levels else "no level"))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
