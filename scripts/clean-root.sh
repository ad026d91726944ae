# A clean Debian 12 root for the checks that must start from nothing, sourced by
# check-package.sh and check-first-run.sh. debootstrap is slow (minutes, mostly downloads),
# so the root is made once and kept as a tarball: extra-checks.sh names one for the whole
# run in ZANTREL_CLEAN_ROOT_TAR, and every stage unpacks its own copy from it.
#
# ZANTREL_DEBIAN_MIRROR picks the mirror (default http://deb.debian.org/debian), and
# ZANTREL_DEBIAN_SECURITY_MIRROR the security archive (default
# http://deb.debian.org/debian-security).

clean_root_mirror=${ZANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
clean_root_security=${ZANTREL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

# clean_root_possible: true when this machine can make a root and mount inside it.
clean_root_possible() {
    [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null 2>&1 &&
        unshare --mount true 2>/dev/null
}

# clean_root_mirror_reachable: true when the mirror answers.
clean_root_mirror_reachable() {
    curl -sSf --max-time 10 -o /dev/null "$clean_root_mirror/dists/bookworm/Release"
}

# clean_root_tarball TARBALL LOG: makes TARBALL, a minimal Debian 12 (debootstrap minbase)
# with the same suites a fresh installation has, unless it is already there.
clean_root_tarball() {
    local tarball=$1 log=$2 dir
    [ -s "$tarball" ] && return 0
    mkdir -p "$(dirname "$tarball")"
    dir=$(mktemp -d "$tarball.XXXXXX")
    if ! debootstrap --variant=minbase bookworm "$dir" "$clean_root_mirror" >"$log" 2>&1; then
        clean_root_remove "$dir"
        return 1
    fi
    # debootstrap lists only the release itself; an installed system also gets its updates.
    cat >"$dir/etc/apt/sources.list" <<EOF
deb $clean_root_mirror bookworm main
deb $clean_root_mirror bookworm-updates main
deb $clean_root_security bookworm-security main
EOF
    rm -f "$dir"/var/cache/apt/archives/*.deb
    # Every copy is thrown away after its check: dpkg needn't sync each file it writes.
    echo force-unsafe-io >"$dir/etc/dpkg/dpkg.cfg.d/zantrel-unsafe-io"
    # mktemp made the top folder private; a system's / is open to every user (apt's own).
    chmod 755 "$dir"
    # Written aside and renamed, so that a half-written tarball is never taken for a root.
    tar -C "$dir" --numeric-owner -cf "$tarball.part" . &&
        mv "$tarball.part" "$tarball"
    local status=$?
    clean_root_remove "$dir"
    return $status
}

# clean_root_unpack TARBALL DIR: a fresh copy of the root in DIR.
clean_root_unpack() {
    mkdir -p "$2"
    tar -C "$2" --numeric-owner -xf "$1"
}

# clean_root_mount DIR: what programs in the root need of the kernel (processes, devices,
# pseudo-terminals, shared memory). debootstrap made the device nodes themselves.
clean_root_mount() {
    local dir=$1
    mount -t proc proc "$dir/proc"
    mount -t sysfs -o ro sysfs "$dir/sys"
    mkdir -p "$dir/dev/pts" "$dir/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
}

# clean_root_unmount DIR: undoes clean_root_mount (and anything mounted below DIR), deepest
# first. Safe to call more than once.
clean_root_unmount() {
    local dir mounts
    dir=$(realpath -m "$1")
    mounts=$(awk -v d="$dir/" 'index($2 "/", d) == 1 {print $2}' /proc/self/mounts | sort -r)
    for m in $mounts; do
        umount "$m" 2>/dev/null || umount -l "$m"
    done
}

# clean_root_remove DIR: removes a root, never crossing into a file system still mounted
# in it.
clean_root_remove() {
    clean_root_unmount "$1"
    rm -rf --one-file-system "$1"
}

# clean_root_end_processes DIR: ends whatever still runs inside the root DIR (a browser or
# X server that outlived its test, the program), by process id.
clean_root_end_processes() {
    local dir p pids=()
    dir=$(realpath -m "$1")
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ] && pids+=("${p#/proc/}")
    done
    [ ${#pids[@]} -gt 0 ] || return 0
    kill "${pids[@]}" 2>/dev/null || true
    sleep 2
    kill -9 "${pids[@]}" 2>/dev/null || true
}

# clean_root_ca DIR: a host that reaches the npm registry through a TLS proxy names the
# proxy's certificates for Node.js in NODE_EXTRA_CA_CERTS; npm in the root needs them too.
# Prints the variable to give commands in the root, or nothing.
clean_root_ca() {
    [ -r "${NODE_EXTRA_CA_CERTS:-}" ] || return 0
    cp "$NODE_EXTRA_CA_CERTS" "$1/etc/host-extra-ca.pem"
    echo NODE_EXTRA_CA_CERTS=/etc/host-extra-ca.pem
}

# Prefix that runs a command in a new network namespace with loopback up and a private link
# beside it, as a phone on a wireless network has: with loopback alone, Chromium counts
# itself offline for good (navigator.onLine stays false and no "online" event ever comes).
# The command takes the place of the shell, keeping its process id.
clean_root_own_lan=(unshare --net bash -c 'ip link set lo up &&
    ip link add zantrel0 type veth peer name zantrel1 &&
    ip addr add 192.168.77.2/24 dev zantrel0 &&
    ip link set zantrel0 up && ip link set zantrel1 up && exec "$@"' own_lan)

# clean_root_check SCRIPT LOGS: the outer half of a check that runs in a clean root: says so
# and ends with status 77 where no root can be made; otherwise makes the root (or takes
# ZANTREL_CLEAN_ROOT_TAR) and runs `SCRIPT --inside ROOT TARBALL` in a mount namespace of its
# own, removing the root afterwards whatever happened. The calling script defines step,
# show and fail.
clean_root_check() {
    local script=$1 logs=$2 name tarball
    name=$(basename "$script" .sh)
    if ! clean_root_possible; then
        echo "$name: needs root, debootstrap and the right to mount; nothing checked"
        exit 77
    fi
    mkdir -p "$logs"
    rm -f "$logs"/*.log
    clean_root_work=$(realpath "$(mktemp -d "/tmp/zantrel-$name.XXXXXX")")
    clean_root_dir=$clean_root_work/root
    clean_root_inner=""
    # Whatever ends the check (its end, a failure, Ctrl+C, kill): the inner half is told to
    # end, what runs in the root is ended so that it can, and the root goes once it has.
    trap 'clean_root_end_inner; clean_root_remove "$clean_root_dir"; rm -rf "$clean_root_work"' EXIT
    # bash skips the EXIT trap when a signal it doesn't handle ends it.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    tarball=${ZANTREL_CLEAN_ROOT_TAR:-$clean_root_work/root.tar}
    step "a clean Debian 12 root"
    clean_root_mirror_reachable || fail "the mirror $clean_root_mirror does not answer"
    clean_root_tarball "$tarball" "$logs/debootstrap.log" ||
        { show "$logs/debootstrap.log"; fail "debootstrap failed"; }
    mkdir -p "$clean_root_dir"
    unshare --mount --propagation private bash "$script" --inside "$clean_root_dir" "$tarball" &
    clean_root_inner=$!
    local status=0
    wait $clean_root_inner || status=$?
    clean_root_inner=""
    return $status
}

# clean_root_end_inner: ends the inner half of clean_root_check while it still runs.
clean_root_end_inner() {
    [ -n "${clean_root_inner:-}" ] || return 0
    kill -TERM "$clean_root_inner" 2>/dev/null || true
    clean_root_end_processes "$clean_root_dir"
    wait "$clean_root_inner" 2>/dev/null || true
}

# clean_root_inside ROOT: the inner half's clean-up, on its end or when it is told to end:
# what still runs in the root is ended and everything mounted below it unmounted.
clean_root_inside() {
    clean_root_dir=$1
    trap 'clean_root_end_processes "$clean_root_dir"; clean_root_unmount "$clean_root_dir"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
