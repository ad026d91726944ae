#!/usr/bin/env python3
"""Lists the tests that skipped in the output of `ctest -V` (read from the file named, or
standard input) and fails when any skipped for a reason not known to be by design.

ctest counts a test that skipped inside as passed: GoogleTest's GTEST_SKIP, unittest's
skipTest and node's skipped tests all end with status 0. Where every part a test needs is
installed, such a skip means that an install step is missing."""

import re
import sys

# Skips that no installation can prevent, with why.
BY_DESIGN = [
    # Screenshots for the documentation are written only when asked for.
    "set ZANTREL_SCREENSHOTS to write the screenshots",
    # As root, permission bits stop nothing; the read-only case runs on a read-only mount.
    "permission bits don't stop this user (root) from writing",
    # A window-fit run on a screen shorter than the window checks the scrolling window
    # instead; the case runs on a screen the window fits.
    "this screen is too short for the window",
]

LINE = re.compile(r"^(\d+): (.*)$")
NAME = re.compile(r"(?:Test +#|Start +)(\d+): (\S+)")
GTEST_SKIP_START = re.compile(r"^\S+:\d+: Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+\.\S+) \(\d+ ms\)$")
UNITTEST = re.compile(r"^(\S+) \(.*\) \.\.\. skipped '(.*)'$|^(\S+ \.\.\. )?skipped '(.*)'$")
UNITTEST_COUNT = re.compile(r"\(.*skipped=(\d+)\)$")
NODE = re.compile(r"^# skipped ([1-9]\d*)$")
CTEST = re.compile(r"Test +#(\d+): (\S+) \.+\s*\*+(Skipped|Not Run)")


def skips(lines):
    """(test, case, message) for each skip found."""
    lines = [raw.rstrip("\n") for raw in lines]
    names = {m.group(1): m.group(2) for m in map(NAME.search, lines) if m}
    message, pending, found = {}, {}, []
    for raw in lines:
        m = CTEST.search(raw)
        if m:
            found.append((m.group(2), "", m.group(3)))
            continue
        m = LINE.match(raw)
        if not m:
            continue
        number, text = m.groups()
        test = names.get(number, "#" + number)
        if GTEST_SKIP_START.match(text):
            pending[number] = []
            continue
        g = GTEST_SKIPPED.match(text)
        if g:
            found.append((test, g.group(1), " ".join(pending.pop(number, [])) or "skipped"))
            continue
        if number in pending and not text.startswith("["):
            pending[number].append(text.strip())
            continue
        u = UNITTEST.match(text)
        if u:
            found.append((test, u.group(1) or "", u.group(2) or u.group(4)))
            message[number] = True
            continue
        c = UNITTEST_COUNT.search(text)
        if c and not message.get(number):
            found.append((test, "", f"{c.group(1)} unittest case(s) skipped"))
            continue
        n = NODE.match(text)
        if n:
            found.append((test, "", f"{n.group(1)} browser test(s) skipped"))
    return found


def main():
    source = open(sys.argv[1], errors="replace") if len(sys.argv) > 1 else sys.stdin
    unexpected = 0
    for test, case, why in skips(source):
        known = any(reason in why for reason in BY_DESIGN)
        unexpected += not known
        label = "skipped by design" if known else "SKIPPED"
        print(f"{label}: {test}{' ' + case if case else ''}: {why}")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
