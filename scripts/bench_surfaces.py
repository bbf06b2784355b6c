#!/usr/bin/env python3
"""The surfaces' figures of scripts/bench: what textures and light cost.

    bench_surfaces.py VIEWER LEVEL RUNS FRAMES

LEVEL is a map whose lines name surfaces (the showcase). Prints, each the median of
RUNS runs:
  - its frame rate against the same level with every field taken away (drawn by the
    designed program and the brick alone), the two viewers side by side at once, on
    all cores and on two (taskset -c 0,1); goal: at least 0.95 times;
  - on all cores, the same level without its fields beside a copy of itself, as a
    control: what the machine's load alone makes of a ratio whose true value is 1;
  - the time from the start of the process to its end after its first frame, for
    both (the level's textures are decoded and uploaded before that frame);
  - the texture memory of the level's surfaces, as the viewer counts it after its
    --frames summary: one texture each that the level names, at the image's own
    size, RGBA with mipmaps (the brick of the faces that name nothing is the
    designed map texture, there for every map).
Needs DISPLAY (scripts/bench starts Xvfb) and, for two cores, taskset.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIELD_KEYS = ("floor", "ceiling", "light", "texture", "upper", "lower", "offset")


def strip_fields(text):
    """The map with every field after a data line's five numbers, and the textures
    line, taken away: what the loader reads of it, and nothing more."""
    out = []
    section = None
    for line in text.splitlines(keepends=True):
        body = line.strip()
        if body.startswith("["):
            section = "sector" if "[SECTOR]" in body else "wall" if "[WALL]" in body else section
        elif section is None and body.split()[:1] == ["textures"]:
            continue
        elif section and body and not body.startswith("#"):
            line = " ".join(body.split()[:5]) + "\n"
        out.append(line)
    return "".join(out)


def texture_names(text):
    names = []
    for key, name in re.findall(r"(?<!\S)(%s)=([A-Za-z0-9_-]+)" % "|".join(FIELD_KEYS[:2] + FIELD_KEYS[3:6]), text):
        if name not in names:
            names.append(name)
    return names


def frame_rate(command, frames, level):
    out = subprocess.run(command + ["--frames", str(frames), level], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True, text=True).stdout
    return float(re.search(r" s: ([0-9.]+) frames per second$", out, re.M).group(1))


def side_by_side(command, frames, level, bare, runs):
    """Frame rates of both levels, the two viewers running at once; which starts
    first alternates."""
    with_fields, without, ratios = [], [], []
    for i in range(runs):
        order = [level, bare] if i % 2 == 0 else [bare, level]
        procs = [subprocess.Popen(command + ["--frames", str(frames), m], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True) for m in order]
        rates = {}
        for m, p in zip(order, procs):
            out, _ = p.communicate()
            rates[m] = float(re.search(r" s: ([0-9.]+) frames per second$", out, re.M).group(1))
        with_fields.append(rates[level])
        without.append(rates[bare])
        ratios.append(rates[level] / rates[bare])
    return with_fields, without, ratios


def first_frame_seconds(command, level):
    start = time.monotonic()
    subprocess.run(command + ["--frames", "1", level], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def show(values):
    return " ".join("%.1f" % v for v in values)


def main(viewer, level, runs, frames):
    runs, frames = int(runs), int(frames)
    with open(level) as f:
        text = f.read()
    work = tempfile.mkdtemp(prefix="sectorwalk-bench.")
    try:
        bare = os.path.join(work, "bare.txt")
        with open(bare, "w") as f:
            f.write(strip_fields(text))
        name = os.path.basename(level)
        for label, command in (("all %d cores" % os.cpu_count(), [viewer]),
                               ("two cores (taskset -c 0,1)", ["taskset", "-c", "0,1", viewer])):
            fields, plain, ratios = side_by_side(command, frames, level, bare, runs)
            print("surfaces, %s: %s %.1f fps (%s), without its fields %.1f fps (%s); "
                  "ratio median %.3f (%s); goal >= 0.95"
                  % (label, name, statistics.median(fields), show(fields), statistics.median(plain), show(plain),
                     statistics.median(ratios), " ".join("%.3f" % r for r in ratios)))
        twin = os.path.join(work, "bare-twin.txt")
        shutil.copyfile(bare, twin)
        first, second, ratios = side_by_side([viewer], frames, twin, bare, runs)
        print("control, all %d cores: without its fields beside a copy of itself %.1f fps (%s) and %.1f fps (%s); "
              "ratio median %.3f (%s)"
              % (os.cpu_count(), statistics.median(first), show(first), statistics.median(second), show(second),
                 statistics.median(ratios), " ".join("%.3f" % r for r in ratios)))
        starts = [first_frame_seconds([viewer], level) * 1000 for _ in range(runs)]
        bare_starts = [first_frame_seconds([viewer], bare) * 1000 for _ in range(runs)]
        print("start-up to the first frame (process start to its end after one frame): %s median %.0f ms "
              "(%s), without its fields %.0f ms (%s)"
              % (name, statistics.median(starts), show(starts), statistics.median(bare_starts), show(bare_starts)))

        # The viewer's own account, after its --frames summary.
        out = subprocess.run([viewer, "--frames", "1", level], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, check=True, text=True).stdout
        count, size = re.search(r"^surface textures: (\d+), (\d+) bytes with mipmaps$", out, re.M).groups()
        files = sum(os.path.getsize(os.path.join(ROOT, "sources", "textures", t + ".png")) for t in texture_names(text)
                    if os.path.isfile(os.path.join(ROOT, "sources", "textures", t + ".png")))
        print("texture memory of %s: %s textures, each at its own size, RGBA with mipmaps: %.2f MiB "
              "(their PNG files %.0f KB)" % (name, count, int(size) / (1 << 20), files / 1024))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
