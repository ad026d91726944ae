#!/usr/bin/env bash
# Finds the Windows libraries of the mingw-w64 cross build (Qt 6.4.2, libheif, libde265,
# qrcodegen, GoogleTest, all built as Windows binaries) and prints the folder's path.
#
# In this order:
#   1. ZANTREL_MINGW_QT, an unpacked toolchain folder, overrides every search;
#   2. the prebuilt archive qt-6.4.2-mingw-w64.tar.xz in ZANTREL_MINGW_ARCHIVE_DIR
#      (default: ../shared/toolchains beside the checkout), unpacked into the cache folder;
#   3. otherwise it is built from Debian's own sources (scripts/build-mingw-toolchain.sh,
#      about 40 minutes on 2 idle cores) into the cache folder.
# What the cache folder holds is named by a stamp beside it: the archive's SHA-256, or the
# build script's own SHA-256 for a build from sources. A cache whose stamp names something
# else (another archive, a changed build script, an unpack from before the stamps) is
# replaced; one that matches is used as it is, so a second run costs only the hash.
# The cache folder is ZANTREL_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/zantrel); the
# toolchain file cmake/toolchain-mingw.cmake looks there too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${ZANTREL_MINGW_QT:-}" ]; then
    if [ ! -f "$ZANTREL_MINGW_QT/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "mingw-toolchain: ZANTREL_MINGW_QT=$ZANTREL_MINGW_QT holds no Qt for Windows" >&2
        exit 1
    fi
    echo "$ZANTREL_MINGW_QT"
    exit 0
fi

cache=${ZANTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zantrel}
home=$cache/mingw-qt-6.4.2
folder=$home/zantrel-mingw-qt6
stamp=$home/zantrel-mingw-qt6.stamp
archive=${ZANTREL_MINGW_ARCHIVE_DIR:-$root/../shared/toolchains}/qt-6.4.2-mingw-w64.tar.xz
builder=$root/scripts/build-mingw-toolchain.sh

sha256() { sha256sum "$1" | cut -d' ' -f1; }
if [ -f "$archive" ]; then
    wanted="archive $(sha256 "$archive")"
else
    wanted="built by build-mingw-toolchain.sh $(sha256 "$builder")"
fi
if [ -f "$folder/lib/cmake/Qt6/Qt6Config.cmake" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ]; then
    echo "$folder"
    exit 0
fi

mkdir -p "$home"
# The old stamp goes first: a run broken off below leaves no stamp that names the new
# contents, and the next run starts again.
if [ -e "$folder" ] || [ -e "$stamp" ]; then
    echo "mingw-toolchain: $folder holds $(cat "$stamp" 2>/dev/null || echo "a toolchain without a stamp")," \
        "not $wanted; replacing it" >&2
fi
rm -f "$stamp"
if [ -f "$archive" ]; then
    # Unpacked beside the final name and moved into place, so a broken-off unpack is never
    # taken for a toolchain.
    work=$(mktemp -d "$home/unpack.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    echo "mingw-toolchain: unpacking $archive" >&2
    tar -xJf "$archive" -C "$work"
    [ -f "$work/zantrel-mingw-qt6/lib/cmake/Qt6/Qt6Config.cmake" ] ||
        { echo "mingw-toolchain: $archive holds no zantrel-mingw-qt6/ with Qt" >&2; exit 1; }
    rm -rf "$folder"
    mv "$work/zantrel-mingw-qt6" "$folder"
else
    echo "mingw-toolchain: no prebuilt archive at $archive; building Qt and the other Windows" \
        "libraries from Debian's sources into $home. This takes about 40 minutes on 2 cores" \
        "(nearly all of it Qt) when nothing else runs, longer beside other work, and needs" \
        "network access; each step and the time so far follow." >&2
    rm -rf "$home/building"
    "$builder" "$home/building" >&2
    rm -rf "$folder"
    mv "$home/building" "$folder"
fi
echo "$wanted" >"$stamp"
echo "$folder"
