#!/usr/bin/env bash
# The README's commands on a machine that has nothing yet: a clean Debian 12 root made by
# debootstrap (scripts/clean-root.sh), into which a clean checkout of HEAD is copied.
#   1. scripts/install-deps.sh app installs the build dependencies from the mirror: the
#      first thing ./scripts/run-app.sh does, run ahead because the next step has no network.
#   2. ./scripts/run-app.sh runs in a network namespace of its own (loopback only) with Qt's
#      offscreen platform. It must build and start the program, and the program must listen
#      on port 8765 within ZANTREL_FIRST_RUN_LIMIT seconds (default 2400). It is then ended
#      by its process id.
#   3. The browser tests (tests/web) run in the same root with Debian's Node.js, Chromium
#      and WebKit: install-deps.sh web, npm ci, the headless photo server from the same build
#      tree, npm test (again in a network namespace of its own, with a private link).
#
# ZANTREL_FIRST_RUN_PACKAGE=1 adds the README's package command (dpkg-dev, then
# scripts/package.sh) at the end: a second optimised build, so CI leaves it out.
#
# Needs root and the right to mount; without them it says so, checks nothing and ends with
# status 77. Logs go to ZANTREL_FIRST_RUN_LOGS (default build/first-run).
# ZANTREL_CLEAN_ROOT_TAR names a root made earlier in the same run (see clean-root.sh);
# without it the root is made here.
set -euo pipefail

PORT_HEX=223D           # 8765, as /proc/net/tcp writes it
TESTS_LIMIT_S=900
BUILD_JOBS=2
MEMORY_ROOT_MIN_GIB=8    # free memory that lets the root live in memory
MEMORY_ROOT_MAX_GIB=5

cd "$(dirname "$0")/.."
source scripts/clean-root.sh
repo=$(pwd)
limit=${ZANTREL_FIRST_RUN_LIMIT:-2400}
export ZANTREL_FIRST_RUN_LOGS=${ZANTREL_FIRST_RUN_LOGS:-build/first-run}
logs=$(realpath -m "$ZANTREL_FIRST_RUN_LOGS")
# Seconds since the start, across the run in the namespace below.
export ZANTREL_FIRST_RUN_STARTED=${ZANTREL_FIRST_RUN_STARTED:-$(date +%s)}
step() { echo "== $* ($(($(date +%s) - ZANTREL_FIRST_RUN_STARTED)) s)"; }
fail() {
    echo "check-first-run: $*" >&2
    exit 1
}
# show LOG: the end of a log, for a failure.
show() { echo "-- the end of $1:" >&2; tail -n 40 "$1" >&2; }

# What a newcomer's session in the root has: the administrator's home, no display. The
# build runs two jobs, as CI has two cores.
root_env=(env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    CMAKE_BUILD_PARALLEL_LEVEL=$BUILD_JOBS XDG_RUNTIME_DIR=/root/.runtime
    QT_QPA_PLATFORM=offscreen)
# in_root COMMAND...: runs a command in the root.
in_root() { chroot "$root" "${root_env[@]}" "$@"; }

# Prefix that runs a command in a new network namespace with loopback up; the command
# takes the place of the shell, keeping its process id.
own_network=(unshare --net bash -c 'ip link set lo up && exec "$@"' own_network)
# listening PID: true when the network namespace of PID has a socket listening on 8765.
listening() {
    awk -v p=":$PORT_HEX" '$2 ~ p"$" && $4 == "0A" {found = 1} END {exit !found}' \
        "/proc/$1/net/tcp" "/proc/$1/net/tcp6" 2>/dev/null
}

# socket_of PID: true when PID itself holds a socket listening on 8765.
socket_of() {
    local inodes inode
    inodes=$(awk -v p=":$PORT_HEX" '$2 ~ p"$" && $4 == "0A" {print $10}' \
        "/proc/$1/net/tcp" "/proc/$1/net/tcp6" 2>/dev/null)
    for inode in $inodes; do
        ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
    done
    return 1
}

