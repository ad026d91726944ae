#!/usr/bin/env bash
# Runs a Windows program of the mingw-w64 build under Wine with the Qt DLLs, the MinGW
# runtime and Qt's plugins found where the toolchain keeps them (the test programs run from
# the build tree, not from the deployed folder). ctest uses it as the cross-compiling
# emulator; the Wine prefix (WINEPREFIX) and the display (DISPLAY) come from the caller.
#   wine-run.sh QT_FOLDER PROGRAM [ARGS...]
set -euo pipefail
qt=$1
shift
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(windows_path "$qt/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(windows_path "$qt/plugins")
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
