#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running (app)
# or for building and running every test (test). Safe to run again: it installs
# only what is not there yet.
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
    libisal-dev zlib1g-dev              # deflate of the clipboard PNG (ISA-L; zlib beside it)
)
# Tests, benchmarks and fuzzing on top of that.
test_pkgs=(
    libgtest-dev libgmock-dev           # unit tests of non-GUI code
    libbenchmark-dev                    # benchmarks
    xvfb xauth x11-utils                # a real X server for widget, tray and paste tests
    trayer                              # a tray host under Xvfb
    xclip xdotool                       # X11 clipboard and keystrokes (auto-paste)
    weston wl-clipboard                 # headless Wayland compositor and its clipboard tools
    zbar-tools                          # decodes the QR code the window shows
    chromium                            # browser tests of the pairing page
    webkit2gtk-driver                   # WebKit (Safari's engine) through WebDriver
    nodejs npm                          # runs playwright-core for the browser tests
    clang libclang-rt-14-dev            # libFuzzer and sanitizer runtimes
    clang-format-14                     # the formatting check of the sources
    g++-mingw-w64-x86-64-posix          # the Windows build (preset windows-mingw)
    wine wine64                         # runs the Windows build's tests and the program
    imagemagick                         # photos of every format and screenshots for them
    dpkg-dev lintian debootstrap        # builds the Debian package, checks it, a clean root
    curl iproute2                       # talks to the installed program in its own network
)

pkgs=("${app_pkgs[@]}")
if [ "$mode" = test ]; then
    pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
    if [ "$p" = nodejs ] || [ "$p" = npm ]; then
        command -v "${p/nodejs/node}" >/dev/null 2>&1 && continue
    fi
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
