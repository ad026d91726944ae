#!/usr/bin/env bash
# The Windows build's programs under Wine, each part in a throwaway prefix with a throwaway
# home (Wine links the user's Pictures to $HOME), on a private Xvfb. Called by the stage
# `windows` of extra-checks.sh once the build is done; any failing step fails the run.
#   wine-checks.sh QT_FOLDER BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
qt=$1
dir=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/zantrel-wine.XXXXXX")
xvfb=""
cleanup() {
    for prefix in "$work/app" "$work/setup" "$work/paths"; do
        [ -d "$prefix" ] && WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
    done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
display=""
for _ in $(seq 100); do
    display=$(cat "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "wine-checks: Xvfb did not start" >&2; exit 1; }

export DISPLAY=:$display HOME=$work/home WINEDEBUG=-all WINEARCH=win64
# No desktop menus, Mono or Gecko installs in a prefix that lives for one run.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
run_tests() {  # PREFIX MODE OVERRIDE FILTER
    WINEPREFIX=$1 ZANTREL_TEST_POWERSHELL=$2 WINEDLLOVERRIDES="$WINEDLLOVERRIDES${3:+;$3}" \
        timeout 300 scripts/wine-run.sh "$qt" "$dir/tests/windows_system_tests.exe" \
        --gtest_filter="$4"
}

# The application first, as a fresh Wine user; then the code paths in a prefix of their own.
# The portable zip holds the deployed folder as Zantrel/.
python3 - "$dir" <<'PY'
import os, sys, zipfile
dir = sys.argv[1]
names = set(zipfile.ZipFile(os.path.join(dir, "zantrel-windows-x64.zip")).namelist())
deployed = {"Zantrel/" + os.path.relpath(os.path.join(d, f), os.path.join(dir, "deploy"))
            for d, _, files in os.walk(os.path.join(dir, "deploy")) for f in files}
missing = deployed - names
assert "Zantrel/zantrel.exe" in names and not missing, sorted(missing)
print(f"wine-checks: the portable zip holds the {len(deployed)} deployed files under Zantrel/")
PY

export WINEPREFIX=$work/app
timeout 180 wineboot -i >/dev/null 2>&1
ctest --test-dir "$dir" -R '^windows_app_tests$' --output-on-failure
# Twenty starts and quits, each ending the process, and the hand-over of a second start.
ctest --test-dir "$dir" -R '^windows_quit_tests$' --output-on-failure
timeout 30 wineserver -k || true
# The installer in a prefix of its own: install, the installed program, an install over it,
# uninstall.
export WINEPREFIX=$work/setup
timeout 180 wineboot -i >/dev/null 2>&1
ctest --test-dir "$dir" -R '^windows_installer_tests$' --output-on-failure
timeout 30 wineserver -k || true
export WINEPREFIX=$work/paths
timeout 180 wineboot -i >/dev/null 2>&1
ctest --test-dir "$dir" -R '^windows_(system|window)_tests$' --output-on-failure
# The shortcut again: with a stand-in for PowerShell, then with none at all.
powershell=$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe
cp "$dir/tests/zantrel_powershell_stand_in.exe" "$powershell"
run_tests "$WINEPREFIX" capture "powershell.exe=n" 'WindowsShortcut.*'
rm -f "$powershell"
run_tests "$WINEPREFIX" missing "" 'WindowsShortcut.*'
