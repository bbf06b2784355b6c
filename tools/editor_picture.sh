#!/usr/bin/env bash
# The editor's plan and panel as docs/editor-plan.png shows them: the shipped level
# opened with --edit under a private X server, the plan shown (Tab), the hall
# selected with a click, and the viewer's own F12 picture of that frame.
#
#   tools/editor_picture.sh [OUT]     (default docs/editor-plan.png; needs xdotool)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/lib.sh"
OUT=${1:-$ROOT/docs/editor-plan.png}

ensure_packages "${RUN_PACKAGES[@]}" xdotool
build_tree "$BUILD_DIR" >/dev/null
work=$(mktemp -d)
start_xvfb
viewer=
trap '[ -n "$viewer" ] && kill "$viewer" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
export GALLIUM_DRIVER=llvmpipe

cp "$ROOT/map.txt" "$work/map.txt"
(cd "$work" && exec "$BUILD_DIR/sectorwalk" --edit map.txt >/dev/null) &
viewer=$!
window=$(xdotool search --sync --pid "$viewer" | head -n 1)
sleep 1
xdotool windowfocus --sync "$window" key Tab
sleep 0.5
# A click in the hall (below the start arrow, in the plan beside the panel)
# selects it for the panel.
xdotool mousemove --window "$window" 785 480 click 1
sleep 0.5
xdotool key F12
for _ in $(seq 50); do
    picture=$(ls "$work"/sectorwalk-*.png 2>/dev/null | head -n 1 || true)
    [ -n "$picture" ] && break
    sleep 0.1
done
[ -n "$picture" ] || { say "the viewer wrote no picture"; exit 1; }
sleep 0.2
mv "$picture" "$OUT"
echo "wrote $OUT"