# ----- inside a mount namespace of our own: whatever is mounted goes with it ---------------
inside() {
    root=$1
    local tarball=$2 available_kib
    clean_root_inside "$root"
    # In memory when there is room: installing and removing some 2 GB of small files is
    # much of the check's time on a disk that other jobs share.
    available_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
    if [ "$available_kib" -ge $((MEMORY_ROOT_MIN_GIB * 1024 * 1024)) ]; then
        mount -t tmpfs -o size=${MEMORY_ROOT_MAX_GIB}g,mode=755 first-run "$root"
        echo "the root is in memory (at most $MEMORY_ROOT_MAX_GIB GiB)"
    fi
    clean_root_unpack "$tarball" "$root"
    local npm_ca
    npm_ca=$(clean_root_ca "$root")
    step "a clean checkout of $(git rev-parse --short HEAD)"
    mkdir -p "$root/root/zantrel"
    git -C "$repo" archive --format=tar HEAD | tar -C "$root/root/zantrel" -xf -
    clean_root_mount "$root"
    mkdir -p -m 700 "$root/root/.runtime"

    step "scripts/install-deps.sh app"
    in_root bash -c 'cd /root/zantrel && scripts/install-deps.sh app' >"$logs/deps-app.log" 2>&1 ||
        { show "$logs/deps-app.log"; fail "install-deps.sh app failed"; }

    step "./scripts/run-app.sh in a network of its own (at most $limit s)"
    # Every step execs the next, so the process id ends up as the program's own.
    "${own_network[@]}" chroot "$root" "${root_env[@]}" /root/zantrel/scripts/run-app.sh \
        >"$logs/run-app.log" 2>&1 &
    app_pid=$!
    local deadline=$((SECONDS + limit))
    until listening $app_pid; do
        if ! kill -0 $app_pid 2>/dev/null; then
            show "$logs/run-app.log"
            fail "run-app.sh ended before anything listened on 8765"
        fi
        if [ $SECONDS -ge $deadline ]; then
            show "$logs/run-app.log"
            fail "nothing listened on 8765 after $limit s"
        fi
        sleep 1
    done
    [ "$(readlink "/proc/$app_pid/exe")" = "$root/root/zantrel/build/release/zantrel" ] ||
        fail "process $app_pid listening on 8765 is $(readlink "/proc/$app_pid/exe"), not zantrel"
    socket_of $app_pid || fail "the socket on 8765 is not the program's own"
    step "zantrel (process $app_pid) listens on 8765; ending it"
    kill $app_pid
    local ended=""
    for _ in $(seq 100); do
        kill -0 $app_pid 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    [ -n "$ended" ] || fail "zantrel did not end within 10 s of SIGTERM"
    wait $app_pid 2>/dev/null || true

    step "browser tests: scripts/install-deps.sh web, npm ci"
    in_root $npm_ca bash -c 'cd /root/zantrel && scripts/install-deps.sh web &&
        cd tests/web && npm ci --no-audit --no-fund --loglevel=error' >"$logs/deps-web.log" 2>&1 ||
        { show "$logs/deps-web.log"; fail "the browser tests' dependencies did not install"; }
    echo "Node.js $(in_root node --version) from $(in_root dpkg-query -W -f='${Package} ${Version}' nodejs)," \
        "$(in_root chromium --version 2>/dev/null)"
    step "browser tests: the headless photo server"
    in_root cmake --build /root/zantrel/build/release --target zantrel-photo-server \
        >"$logs/photo-server.log" 2>&1 ||
        { show "$logs/photo-server.log"; fail "zantrel-photo-server did not build"; }
    step "browser tests: npm test (at most $TESTS_LIMIT_S s)"
    "${clean_root_own_lan[@]}" timeout $TESTS_LIMIT_S chroot "$root" "${root_env[@]}" \
        ZANTREL_PHOTO_SERVER=/root/zantrel/build/release/zantrel-photo-server \
        bash -c 'cd /root/zantrel/tests/web && npm test --no-update-notifier' \
        >"$logs/web-tests.log" 2>&1 || { show "$logs/web-tests.log"; fail "the browser tests failed"; }
    grep -E '^# (tests|pass|fail|skipped|duration_ms)' "$logs/web-tests.log" || true

    [ "${ZANTREL_FIRST_RUN_PACKAGE:-0}" = 1 ] || return 0
    step "the README's package command: dpkg-dev, scripts/package.sh"
    in_root bash -c 'apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null &&
        cd /root/zantrel && scripts/package.sh' >"$logs/package.log" 2>&1 ||
        { show "$logs/package.log"; fail "scripts/package.sh failed"; }
    tail -n 1 "$logs/package.log"
}

if [ "${1:-}" = --inside ]; then
    inside "$2" "$3"
    exit 0
fi

# ----- outside: the root, the checkout, then the run in a namespace of its own -------------
clean_root_check "$0" "$logs"
step "the README's first command started the program, and the browser tests passed"
