#!/usr/bin/env bash
# Installs the Debian packages that are missing for
#   app    building and running the application (the default);
#   web    that, plus the browser tests of the pairing page (tests/web);
#   bench  that, plus the benchmarks (scripts/bench.sh);
#   test   building and running every test, benchmark and extra check.
# Safe to run again: it installs only what is not there yet.
set -euo pipefail

mode=${1:-app}

# Building and running the application.
app_pkgs=(
    g++ cmake ninja-build pkg-config    # compiler and build system
    qt6-base-dev                        # Qt Core, Gui, Widgets, Test: window, tray, image IO
    libgl-dev                           # headers that Qt's Gui CMake package asks for
    qt6-image-formats-plugins           # WebP and TIFF readers for photo checks
    libheif-dev                         # HEIF/HEIC photos (our Qt plugin builds on it)
    libqrcodegencpp-dev                 # QR code of the pairing link
    libisal-dev zlib1g-dev              # the clipboard PNG's deflate (ISA-L, zlib); the PNG check
    libpng-dev                          # thumbnails of 16-bit PNGs, read row by row
    wtype                               # the paste keystroke on wlroots Wayland desktops
)
# The browser tests of the pairing page.
web_pkgs=(
    chromium                            # browser tests of the pairing page
    webkit2gtk-driver                   # WebKit (Safari's engine) through WebDriver
    xvfb xauth                          # a real X server for WebKit, widget, tray and paste tests
    nodejs npm                          # runs playwright-core for the browser tests
    locales                             # locale sources: WebKit's Vietnamese comes from vi_VN.UTF-8
)
bench_pkgs=(
    libbenchmark-dev                    # benchmarks
    libjpeg62-turbo-dev                 # 4:4:4 and progressive JPEGs: bounded-decode bench, tests
)
# Every other test and check on top of those.
test_pkgs=(
    libgtest-dev libgmock-dev           # unit tests of non-GUI code
    x11-utils                           # X11 window names for the widget and tray tests
    trayer                              # a tray host under Xvfb
    openbox                             # a window manager under Xvfb (the window on short screens)
    at-spi2-core dbus-daemon python3-pyatspi  # the accessibility bus and a screen reader's view
    xclip xdotool                       # X11 clipboard and keystrokes (auto-paste)
    weston wl-clipboard                 # headless Wayland compositor and its clipboard tools
    kwin-wayland qtwayland5             # KDE's compositor headless; Qt 5's Wayland for its portal
    xdg-desktop-portal xdg-desktop-portal-kde  # the remote-desktop portal (auto-paste on KDE)
    qt6-wayland                         # the Qt target window of the Wayland paste tests
    sway                                # a wlroots compositor headless (auto-paste through wtype)
    gnome-shell xdg-desktop-portal-gnome  # GNOME headless and its portal (the consent dialog)
    python3-dbus                        # gives headless mutter a keyboard in the GNOME paste test
    zbar-tools                          # decodes the QR code the window shows
    clang libclang-rt-14-dev            # libFuzzer and sanitizer runtimes
    clang-format-14                     # the formatting check of the sources
    g++-mingw-w64-x86-64-posix          # the Windows build (preset windows-mingw)
    wine wine64                         # runs the Windows build's tests and the program
    nsis                                # makensis: the Windows installer
    imagemagick                         # photos of every format and screenshots for them
    dpkg-dev lintian debootstrap        # builds the Debian package, checks it, a clean root
    curl iproute2                       # talks to the installed program in its own network
    strace                              # the order of the system calls that make a photo durable
)

# playwright-core, pinned in tests/web/package.json, runs on Debian 12's Node.js 18.
MIN_NODE_MAJOR=18

pkgs=("${app_pkgs[@]}")
case $mode in
    app) ;;
    web) pkgs+=("${web_pkgs[@]}") ;;
    bench) pkgs+=("${bench_pkgs[@]}") ;;
    test) pkgs+=("${web_pkgs[@]}" "${bench_pkgs[@]}" "${test_pkgs[@]}") ;;
    *)
        echo "install-deps.sh: unknown set '$mode' (app, web, bench or test)" >&2
        exit 2
        ;;
esac

node_major() { node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0; }

missing=()
for p in "${pkgs[@]}"; do
    # A Node.js from elsewhere (which brings its own npm) will do when it is new enough.
    if [ "$p" = nodejs ] && [ "$(node_major)" -ge $MIN_NODE_MAJOR ]; then continue; fi
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ " ${pkgs[*]} " == *" nodejs "* ]] && [ "$(node_major)" -lt $MIN_NODE_MAJOR ]; then
    echo "install-deps.sh: $(command -v node) is Node.js $(node --version 2>/dev/null)," \
        "older than $MIN_NODE_MAJOR; put Debian's /usr/bin/node first on PATH" >&2
    exit 1
fi
