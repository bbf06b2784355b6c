#!/usr/bin/env bash
# scripts/import in a fresh tree (its scripts alone, no levels/ yet) on this build's
# sectormap, building nothing: the default map and one named, each in its folder
# of levels/ with its textures, the way to walk it said; a missing WAD and a
# misused command line refused with nothing written. Skipped (77) without Debian's
# freedoom package.
#
#   import_test.sh BUILD_DIR
set -u
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$1
for wad in freedoom1 freedoom2; do
    [ -f "/usr/share/games/doom/$wad.wad" ] || { echo "skipped: /usr/share/games/doom/$wad.wad is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
cp -r "$ROOT/scripts" "$work/tree/"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Run scripts/import in the fresh tree; its status, standard output and error kept.
run() {
    (cd "$work/tree" && SECTORWALK_SKIP_BUILD=1 SECTORWALK_BUILD_DIR="$BUILD" scripts/import "$@" \
        >"$work/out" 2>"$work/err")
    status=$?
}

# The level LEVEL (relative to the tree) of MAP of WAD, and what the script said.
expect_level() {
    local level=$1 map=$2 wad=$3
    [ "$status" -eq 0 ] || fail "$map: status $status: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$map: wrote on standard output: $(cat "$work/out")"
    [ "$(head -n 1 "$work/tree/$level" 2>/dev/null)" = "# $map of $wad, made by sectormap import" ] ||
        fail "$map: no level at $level"
    ls "$work/tree/$(dirname "$level")/textures/"*.png >/dev/null 2>&1 || fail "$map: no textures beside $level"
    grep -qxF "imported $map of $wad into $level" "$work/err" || fail "$map: did not say where: $(cat "$work/err")"
    grep -qxF "walk it:  scripts/run $level" "$work/err" || fail "$map: did not say how to walk it: $(cat "$work/err")"
    local check
    check=$("$BUILD/sectormap" check "$work/tree/$level")
    case $check in *": error: "*) fail "$map: the check finds errors: $check" ;; esac
}

run
expect_level levels/freedoom2-map01/map01.txt MAP01 freedoom2.wad
run freedoom1 e1m1
expect_level levels/freedoom1-e1m1/e1m1.txt E1M1 freedoom1.wad

before=$(cd "$work/tree" && find . | sort)
run nowhere.wad
[ "$status" -eq 2 ] || fail "a missing WAD: status $status"
grep -qxF "scripts/import: no such WAD file: nowhere.wad" "$work/err" || fail "a missing WAD: $(cat "$work/err")"
run freedoom2 MAP01 extra
[ "$status" -eq 2 ] || fail "three arguments: status $status"
grep -q "^usage: scripts/import \[WAD \[MAP\]\]" "$work/err" || fail "three arguments: $(cat "$work/err")"
[ "$(cd "$work/tree" && find . | sort)" = "$before" ] || fail "a refused run wrote files"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "scripts/import: all checks passed"
