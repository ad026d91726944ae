#!/usr/bin/env bash
# Builds the Debian package of the application: an optimised build (preset release),
# then cpack. Prints the path of the .deb on its last line.
#
#   scripts/package.sh      # -> build/release/package/zantrel_<version>-1_<arch>.deb
#
# ZANTREL_BUILD_DIR=dir picks another build folder. Installs the build dependencies that are
# missing (scripts/install-deps.sh app); needs dpkg-dev, whose dpkg-shlibdeps works out the
# package's dependencies from the libraries the program links.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZANTREL_BUILD_DIR:-build/release}

if ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
    echo "package.sh: dpkg-shlibdeps is missing (apt-get install dpkg-dev)" >&2
    exit 1
fi
# Its last line of output is the package's path: everything else goes to the error stream.
scripts/install-deps.sh app >&2
# Debian's usual compiler and linker flags, with every hardening feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset release -B "$build" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
# Only what the package holds; the icon tool draws the theme icons.
cmake --build "$build" --target zantrel zantrel_theme_icons >&2
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(cd "$build" && pwd)"/package/*.deb
