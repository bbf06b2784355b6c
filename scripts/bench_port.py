#!/usr/bin/env python3
"""The port section of scripts/bench: freedoom2's MAP01 and MAP12, ours beside a
source port's (Debian's dsda-doom, drawing with OpenGL).

    bench_port.py BUILD RUNS

For each map:
  - the time of `sectormap import` (wall, median of RUNS);
  - load + mesh (the file's bytes to the level and its first frame's mesh, in
    process, tests/bench/level_figures) and the player's reach, and `sectormap check
    --player` from the file (wall time; goal for MAP12: load + mesh under 100 ms,
    check --player under 1 s);
  - ours and the port one after the other, RUNS times each, on all cores and on two
    (taskset -c 0,1), 1000 x 600, each ended by `timeout -k 3 14` (the port does
    not end on SIGTERM): the frame rate at the map's start (ours from its start
    line, the port's view after -warp) as Mesa's HUD counts it (GALLIUM_HUD=fps
    dumped every PERIOD s into GALLIUM_HUD_DUMP_DIR; the median of the samples
    after the first SETTLE s), the time from the process's start to the HUD's first
    sample (one PERIOD after the first frame, taken off), and the max RSS (goal:
    ours 1.5 times the port's frame rate);
  - ours along a fixed walk: at each point of WALKS, `--start X,Y,YAW --frames N`;
  - for MAP01, the page (tests/web/bench.mjs --map) where build-web/ holds it: its
    frame rate under the browser's cap (goal: 0.9 of it on all cores).

Needs DISPLAY (scripts/bench starts Xvfb), dsda-doom, freedoom and glbsp.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

WAD = "/usr/share/games/doom/freedoom2.wad"
PORT = "/usr/games/dsda-doom"
MAPS = (("MAP01", 1), ("MAP12", 12))
RUN_SECONDS = 14   # each program runs this long, then timeout ends it
SETTLE = 3.0       # seconds of HUD samples left out at the start (loading, the first frames)
PERIOD = 0.1       # seconds between two HUD samples
WALK_FRAMES = 300  # frames at each point of a walk

# The walk through each map: the start, then the middles of large pieces far apart,
# each looking towards the next point (X,Y,YAW in world units and degrees).
WALKS = {
    "MAP01": "-4.00,3.33,-44 34.00,-32.92,81 40.33,9.33,146 4.55,33.30,-77 15.67,-13.78,82 19.74,15.82,-152",
    "MAP12": "2.00,12.17,-144 -81.02,-47.68,6 66.94,-31.95,160 -66.00,15.33,4 67.81,24.66,-142 -6.00,-34.00,80",
}

med = statistics.median


def show(values, form="%.1f"):
    return " ".join(form % v for v in values)


def run(argv, env=None, cwd=None):
    """(wall s, max RSS KiB of it and its waited-for children, stdout, status)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                            env=env, cwd=cwd)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss, out.decode(errors="replace"), os.waitstatus_to_exitcode(status)


def hud_run(argv, cwd):
    """One run under Mesa's HUD, ended by timeout: (fps, seconds to the first frame, max RSS KiB)."""
    with tempfile.TemporaryDirectory() as hud:
        env = dict(os.environ, GALLIUM_DRIVER="llvmpipe", vblank_mode="0", GALLIUM_HUD="fps",
                   GALLIUM_HUD_DUMP_DIR=hud, GALLIUM_HUD_PERIOD=str(PERIOD))
        dump = os.path.join(hud, "fps")
        start = time.monotonic()
        proc = subprocess.Popen(["timeout", "-k", "3", str(RUN_SECONDS)] + argv, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env, cwd=cwd)
        first = None
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                proc.returncode = os.waitstatus_to_exitcode(status)
                break
            if first is None and os.path.exists(dump) and os.path.getsize(dump) > 0:
                first = time.monotonic() - start - PERIOD
            time.sleep(0.002 if first is None else 0.05)
        with open(dump) as f:
            samples = [float(line) for line in f if line.strip()]
    steady = samples[int(SETTLE / PERIOD):]
    if not steady or first is None:
        sys.exit("no frames counted for: " + " ".join(argv))
    return med(steady), first, usage.ru_maxrss


