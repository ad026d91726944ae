#!/usr/bin/env python3
"""zantrel.exe, as deployed, under Wine (WINEPREFIX and DISPLAY come from the caller): a
quit always ends the process, start after start; a second start by the same user hands over
to the running copy, which shows its hidden window again, and ends."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
from wine_program import PORT, port_open, run_probe, run_tests, wait_for  # noqa: E402

ARGS = None
ROUNDS = 20
QUIT_MESSAGE = "Zantrel.Quit"


def wait_until(check, limit):
    return wait_for(check, limit) is not None


def probe(*words):
    return run_probe(ARGS, *words)


class StartAndQuit(unittest.TestCase):
    def setUp(self):
        self.assertFalse(port_open(), f"port {PORT} is in use on this machine")
        self.tmp = tempfile.mkdtemp(prefix="zantrel-quit-")
        self.running = []

    def tearDown(self):
        for app in self.running:
            if app.poll() is None:
                app.kill()
                app.wait(timeout=30)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self):
        app = subprocess.Popen(["wine", os.path.join(ARGS.deploy, "zantrel.exe")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               cwd=self.tmp)
        self.running.append(app)
        return app

    def test_every_quit_ends_the_process(self):
        times = []
        for round_ in range(1, ROUNDS + 1):
            app = self.start()
            self.assertTrue(wait_until(port_open, 90), f"round {round_}: not listening")
            started = time.monotonic()
            self.assertEqual(probe("post", QUIT_MESSAGE), 0)
            try:
                status = app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.fail(f"round {round_}: zantrel.exe still runs 30 s after the quit")
            times.append(time.monotonic() - started)
            self.assertEqual(status, 0, f"round {round_}")
            self.assertTrue(wait_until(lambda: not port_open(), 10), f"round {round_}")
        print(f"{ROUNDS} quits, each ended within {max(times):.1f} s "
              f"(median {sorted(times)[len(times) // 2]:.1f} s)", file=sys.stderr)

    def test_a_second_start_shows_the_running_window_and_ends(self):
        first = self.start()
        self.assertTrue(wait_until(port_open, 90))
        self.assertTrue(wait_until(lambda: probe("visible", "Zantrel") == 0, 30))
        # Closing hides the window to the tray.
        self.assertEqual(probe("close", "Zantrel"), 0)
        self.assertTrue(wait_until(lambda: probe("visible", "Zantrel") == 1, 30))
        self.assertIsNone(first.poll())

        second = self.start()
        self.assertEqual(second.wait(timeout=60), 0)
        self.assertTrue(wait_until(lambda: probe("visible", "Zantrel") == 0, 30),
                        "the running copy did not show its window")
        self.assertIsNone(first.poll())
        self.assertTrue(port_open())
        self.assertEqual(probe("post", QUIT_MESSAGE), 0)
        self.assertEqual(first.wait(timeout=30), 0)


if __name__ == "__main__":
    run_tests({"deploy": True}, paths=("deploy",))
