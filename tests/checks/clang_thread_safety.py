#!/usr/bin/env python3
"""Compiles, with clang and -Wthread-safety as an error, every source of the build that
reaches the lock annotations (base/thread_annotations.hpp) through its includes, so that a
build with another compiler still has its locking checked. The compile commands are the build
tree's own (compile_commands.json), with clang in place of the compiler and no output
(-fsyntax-only)."""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ANNOTATIONS = "base/thread_annotations.hpp"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def quoted_includes(path, source_dir):
    """The project files `path` includes with quotes, resolved as the compiler would: beside
    the file first, then from the top of the sources."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    found = []
    for name in INCLUDE.findall(text):
        for base in (os.path.dirname(path), source_dir):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                found.append(candidate)
                break
    return found


def reaches(path, target, source_dir, memo, stack=()):
    if path == target:
        return True
    if path in memo:
        return memo[path]
    if path in stack:
        return False
    result = any(reaches(p, target, source_dir, memo, stack + (path,))
                 for p in quoted_includes(path, source_dir))
    memo[path] = result
    return result


def clang_command(entry, clang):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [clang]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        else:
            out.append(word)
    return out + ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    source_dir = os.path.realpath(args.source_dir)
    database = os.path.join(args.build_dir, "compile_commands.json")
    if not os.path.isfile(database):
        print(f"no {database}: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON (the presets do)",
              file=sys.stderr)
        return 1
    with open(database, encoding="utf-8") as f:
        entries = json.load(f)

    target = os.path.join(source_dir, ANNOTATIONS)
    memo = {}
    chosen, seen = [], set()
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(source_dir + os.sep) or path in seen:
            continue
        if reaches(path, target, source_dir, memo):
            seen.add(path)
            chosen.append(entry)
    if not chosen:
        print(f"no source of the build includes {ANNOTATIONS}", file=sys.stderr)
        return 1

    def run(entry):
        done = subprocess.run(clang_command(entry, args.clang), cwd=entry["directory"],
                              capture_output=True, text=True)
        return entry["file"], done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for name, code, errors in pool.map(run, chosen):
            if code != 0:
                failed += 1
                print(f"FAILED {os.path.relpath(name, source_dir)}\n{errors}")
    print(f"{len(chosen)} sources compiled with {args.clang} -Wthread-safety, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