def main(build, runs):
    sectormap = os.path.join(build, "sectormap")
    viewer = os.path.join(build, "sectorwalk")
    figures = os.path.join(build, "tests", "bench", "level_figures")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = tempfile.mkdtemp(prefix="sectorwalk-port-")
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "dsda-doom"], capture_output=True,
                             text=True).stdout.strip()
    print("port: freedoom2.wad against dsda-doom %s, 1000 x 600, Mesa llvmpipe; %d runs a figure, %d s a run; "
          "load average %s" % (version, runs, RUN_SECONDS, " ".join(open("/proc/loadavg").read().split()[:3])))
    for name, number in MAPS:
        level = os.path.join(work, name.lower(), name.lower() + ".txt")
        os.makedirs(os.path.dirname(level), exist_ok=True)
        imports = []
        for _ in range(runs):
            wall, _, _, code = run([sectormap, "import", WAD, name, "-o", level])
            if code != 0:
                sys.exit("sectormap import %s failed (%d)" % (name, code))
            imports.append(wall * 1000)
        print("port, %s: sectormap import: median %.0f ms (%s)" % (name, med(imports), show(imports, "%.0f")))
        goal = name == "MAP12"
        out = subprocess.run([figures, "--runs", str(runs), level], capture_output=True, text=True, check=True).stdout
        print("port, %s: %s%s" % (name, out.strip().split(": ", 1)[1],
                                 "; goal: load+mesh < 100 ms" if goal else ""))
        checks = []
        for _ in range(runs):
            wall, _, _, code = run([sectormap, "check", "--player", level])
            checks.append(wall * 1000)
        print("port, %s: sectormap check --player: median %.0f ms (%s)%s"
              % (name, med(checks), show(checks, "%.0f"), "; goal < 1000 ms" if goal else ""))

        ours_argv = [viewer, "--data", root, level]
        port_argv = [PORT, "-iwad", WAD, "-warp", str(number), "-skill", "3", "-nosound", "-nomusic", "-window",
                     "-width", "1000", "-height", "600", "-vidmode", "gl"]
        for cores, prefix in (("all %d cores" % os.cpu_count(), []), ("two cores", ["taskset", "-c", "0,1"])):
            ours, port = [], []
            for i in range(runs):
                # One after the other, which goes first alternating.
                order = ((ours, ours_argv), (port, port_argv))
                for into, argv in (order if i % 2 == 0 else order[::-1]):
                    into.append(hud_run(prefix + argv, work))
            for label, got in (("ours", ours), ("dsda-doom", port)):
                print("port, %s, %s, %s: at the start %.1f fps (%s); to the first frame %.0f ms (%s); max RSS %.0f MiB"
                      % (name, cores, label, med(g[0] for g in got), show(g[0] for g in got),
                         med(g[1] * 1000 for g in got), show((g[1] * 1000 for g in got), "%.0f"),
                         max(g[2] for g in got) / 1024))
            ratio = med(o[0] for o in ours) / med(p[0] for p in port)
            print("port, %s, %s: ours / dsda-doom at the start %.2f; goal >= 1.5" % (name, cores, ratio))
            walk = []
            for point in WALKS[name].split():
                rates = []
                for _ in range(runs):
                    _, _, out, code = run(prefix + [viewer, "--data", root, "--start", point, "--frames",
                                                    str(WALK_FRAMES), level],
                                          env=dict(os.environ, GALLIUM_DRIVER="llvmpipe", vblank_mode="0"))
                    rate = [float(l.split(": ")[-1].split()[0]) for l in out.splitlines()
                            if l.endswith(" frames per second")]
                    if code != 0 or not rate:
                        sys.exit("viewer failed at " + point)
                    rates.append(rate[0])
                walk.append((point, med(rates)))
            print("port, %s, %s, ours along the walk: %s; least %.1f fps"
                  % (name, cores, ", ".join("%s %.1f" % w for w in walk), min(w[1] for w in walk)))
        if name == "MAP01":
            # The page on the same level, its textures fetched from beside it (goal:
            # 0.9 of the browser's cap on all cores), where the page is built.
            site = os.path.join(root, "build-web", "index.html")
            if os.path.exists(site):
                out = subprocess.run(["node", os.path.join(root, "tests", "web", "bench.mjs"), "--runs", str(runs),
                                      "--map", level, "--label", "(%s)" % name], capture_output=True, text=True)
                for line in out.stdout.splitlines():
                    print("port, " + line)
            else:
                print("port, %s: the page is not built (scripts/web --build-only): not measured" % name)
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]))
