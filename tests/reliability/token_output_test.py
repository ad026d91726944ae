#!/usr/bin/env python3
"""The pairing token never shows in anything the programs print: not the headless server's
output while it serves pages and uploads with right and wrong tokens, not the application's
output while it starts and runs (offscreen, in a temporary home)."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process as sp  # noqa: E402

APP_PORT = 8765


class TokenNeverPrinted(unittest.TestCase):
    def setUp(self):
        self.tmp = sp.TempDir()

    def tearDown(self):
        self.tmp.cleanup()

    @staticmethod
    def exchange_when_listening(port, request, limit=30.0):
        """The reply to `request`, retried while the port doesn't accept yet."""
        deadline = time.monotonic() + limit
        while True:
            try:
                return sp.exchange(port, request, timeout=20)
            except ConnectionRefusedError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def assert_not_printed(self, token, *outputs):
        for text in outputs:
            self.assertNotIn(token, text)
            # Nor the start of it, as a cut-off or masked print might show.
            self.assertNotIn(token[:12], text)

    def test_headless_server(self):
        token = sp.TOKEN
        server = sp.ServerProcess(os.path.join(self.tmp.path, "photos"),
                                  sp.web_dir(self.tmp.path))
        try:
            port = server.port
            requests = [
                f"GET /?token={token} HTTP/1.1\r\n\r\n".encode(),
                f"GET /?token={token[:-1]}x HTTP/1.1\r\n\r\n".encode(),
                sp.upload_head(10, token=token[::-1]) + b"0123456789",
                sp.upload_head(10, token=token) + b"0123456789",
                sp.upload_head(10, token=token) + b"01234",
                b"GET /?token=" + token.encode() + b"\0 HTTP/1.1\r\n\r\n",
            ]
            for request in requests:
                sp.exchange(port, request, timeout=20)
            self.assertEqual(sp.status_of(sp.upload(port, sp.png(8, 8, 1))), 200)
        finally:
            code, out, errors = server.stop()
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("PORT "))
        self.assert_not_printed(token, out, errors)

    def test_application(self):
        if not sp.ARGS.app:
            self.skipTest("no application program given")
        home = os.path.join(self.tmp.path, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        out_path = os.path.join(self.tmp.path, "out")
        err_path = os.path.join(self.tmp.path, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            app = subprocess.Popen([os.path.abspath(sp.ARGS.app)], env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err, cwd=home)
            try:
                # Running until its settings are written (start-up is over).
                settings = os.path.join(home, ".config", "Zantrel", "settings.json")
                deadline = time.monotonic() + 60
                while not os.path.exists(settings) and app.poll() is None \
                        and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertTrue(os.path.exists(settings), "the application wrote no settings")
                with open(settings, encoding="utf-8") as f:
                    token = json.load(f)["token"]
                self.assertEqual(len(token), 32)
                # Served requests with the right and wrong tokens, so that whatever the
                # program prints while serving is in the output scanned below.
                self.assertEqual(sp.status_of(self.exchange_when_listening(
                    APP_PORT, f"GET /?token={token} HTTP/1.1\r\n\r\n".encode())), 200)
                self.assertEqual(sp.status_of(sp.exchange(
                    APP_PORT, f"GET /?token={token[:-1]}x HTTP/1.1\r\n\r\n".encode())), 403)
                body = sp.png(8, 8, 2)
                for sent_token, status in ((token[::-1], 403), (token, 200)):
                    reply = sp.exchange(APP_PORT, sp.upload_head(len(body), token=sent_token) +
                                        body, half_close=False, timeout=60)
                    self.assertEqual(sp.status_of(reply), status, reply[:300])
                stored = sp.listing(os.path.join(home, "Pictures", "Zantrel"))
                self.assertEqual(len(stored), 1, stored)
            finally:
                app.send_signal(signal.SIGTERM)
                try:
                    app.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    app.kill()
                    app.wait()
        with open(out_path, errors="replace") as f1, open(err_path, errors="replace") as f2:
            self.assert_not_printed(token, f1.read(), f2.read())


if __name__ == "__main__":
    sp.main()
