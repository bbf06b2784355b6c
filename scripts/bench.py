#!/usr/bin/env python3
"""The figures of scripts/bench that take a program rather than a line of shell.

    bench.py reload VIEWER MAP SAVES   the time from the rename of a new map into
                                       place to the viewer's "reloaded" line, over
                                       SAVES saves; prints one line of figures
    bench.py median X...               the median of the numbers
    bench.py ratio A B                 A / B to three places
    bench.py large                     the medians of large_level_bench's CSV on
                                       standard input, against their goals
    bench.py large-files BUILD DIR RUNS FRAMES
                                       the generated levels DIR/grid-ROOMS.txt through
                                       the programs: sectormap check and check
                                       --player (wall time, max RSS), the viewer's
                                       frame rate inside the level with culling on
                                       and off, on all cores and on two, its max RSS
    bench.py edit-frames VIEWER MAP RUNS FRAMES
                                       the editor (--edit --frames FRAMES) on MAP, on
                                       all cores and on two, with keys sent to its
                                       window by xdotool while it runs: PageUp and
                                       PageDown in turn, then Right and Left (a
                                       texture's offset); prints the time from each
                                       edit's key to the swap of its first frame as
                                       the editor tells it, over RUNS runs of each.
                                       A generated level (made by gridlevel) is
                                       entered in its middle room, looking east
"""
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINE_TIMEOUT = 30.0  # seconds to wait for one reload line
QUIET = 0.25         # seconds between two saves, so each is its own reload
KEY_PAUSE = (0.15, 0.25)  # seconds between two edit keys, drawn at random: many frames apart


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
    if ("LoadMeshChecks", 10000) in times:
        print("large, LoadMeshChecks of 10^4 rooms: %.1f ms; goal < 100 ms"
              % (times[("LoadMeshChecks", 10000)] / 1000))
    for figure in ("EditToFrame", "EditFieldToFrame"):
        if (figure, 10000) in times:
            frame = times.get(("Frame", 10000))
            print("large, %s of 10^4 rooms: %.1f ms%s; goal <= 16 ms"
                  % (figure, times[(figure, 10000)] / 1000,
                     "" if frame is None else " (the frame alone %.1f ms)" % (frame / 1000)))


