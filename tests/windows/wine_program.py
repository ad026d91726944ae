"""What the scripts that drive Windows programs under Wine from outside share: waiting,
the application's port, the probe program and their common command-line arguments."""
import argparse
import os
import socket
import subprocess
import sys
import time
import unittest

PORT = 8765


def wait_for(check, limit):
    """The first true value of check() within `limit` seconds, else None."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.25)
    return None


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


def run_probe(args, *words, timeout=60):
    """The probe program (tests/windows/win_probe.cpp) run to its end; its exit status."""
    return subprocess.run([args.runner, args.qt, args.probe, *words], timeout=timeout,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def run_tests(options, paths=()):
    """Parses --probe, --runner, --qt and `options` ({name: required}), makes the arguments
    in `paths` absolute, and runs the unittest cases of __main__; the parsed arguments are
    handed to __main__ as ARGS first."""
    parser = argparse.ArgumentParser()
    for name, required in {"probe": True, "runner": True, "qt": True, **options}.items():
        parser.add_argument("--" + name, required=required)
    args, rest = parser.parse_known_args()
    for name in ("probe", "runner", "qt", *paths):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    sys.modules["__main__"].ARGS = args
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, failfast=True)
