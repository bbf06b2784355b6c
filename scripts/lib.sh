# Shared by scripts/run, test, web and bench: the Debian and npm packages they
# install, the desktop and web builds, a private X server. Source it; it sets the
# paths below and defines functions, and runs nothing.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${SECTORWALK_BUILD_DIR:-$ROOT/build}

# Debian packages the viewer needs to build and run.
RUN_PACKAGES=(cmake make g++ pkg-config python3-glad libglfw3-dev libglm-dev libstb-dev
              libgl-dev libgl1-mesa-dri libcli11-dev libimgui-dev libtinygltf-dev xvfb xauth)
# What the tests need on top (glbsp, the node builder sectormap import runs, and the
# freedoom WADs it is tested on among them).
TEST_PACKAGES=(googletest libgtest-dev libx11-dev libxtst-dev librsvg2-bin python3 clang-14 libclang-rt-14-dev
               freedoom glbsp)

# What the web page needs to build, and what its browser tests need on top (their
# npm package, playwright-core, is installed by ensure_npm_packages tests/web).
WEB_PACKAGES=(emscripten nodejs cmake make)
WEB_TEST_PACKAGES=(chromium imagemagick)
WEB_BUILD_DIR=${SECTORWALK_WEB_BUILD_DIR:-$ROOT/build-emscripten}
WEB_SITE_DIR=${SECTORWALK_WEB_SITE_DIR:-$ROOT/build-web}

say() { printf '%s\n' "$*" >&2; }

# Install those of the given packages that are missing (as root, or through sudo).
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { say "need root or sudo to install: ${missing[*]}"; return 1; }
        sudo=(sudo)
    fi
    say "installing: ${missing[*]}"
    apt_get "${sudo[@]}" apt-get update -qq || return 1
    apt_get "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# How long to wait for the package manager's lock, in seconds, and how often to try.
APT_LOCK_WAIT=${SECTORWALK_APT_LOCK_WAIT:-300}
APT_LOCK_POLL=5

# Run an apt-get command line. While it fails because another process holds the
# package manager's lock (another install, unattended upgrades), say so once and try
# again, for up to APT_LOCK_WAIT seconds. apt-get's own lock timeout covers only
# dpkg's lock, not the package lists' that update takes, and it waits in silence.
apt_get() {
    local log waited=0 status
    log=$(mktemp) || return 1
    while :; do
        status=0
        "$@" 2>"$log" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' "$log"; then
            break
        fi
        if [ "$waited" -ge "$APT_LOCK_WAIT" ]; then
            say "gave up waiting for the package manager's lock after $waited s"
            break
        fi
        if [ "$waited" -eq 0 ]; then
            say "waiting up to $APT_LOCK_WAIT s for the package manager's lock, held by another install or upgrade:"
            grep -m 1 -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' "$log" >&2
        fi
        sleep "$APT_LOCK_POLL"
        waited=$((waited + APT_LOCK_POLL))
    done
    cat "$log" >&2
    rm -f "$log"
    return "$status"
}

# node and npm, for the tests' npm packages: Debian's, unless the machine has its own.
ensure_node() {
    local missing=()
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
    [ ${#missing[@]} -eq 0 ] || ensure_packages "${missing[@]}"
}

# The npm packages that package.json and package-lock.json in the directory $1 pin,
# installed into the directory $2 (default: $1 itself). Once they are there, later
# runs fetch nothing while the lock file is unchanged.
ensure_npm_packages() {
    local from=$1 dir=${2:-$1}
    local lock=$from/package-lock.json stamp=$dir/node_modules/.installed-package-lock.json
    cmp -s "$lock" "$stamp" && return 0
    ensure_node || return 1
    say "installing the npm packages of ${from#"$ROOT"/} into $dir"
    if [ "$dir" != "$from" ]; then
        mkdir -p "$dir" && cp "$from/package.json" "$lock" "$dir/" || return 1
    fi
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || return 1
    cp "$lock" "$stamp"
}

# Configure and build into $1 (default $BUILD_DIR), passing the remaining arguments to cmake.
build_tree() {
    local dir=${1:-$BUILD_DIR}
    shift || true
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$(nproc)"
}

XVFB_PID=
# Start a private X server and export DISPLAY for it; stopped by stop_xvfb.
start_xvfb() {
    local fifo
    fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    if ! read -r -t 20 number <"$fifo"; then
        rm -f "$fifo"
        say "Xvfb did not start"
        return 1
    fi
    rm -f "$fifo"
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
}

stop_xvfb() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
}

have_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

# Build the web page into $WEB_SITE_DIR (its objects in $WEB_BUILD_DIR) with
# Debian's emscripten, passing the arguments to cmake. Its JavaScript optimiser finds its modules through
# NODE_PATH when the machine's node is not Debian's own; its prebuilt cache is
# used as it is.
build_web() {
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    # emcmake names the command it runs on standard error; only cmake's own errors are news.
    emcmake cmake -S "$ROOT/src/web" -B "$WEB_BUILD_DIR" -DSECTORWALK_SITE_DIR="$WEB_SITE_DIR" "$@" \
        >/dev/null 2> >(grep -v '^configure: ' >&2) || return 1
    cmake --build "$WEB_BUILD_DIR" -j "$(nproc)"
}
