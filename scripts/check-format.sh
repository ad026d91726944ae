#!/usr/bin/env bash
# Fails when a C++ or Objective-C++ source differs from what clang-format makes of it with the
# repository's .clang-format. Every source git knows of is checked (tracked ones, and new ones
# not yet added unless ignored), not only those changed: CI runs on a fresh clone, where there
# is no earlier state to compare with, so the whole tree is kept formatted.
#   scripts/check-format.sh        check, print the differences
#   scripts/check-format.sh -i     reformat the files in place
# CLANG_FORMAT names the program (default clang-format-14, Debian 12's: other versions format
# some constructs differently).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "check-format: $clang_format not found (scripts/install-deps.sh test installs it)" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard \
        '*.cpp' '*.hpp' '*.h' '*.mm' | sort -u)
else
    # A source tree without git (an unpacked archive): the same files, found by name.
    mapfile -t files < <(find . -path ./build -prune -o -path '*/node_modules' -prune -o \
        -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.mm' \) -print |
        sed 's|^\./||' | sort)
fi
# A file deleted from the work tree but not yet from git's index is no longer a source.
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if [ ${#existing[@]} -eq 0 ]; then
    echo "check-format: no sources found" >&2
    exit 1
fi

if [ "${1:-}" = -i ]; then
    "$clang_format" -i "${existing[@]}"
    exit 0
fi

differ=0
for f in "${existing[@]}"; do
    if ! "$clang_format" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - ; then
        differ=$((differ + 1))
    fi
done
echo "check-format: ${#existing[@]} files checked, $differ differ"
if [ "$differ" -gt 0 ]; then
    echo "check-format: run scripts/check-format.sh -i to reformat them" >&2
    exit 1
fi
