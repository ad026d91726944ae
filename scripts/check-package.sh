#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks that it is sound:
#   1. its contents and relations (dpkg-deb): program, page files, HEIF plugin, menu entry,
#      icons; libheif only recommended;
#   2. lintian, when installed: errors fail, warnings are shown;
#   3. an installation into a clean root, then the installed program is started there with a
#      fresh home: it must serve its page from its installed web/ folder and store a JPEG
#      uploaded with the pairing code from its settings file.
#
# The clean root (ZANTREL_PACKAGE_ROOT):
#   debootstrap  a minimal Debian 12 made by debootstrap; the package goes in with apt,
#                without recommended packages, so the declared dependencies alone must make
#                the program run, and it runs without libheif. Needs root and the mirror.
#   extract      the package unpacked with dpkg -x; every library the program and plugin
#                need must come from a declared dependency (Depends, or Recommends for the
#                plugin), and the program runs with the system's libraries.
#   auto         (default) debootstrap when running as root, allowed to mount, with
#                debootstrap installed and the mirror reachable; extract otherwise.
# The debootstrap root comes from scripts/clean-root.sh (ZANTREL_CLEAN_ROOT_TAR: one made
# earlier in the same run; ZANTREL_DEBIAN_MIRROR: the mirror).
#
# The program always listens on port 8765; when it can, the script runs it in a network
# namespace of its own so that nothing else on the machine can be in the way.
set -euo pipefail

PORT=8765
START_TIMEOUT_S=60

