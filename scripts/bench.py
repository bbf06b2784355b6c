#!/usr/bin/env python3
"""The figures of scripts/bench that take a program rather than a line of shell.

    bench.py reload VIEWER MAP SAVES   the time from the rename of a new map into
                                       place to the viewer's "reloaded" line, over
                                       SAVES saves; prints one line of figures
    bench.py median X...               the median of the numbers
    bench.py ratio A B                 A / B to three places
    bench.py large                     the medians of large_level_bench's CSV on
                                       standard input, against their goals
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINE_TIMEOUT = 30.0  # seconds to wait for one reload line
QUIET = 0.25         # seconds between two saves, so each is its own reload


class Viewer:
    """A viewer following a map with --watch, its standard output read by lines."""

    def __init__(self, viewer, path):
        self.proc = subprocess.Popen([viewer, "--watch", path], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.pending = b""

    def read_line(self, timeout=LINE_TIMEOUT):
        """(the time it came, the line), or (None, None) when none came in time."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None, None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                sys.exit("the viewer ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return time.monotonic(), line.decode()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def save(path, level, n):
    """Write a new map whole and close it, then rename it into place, as editors save;
    returns the time of the rename."""
    new = path + ".new"
    with open(new, "w") as f:
        f.write(level + "# save %d\n" % n)
    time.sleep(QUIET)
    start = time.monotonic()
    os.rename(new, path)
    return start


def reload(viewer_path, shipped, saves):
    work = tempfile.mkdtemp(prefix="sectorwalk-bench.")
    try:
        path = os.path.join(work, "map.txt")
        shutil.copyfile(shipped, path)
        with open(shipped) as f:
            level = f.read()
        viewer = Viewer(viewer_path, path)
        # Saves until one is reloaded: then the viewer follows the file and draws.
        started = time.monotonic()
        while viewer.read_line(timeout=1.0)[1] is None:
            if time.monotonic() - started > LINE_TIMEOUT:
                sys.exit("the viewer did not reload its map within %.0f s" % LINE_TIMEOUT)
            save(path, level, 0)
        times = []
        for n in range(1, saves + 1):
            start = save(path, level, n)
            end, line = viewer.read_line()
            if line is None:
                sys.exit("no reload line from the viewer within %.0f s" % LINE_TIMEOUT)
            if not line.startswith("reloaded "):
                sys.exit("unexpected line from the viewer: " + line)
            times.append((end - start) * 1000.0)
        viewer.stop()
        print("reload: rename of a new map.txt to the first frame drawn from it: median %.1f ms "
              "(min %.1f, max %.1f, %d saves); goal <= 100 ms"
              % (statistics.median(times), min(times), max(times), len(times)))
    finally:
        shutil.rmtree(work)


def large(rows):
    """The medians of large_level_bench (CSV on standard input), each size against the
    one ten times smaller and 6,034 rooms against 1 s."""
    import csv
    times = {}  # (figure, rooms) -> median microseconds
    for r in csv.reader(rows):
        if r and r[0].endswith("_median"):
            figure, rooms = r[0][len("BM_"):-len("_median")].split("/")
            times[(figure, int(rooms))] = float(r[2])
    for figure in sorted({f for f, _ in times}, key=lambda f: min(k for k in times if k[0] == f)):
        line = []
        for rooms in (100, 1000, 10000, 100000):
            if (figure, rooms) in times:
                t = times[(figure, rooms)]
                grow = ""
                if rooms >= 10000 and (figure, rooms // 10) in times:
                    grow = " (x%.1f%s)" % (t / times[(figure, rooms // 10)],
                                           "" if t <= 14 * times[(figure, rooms // 10)] else ", over 14")
                line.append("%d: %.3g us%s" % (rooms, t, grow))
        print("large, %s: %s; goal: at most x14 a tenfold step from 10^3" % (figure, ", ".join(line)))
    for figure in ("SectorPairs", "CheckPlayer"):
        if (figure, 6034) in times:
            print("large, %s of 6,034 rooms: %.1f ms; goal < 1000 ms" % (figure, times[(figure, 6034)] / 1000))


def main(args):
    if args[:1] == ["large"] and len(args) == 1:
        large(sys.stdin)
    elif args[:1] == ["reload"] and len(args) == 4:
        reload(args[1], args[2], int(args[3]))
    elif args[:1] == ["median"] and len(args) > 1:
        print(statistics.median(float(a) for a in args[1:]))
    elif args[:1] == ["ratio"] and len(args) == 3:
        print("%.3f" % (float(args[1]) / float(args[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
