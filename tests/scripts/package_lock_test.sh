#!/usr/bin/env bash
# ensure_packages (scripts/lib.sh) while another process holds the package
# manager's lock: it says on standard error that it waits, tries again, and gives
# up after SECTORWALK_APT_LOCK_WAIT seconds. apt-get, dpkg-query, id and sleep are
# stand-ins on PATH, so nothing is installed and no time passes.
set -u
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Nothing is installed; we are root.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
printf '#!/bin/sh\necho "sleep $1" >>"%s/calls"\n' "$work" >"$work/bin/sleep"
# apt-get: the verb is logged; the first $LOCKED_UPDATES updates and the first
# $LOCKED_INSTALLS installs fail as apt-get does when the lock is taken (with
# FRONTEND_ONLY=1, saying only that it cannot take dpkg's frontend lock).
cat >"$work/bin/apt-get" <<STUB
#!/bin/bash
verb=\$1
for a in "\$@"; do case \$a in update|install) verb=\$a ;; esac; done
echo "apt-get \$verb" >>"$work/calls"
n=\$(grep -c "^apt-get \$verb\$" "$work/calls")
if [ \$verb = update ] && [ "\$n" -le "\$LOCKED_UPDATES" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
if [ \$verb = install ] && [ "\$n" -le "\$LOCKED_INSTALLS" ]; then
    [ "\$FRONTEND_ONLY" = 1 ] ||
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4343 (unattended-upgr)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
if [ \$verb = install ] && [ "\${BROKEN:-0}" = 1 ]; then
    echo "E: Unable to locate package no-such-package" >&2
    exit 100
fi
exit 0
STUB
chmod +x "$work/bin/"*

failures=0
# case: locked updates, locked installs, wait limit, broken; expected status, the
# calls made in order, and lines standard error must hold (| between them); then,
# optionally, 1 for a lock that apt-get names only by the frontend line. An empty
# limit leaves SECTORWALK_APT_LOCK_WAIT unset. When it succeeds, apt-get's errors
# on standard error are those lines only: a try that failed is not shown after.
check() {
    local name=$1 updates=$2 installs=$3 limit=$4 broken=$5 want_status=$6 want_calls=$7 want_err=$8
    local frontend_only=${9:-0}
    rm -f "$work/calls"
    local status=0 limit_env=()
    [ -z "$limit" ] || limit_env=("SECTORWALK_APT_LOCK_WAIT=$limit")
    env -u SECTORWALK_APT_LOCK_WAIT "${limit_env[@]}" \
        PATH=$work/bin:$PATH LOCKED_UPDATES=$updates LOCKED_INSTALLS=$installs BROKEN=$broken \
        FRONTEND_ONLY=$frontend_only \
        bash -c 'source "$1/scripts/lib.sh"; ensure_packages some-package' _ "$ROOT" \
        >"$work/out" 2>"$work/err" || status=$?
    local calls
    calls=$(paste -sd ',' "$work/calls")
    local bad=
    [ "$status" = "$want_status" ] || bad+=" status $status, not $want_status;"
    [ "$calls" = "$want_calls" ] || bad+=" calls [$calls], not [$want_calls];"
    [ "$(grep -c '^waiting' "$work/err")" -le 1 ] || bad+=" said more than once that it waits;"
    local line
    while IFS= read -r line; do
        [ -z "$line" ] || grep -qxF -- "$line" "$work/err" || bad+=" no line '$line' on standard error;"
    done < <(tr '|' '\n' <<<"$want_err")
    if [ "$want_status" = 0 ]; then
        while IFS= read -r line; do
            grep -qxF -- "$line" < <(tr '|' '\n' <<<"$want_err") || bad+=" '$line' on standard error after success;"
        done < <(grep '^E:' "$work/err")
    fi
    if [ -n "$bad" ]; then
        echo "FAIL $name:$bad"
        sed 's/^/    stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

waiting="waiting up to 12 s for the package manager's lock, held by another install or upgrade:"
lists_held="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
dpkg_held="E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4343 (unattended-upgr)"
frontend_held="E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"
check "free lock" 0 0 12 0 0 \
    "apt-get update,apt-get install" "installing: some-package"
check "update waits for the lists' lock" 2 0 12 0 0 \
    "apt-get update,sleep 5,apt-get update,sleep 5,apt-get update,apt-get install" "$waiting|$lists_held"
check "install waits for dpkg's lock" 0 1 12 0 0 \
    "apt-get update,apt-get install,sleep 5,apt-get install" "$waiting|$dpkg_held"
check "install waits when only the frontend lock is named" 0 1 12 0 0 \
    "apt-get update,apt-get install,sleep 5,apt-get install" "$waiting|$frontend_held" 1
check "gives up after the limit" 0 9 12 0 100 \
    "apt-get update,apt-get install,sleep 5,apt-get install,sleep 5,apt-get install,sleep 5,apt-get install" \
    "$waiting|gave up waiting for the package manager's lock after 15 s|$dpkg_held"
# The default limit: 300 s, tried again every 5 s.
default_calls="apt-get update,apt-get install"
for _ in $(seq 60); do default_calls+=",sleep 5,apt-get install"; done
check "gives up after 300 s without a limit set" 0 99 "" 0 100 "$default_calls" \
    "${waiting/12 s/300 s}|gave up waiting for the package manager's lock after 300 s|$dpkg_held"
check "an update that gives up installs nothing" 9 0 10 0 1 \
    "apt-get update,sleep 5,apt-get update,sleep 5,apt-get update" \
    "${waiting/12 s/10 s}|gave up waiting for the package manager's lock after 10 s|$lists_held"
# A limit the waits reach exactly: the last try is at the limit, not past it.
check "gives up at a limit the waits reach" 0 9 10 0 100 \
    "apt-get update,apt-get install,sleep 5,apt-get install,sleep 5,apt-get install" \
    "${waiting/12 s/10 s}|gave up waiting for the package manager's lock after 10 s|$dpkg_held"
check "other failures are not waited on" 0 0 12 1 100 \
    "apt-get update,apt-get install" "E: Unable to locate package no-such-package"
if grep -q waiting "$work/err"; then
    echo "FAIL other failures are not waited on: it said it was waiting"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