def run_child(argv, env=None):
    """(wall ms, max RSS KiB, standard output) of one run of argv."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.monotonic() - start) * 1000.0
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss, out.decode(errors="replace"), proc.returncode


def fps_of(out):
    for line in out.splitlines():
        if line.endswith(" frames per second"):
            return float(line.split(": ")[-1].split()[0])
    return None


def grows(figures, rooms):
    """' (xG)' against the size ten times smaller, from 10^4 on, ', over 14' past the goal."""
    if rooms < 10000 or rooms // 10 not in figures:
        return ""
    g = figures[rooms] / figures[rooms // 10]
    return " (x%.1f%s)" % (g, ", over 14" if g > 14 else "")


def grid_middle(path):
    """The eye in the middle room of the middle row of a level gridlevel made, looking
    east along the row, as --start takes it ("X,Y,0"): the doorways line up, so the
    view goes on to the far plane (100 units, 25 rooms). None for another level."""
    with open(path) as f:
        head = f.readline().split()
    # "# ROOMS rooms in a grid of COLUMNS columns, made by gridlevel"
    if head[-1:] != ["gridlevel"]:
        return None
    rooms, columns = int(head[1]), int(head[7])
    rows = (rooms + columns - 1) // columns
    return "%g,%g,0" % (4 * (columns // 2) + 2, 4 * (rows // 2) + 2)


def edit_run(argv, keys, seed):
    """One run of the editor, argv ending in --frames N MAP, with the keys sent in turn
    to its window until it ends: (edits, median ms, max ms, keys sent, edit lines)."""
    out = tempfile.TemporaryFile()
    proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(proc.pid)],
                               capture_output=True, text=True, timeout=LINE_TIMEOUT)
        window = found.stdout.split()[:1]
        if not window:
            sys.exit("no window of the editor: " + " ".join(argv))
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], timeout=LINE_TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pause = random.Random(seed)
        sent = 0
        while proc.poll() is None:
            time.sleep(pause.uniform(*KEY_PAUSE))
            if proc.poll() is not None:
                break
            subprocess.run(["xdotool", "key", keys[sent % len(keys)]], stderr=subprocess.DEVNULL)
            sent += 1
        proc.wait()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    out.seek(0)
    lines = out.read().decode(errors="replace").splitlines()
    if proc.returncode != 0:
        sys.exit("the editor failed (%d): %s" % (proc.returncode, " ".join(argv)))
    made = sum(1 for line in lines if line.startswith("edit: "))
    # "K edits, from the key to the swap of the first frame that shows it: median X ms, max Y ms"
    for line in lines:
        if " from the key to the swap of the first frame that shows it: " in line:
            count = int(line.split()[0])
            numbers = line.split(": ")[-1].replace(",", "").split()
            return count, float(numbers[1]), float(numbers[4]), sent, made
    sys.exit("no edit was made in a run (%d keys sent, %d edit lines): %s" % (sent, made, " ".join(argv)))


def edit_frames(viewer, level, runs, frames):
    work = tempfile.mkdtemp(prefix="sectorwalk-bench.")
    try:
        # Edits are never saved; the copy keeps the level out of the editor's reach all the same.
        path = os.path.join(work, os.path.basename(level))
        shutil.copyfile(level, path)
        start = grid_middle(path)
        name = os.path.basename(level) if start is None else "%s, eye at %s" % (os.path.basename(level), start)
        for kind, keys in (("PageUp/PageDown", ["Page_Up", "Page_Down"]),
                           ("Right/Left (a texture's offset)", ["Right", "Left"])):
            for cores, label in (([], "all %d cores" % os.cpu_count()), (["taskset", "-c", "0,1"], "two cores")):
                argv = cores + [viewer, "--edit"] + ([] if start is None else ["--start", start]) + \
                    ["--frames", str(frames), path]
                medians, worst, edits, sent = [], 0.0, 0, 0
                for i in range(runs):
                    count, median, most, keys_sent, _ = edit_run(argv, keys, i)
                    medians.append(median)
                    worst = max(worst, most)
                    edits += count
                    sent += keys_sent
                print("edit to its first frame, %s, %s, %s: median %.2f ms (%s), max %.2f ms; "
                      "%d edits of %d keys; goal <= 16 ms"
                      % (name, label, kind, statistics.median(medians), " ".join("%.2f" % m for m in medians),
                         worst, edits, sent))
    finally:
        shutil.rmtree(work)


def large_files(build, folder, runs, frames):
    sectormap = os.path.join(build, "sectormap")
    viewer = os.path.join(build, "sectorwalk")
    sizes = (100, 1000, 10000, 100000)
    med = statistics.median
    check, player, check_rss, viewer_rss = {}, {}, {}, {}
    for rooms in sizes:
        path = os.path.join(folder, "grid-%d.txt" % rooms)
        walls, rss = [], []
        for _ in range(runs):
            wall, kib, _, code = run_child([sectormap, "check", path])
            if code != 0:
                sys.exit("sectormap check %s failed (%d)" % (path, code))
            walls.append(wall)
            rss.append(kib)
        check[rooms], check_rss[rooms] = med(walls), max(rss)
        walls = []
        for _ in range(runs):
            wall, _, _, code = run_child([sectormap, "check", "--player", path])
            if code != 0:
                sys.exit("sectormap check --player %s failed (%d)" % (path, code))
            walls.append(wall)
        player[rooms] = med(walls)
    for name, figures in (("sectormap check", check), ("sectormap check --player", player)):
        print("large files, %s (wall time, median of %d): %s; goal: at most x14 a tenfold step from 10^3"
              % (name, runs, ", ".join("%d: %.0f ms%s" % (r, figures[r], grows(figures, r)) for r in sizes)))
    print("large files, max RSS of sectormap check: %s"
          % ", ".join("%d: %.1f MiB%s" % (r, check_rss[r] / 1024, grows(check_rss, r)) for r in sizes))
    for rooms in sizes:
        path = os.path.join(folder, "grid-%d.txt" % rooms)
        start = grid_middle(path)
        rates = {}
        rss = []
        for i in range(runs):
            # Culling on and off one after the other, which goes first alternating.
            for cores in ("all", "two"):
                order = ("on", "off") if i % 2 == 0 else ("off", "on")
                for culling in order:
                    env = dict(os.environ, SECTORWALK_CULLING=culling)
                    argv = [viewer, "--start", start, "--frames", str(frames), path]
                    if cores == "two":
                        argv = ["taskset", "-c", "0,1"] + argv
                    _, kib, out, code = run_child(argv, env)
                    fps = fps_of(out)
                    if code != 0 or fps is None:
                        sys.exit("viewer failed: " + " ".join(argv))
                    rates.setdefault((cores, culling), []).append(fps)
                    rss.append(kib)
        viewer_rss[rooms] = max(rss)
        for cores, label in (("all", "all %d cores" % os.cpu_count()), ("two", "two cores")):
            on, off = rates[(cores, "on")], rates[(cores, "off")]
            goal = "; goal at 10^4 >= 60" if cores == "two" and rooms == 10000 else ""
            print("large files, %d rooms, eye at %s, %s: culling on %.1f fps (%s), off %.1f fps (%s)%s"
                  % (rooms, start, label, med(on), " ".join("%.1f" % x for x in on),
                     med(off), " ".join("%.1f" % x for x in off), goal))
    print("large files, max RSS of the viewer (%d frames): %s" % (frames, ", ".join(
        "%d: %.1f MiB%s" % (r, viewer_rss[r] / 1024, grows(viewer_rss, r)) for r in sizes)))


def main(args):
    if args[:1] == ["large"] and len(args) == 1:
        large(sys.stdin)
    elif args[:1] == ["large-files"] and len(args) == 5:
        large_files(args[1], args[2], int(args[3]), int(args[4]))
    elif args[:1] == ["edit-frames"] and len(args) == 5:
        edit_frames(args[1], args[2], int(args[3]), int(args[4]))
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