# ----- the run inside the (possibly private) network namespace -------------------------
# check-package.sh --smoke ROOT_KIND ROOT HOME_INSIDE HOME_OUTSIDE PHOTO
smoke() {
    local kind=$1 root=$2 home_in=$3 home_out=$4 photo=$5
    if [ -n "${ZANTREL_NETNS:-}" ]; then ip link set lo up; fi

    local -a clean_env=(env -i HOME="$home_in" PATH=/usr/bin:/bin LANG=C.UTF-8
        QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home_in/.runtime")
    mkdir -p -m 700 "$home_out/.runtime"
    if [ "$kind" = chroot ]; then
        chroot "$root" "${clean_env[@]}" /usr/bin/zantrel >"$home_out/program.out" 2>&1 &
    else
        "${clean_env[@]}" "$root/usr/bin/zantrel" >"$home_out/program.out" 2>&1 &
    fi
    app_pid=$!
    trap 'kill $app_pid 2>/dev/null || true; wait $app_pid 2>/dev/null || true' EXIT

    local settings=$home_out/.config/Zantrel/settings.json token=""
    for _ in $(seq $((START_TIMEOUT_S * 10))); do
        if [ -s "$settings" ]; then
            token=$(sed -n 's/.*"token": "\([^"]*\)".*/\1/p' "$settings")
            [ -n "$token" ] && break
        fi
        kill -0 $app_pid 2>/dev/null || { cat "$home_out/program.out"; fail "the program ended at start-up"; }
        sleep 0.1
    done
    [ -n "$token" ] || fail "no pairing code in $settings after ${START_TIMEOUT_S} s"

    local base=http://127.0.0.1:$PORT web=$root/usr/lib/zantrel/web
    curl -sS --max-time 10 -o "$home_out/page.html" "$base/?token=$token"
    cmp "$home_out/page.html" "$web/index.html" || fail "the page is not the installed index.html"
    curl -sS --max-time 10 -o "$home_out/app.js" "$base/app.js"
    cmp "$home_out/app.js" "$web/app.js" || fail "app.js is not the installed one"
    local refused
    refused=$(curl -sS --max-time 10 -o /dev/null -w '%{http_code}' "$base/?token=wrong")
    [ "$refused" = 403 ] || fail "a wrong pairing code got $refused, not 403"

    local reply
    reply=$(curl -sS --max-time 60 -H "X-Pair-Token: $token" -H "Content-Type: image/jpeg" \
        --data-binary "@$photo" "$base/upload")
    echo "upload reply: $reply"
    local name
    name=$(printf '%s' "$reply" | sed -n 's/.*"filename": *"\([^"]*\)".*/\1/p')
    [[ "$reply" == *'"saved": true'* || "$reply" == *'"saved":true'* ]] || fail "upload not saved"
    [[ "$name" == IMG_*.jpg ]] || fail "unexpected stored name '$name'"
    cmp "$home_out/Pictures/Zantrel/$name" "$photo" || fail "the stored photo differs from the upload"
    echo "served the installed page and stored $name"
}

fail() {
    echo "check-package: $*" >&2
    exit 1
}

if [ "${1:-}" = --smoke ]; then
    shift
    smoke "$@"
    exit 0
fi

# ----- the checks -------------------------------------------------------------------
cd "$(dirname "$0")/.."
source scripts/clean-root.sh
mode=${ZANTREL_PACKAGE_ROOT:-auto}
work=$(mktemp -d /tmp/zantrel-package.XXXXXX)
root=$work/root
cleanup() {
    clean_root_remove "$root"
    rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

step "building the package"
deb=$(scripts/package.sh | tail -n 1)
build=$(dirname "$(dirname "$deb")")
echo "$deb"

step "contents and relations"
dpkg-deb --info "$deb"
# Paths only: drop mode, owner, size, date and time.
dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//' >"$work/contents"
for path in ./usr/lib/zantrel/zantrel ./usr/lib/zantrel/zantrel-decode \
    ./usr/lib/zantrel/web/index.html \
    ./usr/lib/zantrel/web/app.js ./usr/lib/zantrel/web/style.css \
    ./usr/lib/zantrel/plugins/imageformats/zantrel_heif.so \
    "./usr/bin/zantrel -> ../lib/zantrel/zantrel" \
    ./usr/share/applications/Zantrel.desktop \
    ./usr/share/icons/hicolor/48x48/apps/zantrel.png \
    ./usr/share/icons/hicolor/256x256/apps/zantrel.png \
    ./usr/share/doc/zantrel/copyright; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libqt6widgets6 qt6-qpa-plugins qt6-image-formats-plugins; do
    [[ ", $depends," == *", $p "* || ", $depends," == *", $p,"* ]] || fail "Depends lacks $p"
done
[[ "$depends" != *libheif* ]] || fail "libheif must be recommended, not required"
[[ "$recommends" == *libheif1* ]] || fail "Recommends lacks libheif1"

step "lintian"
if command -v lintian >/dev/null 2>&1; then
    # Errors fail; warnings and the rest are shown for the record.
    lintian --fail-on error "$deb" || fail "lintian found errors"
else
    echo "lintian is not installed: skipped"
fi

chosen=$mode
if [ "$mode" = auto ]; then
    mode=extract
    # The root needs its own /proc mounted, which a container without the right to mount
    # doesn't allow.
    if clean_root_possible && clean_root_mirror_reachable; then
        mode=debootstrap
    fi
fi

home_out=$work/home
if [ "$mode" = debootstrap ]; then
    step "debootstrap: a minimal Debian 12 in $root"
    tarball=${ZANTREL_CLEAN_ROOT_TAR:-$work/root.tar}
    if clean_root_tarball "$tarball" "$work/debootstrap.log"; then
        clean_root_unpack "$tarball" "$root"
    else
        tail -20 "$work/debootstrap.log"
        # A mirror that fails half-way says nothing about the package: check it unpacked.
        [ "$chosen" = auto ] || fail "debootstrap failed"
        echo "debootstrap failed: checking the unpacked package instead"
        mode=extract
    fi
fi
if [ "$mode" = debootstrap ]; then
    step "installing the package with apt, without recommended packages"
    cp "$deb" "$root/tmp/"
    mount -t proc proc "$root/proc"
    chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends /tmp/$(basename "$deb")" \
        >"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; fail "apt could not install the package"; }
    if chroot "$root" dpkg-query -W -f='${Status}' libheif1 2>/dev/null | grep -q 'ok installed'; then
        echo "note: libheif1 came in through another dependency"
    else
        echo "libheif1 is not installed: the program must run without HEIF"
    fi
    kind=chroot
    home_in=/tmp/home
    home_out=$root/tmp/home
else
    step "extract: unpacking with dpkg -x and matching libraries to the declared packages"
    dpkg -x "$deb" "$root"
    relations=$(printf '%s, %s' "$depends" "$recommends")
    ldconfig -p >"$work/ldcache"
    for elf in "$root/usr/lib/zantrel/zantrel" "$root/usr/lib/zantrel/zantrel-decode" \
        "$root/usr/lib/zantrel/plugins/imageformats/zantrel_heif.so"; do
        allowed=$depends
        [[ "$elf" == *.so ]] && allowed=$relations
        for lib in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # From a file, not a pipe: awk stops at the first match, which would cut a
            # pipe short and fail the pipeline.
            path=$(awk -v l="$lib" '$1 == l && /x86-64|64bit/ {print $NF; exit}' "$work/ldcache")
            [ -n "$path" ] || path=$(awk -v l="$lib" '$1 == l {print $NF; exit}' "$work/ldcache")
            [ -n "$path" ] || fail "$lib, needed by $(basename "$elf"), is not on this system"
            # dpkg knows a library by the path its package shipped; try the link, then its target.
            pkg=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null |
                head -n 1 | cut -d: -f1) || true
            [ -n "$pkg" ] || fail "no package provides $path"
            [[ ", $allowed," == *", $pkg "* || ", $allowed," == *", $pkg,"* ]] ||
                fail "$lib (package $pkg), needed by $(basename "$elf"), is not declared"
        done
    done
    kind=host
    home_in=$home_out
fi
mkdir -p "$home_out"

step "starting the installed program"
"$build/zantrel-icon-image" 640 "$work/photo.jpg"
netns=()
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
    netns=(env ZANTREL_NETNS=1 unshare --net)
fi
"${netns[@]}" bash "$0" --smoke "$kind" "$root" "$home_in" "$home_out" "$work/photo.jpg"
step "the package is sound ($mode)"
