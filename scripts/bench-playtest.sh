# The playtest section of scripts/bench, which sources this file with its
# variables (BUILD_DIR, VIEWER, RUNS) and helpers (frame_rate, median) set:
#
#   collision  the body's cost per frame on the shipped level (collision_bench:
#              median of RUNS repetitions, in microseconds; goal under 5 us)
#   frames     the frame rate with --playtest against without, the two viewers
#              running side by side at once (goal: at least 0.98 times)
bench_playtest() {
    local bench=$BUILD_DIR/tests/bench/collision_bench
    [[ -x $bench ]] || { say "no $bench: build with the tests and libbenchmark-dev"; return 1; }
    "$bench" "$ROOT/map.txt" --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null |
        python3 -c '
import csv, sys
rows = [r for r in csv.reader(sys.stdin) if r and r[0].endswith("_median")]
for r in rows:
    name = r[0][len("BM_"):-len("_median")]
    print("collision per frame, %s: median %.2f us (cpu %.2f us); goal < 5 us" % (name, float(r[2]), float(r[3])))
'
    local with=() without=() ratios=() i dir first
    dir=$(mktemp -d)
    for ((i = 0; i < RUNS; i++)); do
        if ((i % 2 == 0)); then
            frame_rate "$VIEWER" --playtest >"$dir/with" &
            first=$!
            frame_rate "$VIEWER" >"$dir/without" &
        else
            frame_rate "$VIEWER" >"$dir/without" &
            first=$!
            frame_rate "$VIEWER" --playtest >"$dir/with" &
        fi
        wait "$first" "$!"
        with+=("$(<"$dir/with")")
        without+=("$(<"$dir/without")")
        ratios+=("$(python3 "$ROOT/scripts/bench.py" ratio "${with[i]}" "${without[i]}")")
    done
    rm -r "$dir"
    printf 'frame rate with --playtest: median %.1f fps (%s)\n' "$(median "${with[@]}")" "${with[*]}"
    printf 'frame rate without, alongside: median %.1f fps (%s)\n' "$(median "${without[@]}")" "${without[*]}"
    printf 'playtest / without: median %.3f (%s); goal >= 0.98\n' "$(median "${ratios[@]}")" "${ratios[*]}"
}
bench_playtest
