#!/usr/bin/env bash
# Builds the Windows libraries of the mingw-w64 cross build from Debian 12's own source
# packages, with Debian's mingw-w64 (posix threads), into the folder given (it must not
# exist yet; scripts/mingw-toolchain.sh names one in the cache folder):
#
#   Qt 6.4.2 Core, Gui, Widgets, Test, platform plugin windows, styles,
#            image plugins gif, ico, jpeg                        qt6-base 6.4.2+dfsg
#   image plugins webp and tiff (and tga, wbmp, icns)             qt6-imageformats 6.4.2
#   libde265, libheif (HEIC decoding only)                        libde265 1.0.11, libheif 1.15.1
#   qrcodegen (C++, static)                                       qr-code-generator 1.8.0
#   GoogleTest and GoogleMock (static)                            /usr/src/googletest
#
# It takes about 40 minutes on 2 idle cores, nearly all of it Qt. Needs network access: the
# sources come through `apt-get source` (qrcodegen's upstream tarball through the same index)
# with a private deb-src list of bookworm, bookworm-updates and bookworm-security, the
# system's apt configuration untouched. Work files go to a temporary folder (kept when
# ZANTREL_KEEP_WORK is set). Host tools (moc, rcc, uic) are Debian's qt6-base-dev-tools.
set -euo pipefail
prefix=${1:?usage: build-mingw-toolchain.sh PREFIX}
[ ! -e "$prefix" ] || { echo "build-mingw-toolchain: $prefix exists already" >&2; exit 1; }
jobs=${JOBS:-$(nproc)}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# qt6-base-dev for the host tools' CMake packages (Qt6HostInfo, Qt6CoreTools, ...), which a
# cross build of Qt finds through QT_HOST_PATH; qt6-base-dev-tools has only the programs.
need=(dpkg-dev g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev-tools qt6-base-dev
      libgtest-dev libgmock-dev perl python3 xz-utils)
missing=()
for p in "${need[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zantrel-mingw-build.XXXXXX")
[ -n "${ZANTREL_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
cd "$work"

# The same settings as cmake/toolchain-mingw.cmake, pointed at the folder being filled.
cat >toolchain.cmake <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "$prefix/lib/pkgconfig")
TOOLCHAIN
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix")
# Progress: the step, its number of the 7 and the time so far (the packages' installation
# included); at the end, each step's own time.
step_names=()
step_starts=()
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
step() {
    step_names+=("$2")
    step_starts+=("$SECONDS")
    printf 'build-mingw-toolchain: [%d/7] %s (%s so far)\n' "$1" "$2" "$(minutes "$SECONDS")" >&2
}

build_install() {  # SOURCE BUILD [configure arguments...]
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" "$@"
    cmake --build "$build" -j"$jobs"
    cmake --install "$build"
}

step 1 "sources"
# A private source list and package index: the system's apt configuration is left alone.
mkdir -p apt/lists/partial
# The release, its updates and its security fixes, as an installed system has them, so that
# apt-get source takes each package's newest version (libheif's and libde265's decoders have
# had heap-overflow and use-after-free fixes since the release).
cat >apt/sources.sources <<SOURCES
Types: deb-src
URIs: ${DEBIAN_MIRROR:-http://deb.debian.org/debian}
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: ${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt"
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt")
apt-get "${apt_private[@]}" update -qq
apt-get "${apt_private[@]}" source -qq qt6-base qt6-imageformats libheif libde265
# qrcodegen is two upstream files (cpp/qrcodegen.{hpp,cpp}) that Debian's packaging leaves as
# they are, so only the upstream tarball is fetched, checked against the signed index's hash.
# Debian's packaging part is not needed, and some mirrors lack it.
orig=$(apt-get "${apt_private[@]}" source --print-uris qr-code-generator | grep "\.orig\.tar\.")
read -r uri file _ hash <<<"$orig"
uri=${uri//\'/}
/usr/lib/apt/apt-helper "${apt_private[@]}" download-file "$uri" "$file" "$hash"
tar -xf "$file"
qtbase=$(ls -d qt6-base-6.4.2*/ | head -n1)
imageformats=$(ls -d qt6-imageformats-6.4.2*/ | head -n1)
heif=$(ls -d libheif-1.15.1*/ | head -n1)
de265=$(ls -d libde265-1.0.11*/ | head -n1)
qrcode=$(ls -d QR-Code-generator-1.8.0*/ | head -n1)

step 2 "qtbase (most of the time)"
# Debian's source lacks src/3rdparty/wintab, so tablet events are off; and with OpenGL off,
# Qt 6.4.2 still compiles dynamic-GL code in the Windows platform plugin unless told not to.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$qtbase/src/plugins/platforms/windows/qwindowswindow.cpp"
[ "$(grep -c '^#if QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)$' \
    "$qtbase/src/plugins/platforms/windows/qwindowswindow.cpp")" -eq 2 ] ||
    { echo "build-mingw-toolchain: qwindowswindow.cpp is not the expected 6.4.2 source" >&2; exit 1; }
qt_features=(-DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF -DFEATURE_testlib=ON -DFEATURE_pkg_config=OFF)
for lib in zlib pcre2 png jpeg freetype harfbuzz doubleconversion; do
    qt_features+=("-DFEATURE_system_$lib=OFF")
done
build_install "$qtbase" build-qtbase "${cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${qt_features[@]}"

step 3 "qtimageformats"
build_install "$imageformats" build-imageformats "${cross[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFEATURE_system_webp=OFF -DFEATURE_system_tiff=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF

step 4 "libde265"
build_install "$de265" build-de265 "${cross[@]}" -DBUILD_SHARED_LIBS=ON -DENABLE_SDL=OFF \
    -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF

step 5 "libheif"
# Only the library: its gdk-pixbuf loader and GNOME thumbnailer have no place on Windows.
sed -i -e '/add_subdirectory *( *gdk-pixbuf/d' -e '/add_subdirectory *( *gnome/d' "$heif/CMakeLists.txt"
build_install "$heif" build-heif "${cross[@]}" -DBUILD_SHARED_LIBS=ON -DWITH_LIBDE265=ON \
    -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_DAV1D=OFF \
    -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF \
    -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF -DENABLE_PLUGIN_LOADING=OFF \
    -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF -DWITH_GDK_PIXBUF=OFF

step 6 "qrcodegen"
mkdir -p build-qrcode "$prefix/include/qrcodegencpp" "$prefix/lib"
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -c "$qrcode/cpp/qrcodegen.cpp" -o build-qrcode/qrcodegen.o
x86_64-w64-mingw32-ar rcs "$prefix/lib/libqrcodegencpp.a" build-qrcode/qrcodegen.o
cp "$qrcode/cpp/qrcodegen.hpp" "$prefix/include/qrcodegencpp/"

step 7 "googletest"
build_install /usr/src/googletest build-gtest "${cross[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

step_starts+=("$SECONDS")
for i in "${!step_names[@]}"; do
    printf 'build-mingw-toolchain:   %-32s %s\n' "${step_names[i]}" \
        "$(minutes $((step_starts[i + 1] - step_starts[i])))" >&2
done
echo "build-mingw-toolchain: done in $(minutes "$SECONDS"): $prefix" >&2
