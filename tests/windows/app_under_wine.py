#!/usr/bin/env python3
"""zantrel.exe, as deployed for users, under Wine with a fresh Wine user (WINEPREFIX and
DISPLAY come from the caller; the prefix is new). From outside Wine it checks: settings.json
in %APPDATA%\\Zantrel, the port held against a second process, the page, the wrong-token
replies the Linux server gives, uploads of every accepted format stored byte-identical in
Pictures\\Zantrel, and an upload pasted into another program's window in front. A
screenshot of the window is written where --screenshot says."""
import getpass
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reliability"))
import server_process as sp  # noqa: E402
from wine_program import PORT, port_open, run_tests, wait_for  # noqa: E402

ARGS = None
REFUSAL_HEADERS = re.compile(
    rb"HTTP/1\.0 403 Forbidden\r\nServer: Zantrel\r\nDate: [^\r\n]+ GMT\r\n"
    rb"Content-Type: text/plain; charset=utf-8\r\nContent-Length: 21\r\n"
    rb"Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
    rb"X-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'; "
    rb"img-src 'self' blob:; style-src 'self'; script-src 'self'; connect-src 'self'; "
    rb"base-uri 'none'\r\n\r\nPairing link required\Z")
FORMATS = [("jpg", "image/jpeg"), ("png", "image/png"), ("webp", "image/webp"),
           ("tiff", "image/tiff"), ("gif", "image/gif"), ("heic", "image/heic")]


def wait_until(check, limit, what):
    value = wait_for(check, limit)
    if value is None:
        raise AssertionError(f"{what}: not within {limit} s")
    return value


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def windows_program(program, *args, **kwargs):
    """A Windows program of the build, with its DLLs found (scripts/wine-run.sh)."""
    return subprocess.run([ARGS.runner, ARGS.qt, program, *args], timeout=60, **kwargs)


def convert(name, path):
    # A gradient with a block, so every format holds real picture data.
    subprocess.run(["convert", "-size", "120x80", "gradient:#c03020-#2040d0", "-fill", "#f0d020",
                    "-draw", "rectangle 12,10 50,40", "-comment", name, path],
                   check=True, timeout=60)


class AppUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prefix = os.environ["WINEPREFIX"]
        user = os.path.join(prefix, "drive_c", "users", getpass.getuser())
        cls.settings = os.path.join(user, "AppData", "Roaming", "Zantrel", "settings.json")
        cls.photos = os.path.join(user, "Pictures", "Zantrel")
        # The program always takes 8765, so a busy port fails the run instead of skipping it.
        if os.path.exists(cls.settings):
            raise RuntimeError(f"the Wine user is not fresh: {cls.settings} exists")
        if port_open():
            raise RuntimeError(f"port {PORT} is in use on this machine; stop what holds it")
        cls.tmp = tempfile.mkdtemp(prefix="zantrel-wine-")
        cls.log = open(os.path.join(cls.tmp, "app.log"), "wb")
        cls.app = subprocess.Popen(["wine", os.path.join(ARGS.deploy, "zantrel.exe")],
                                   stdout=cls.log, stderr=cls.log, cwd=cls.tmp)
        wait_until(port_open, 90, "zantrel.exe listening on 8765")
        wait_until(lambda: os.path.exists(cls.settings), 30, "settings.json written")
        cls.token = json.loads(read_bytes(cls.settings))["token"]

    @classmethod
    def tearDownClass(cls):
        cls.app.terminate()
        try:
            cls.app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            cls.app.kill()
        cls.log.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_1_settings_are_written_under_appdata(self):
        text = read_bytes(self.settings).decode("ascii")
        settings = json.loads(text)
        self.assertRegex(settings["token"], r"\A[A-Za-z0-9_-]{32}\Z")
        self.assertEqual(settings["folder"], f"C:\\users\\{getpass.getuser()}\\Pictures\\Zantrel")
        self.assertEqual(settings["lang"], "vi")
        self.assertTrue(settings["auto"])
        self.assertFalse(text.endswith("\n"))

    def test_2_a_second_process_cannot_take_the_port(self):
        result = windows_program(ARGS.probe, "bind", str(PORT), capture_output=True)
        self.assertEqual(result.returncode, 3, result.stdout)

    def test_3_the_page_and_the_wrong_token_replies(self):
        page = sp.exchange(PORT, f"GET /?token={self.token} HTTP/1.1\r\n\r\n".encode())
        self.assertEqual(sp.status_of(page), 200)
        index = read_bytes(os.path.join(ARGS.deploy, "web", "index.html"))
        self.assertTrue(page.endswith(b"\r\n\r\n" + index))
        self.assertRegex(sp.exchange(PORT, b"GET /?token=nope HTTP/1.1\r\n\r\n"), REFUSAL_HEADERS)
        # The token cases of the Linux server's hostile-request table, with this token.
        sp.TOKEN = self.token
        import bad_requests_test as bad  # noqa: E402  (reads sp.TOKEN when imported)
        cases = [c for c in bad.CASES if c[2] == 403]
        self.assertGreaterEqual(len(cases), 10)
        for case in cases:
            with self.subTest(case[0]):
                reply = sp.exchange(PORT, case[1], timeout=20)
                self.assertEqual(sp.status_of(reply), 403, reply[:200])
                if case[1].startswith(b"POST"):
                    self.assertEqual(sp.json_of(reply), {"error": "Chưa ghép nối với PC"})
                else:
                    self.assertRegex(reply, REFUSAL_HEADERS)

    def upload(self, data, ctype):
        head = sp.upload_head(len(data), token=self.token, ctype=ctype)
        reply = sp.exchange(PORT, head + data, half_close=False, timeout=60)
        self.assertEqual(sp.status_of(reply), 200, reply[:300])
        return sp.json_of(reply)

    def test_4_every_format_is_stored_byte_identical(self):
        for extension, ctype in FORMATS:
            with self.subTest(extension):
                path = os.path.join(self.tmp, "upload." + extension)
                convert(extension, path)
                data = read_bytes(path)
                answer = self.upload(data, ctype)
                self.assertTrue(answer["saved"])
                # The program's own window is in front: nothing is pasted.
                self.assertFalse(answer["pasted"])
                stored = os.path.join(self.photos, answer["filename"])
                self.assertRegex(answer["filename"], r"\AIMG_\d{8}_\d{6}_[0-9a-f]{12}\.")
                self.assertEqual(read_bytes(stored), data)
        self.assertEqual([n for n in os.listdir(self.photos) if not n.startswith("IMG_")], [])

    def test_6_a_photo_is_pasted_into_the_window_in_front(self):
        target = os.path.join(self.tmp, "target")
        os.makedirs(target)
        probe = subprocess.Popen([ARGS.runner, ARGS.qt, ARGS.probe, "window", "Z:" + target])
        try:
            wait_until(lambda: os.path.exists(os.path.join(target, "ready")), 30,
                       "the paste target window")
            path = os.path.join(self.tmp, "paste.png")
            convert("paste", path)
            answer = self.upload(read_bytes(path), "image/png")
            self.assertTrue(answer["saved"])
            self.assertTrue(answer["pasted"])
            self.assertEqual(probe.wait(timeout=30), 0)
        finally:
            if probe.poll() is None:
                probe.kill()
        with open(os.path.join(target, "keys.txt")) as f:
            self.assertEqual(f.read(), "down 17\ndown 86\npaste\nup 86\nup 17\n")
        dib = read_bytes(os.path.join(target, "pasted.dib"))
        width, height, planes, bits = (int.from_bytes(dib[4:8], "little", signed=True),
                                       int.from_bytes(dib[8:12], "little", signed=True),
                                       int.from_bytes(dib[12:14], "little"),
                                       int.from_bytes(dib[14:16], "little"))
        self.assertEqual((width, abs(height), planes, bits), (120, 80, 1, 24))

    def test_7_screenshot_of_the_window(self):
        if not ARGS.screenshot:
            self.skipTest("no --screenshot")
        # Under Wine, Qt's GDI font engine draws the text fields empty; the screenshot is
        # taken from a start with the FreeType engine, which draws them.
        self.app.terminate()
        self.app.wait(timeout=30)
        self.assertTrue(wait_until(lambda: not port_open(), 30, "the first start ended"))
        env = dict(os.environ, QT_QPA_PLATFORM="windows:fontengine=freetype")
        type(self).app = subprocess.Popen(["wine", os.path.join(ARGS.deploy, "zantrel.exe")],
                                          stdout=self.log, stderr=self.log, cwd=self.tmp,
                                          env=env)
        wait_until(port_open, 90, "zantrel.exe listening again")

        def window():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Zantrel$"],
                                   capture_output=True, text=True, timeout=30)
            return found.stdout.split()
        windows = wait_until(window, 30, "a window titled Zantrel")

        # Painted and fitted: the window keeps its size for a while (a late line, such as
        # the public-network one, makes it grow once more).
        def geometry():
            return subprocess.run(["xdotool", "getwindowgeometry", windows[0]],
                                  capture_output=True, text=True, timeout=30).stdout
        last = [None]

        def settled():
            time.sleep(1.5)
            now = geometry()
            same, last[0] = now == last[0], now
            return same
        wait_until(settled, 30, "the window keeping its size")
        subprocess.run(["import", "-window", windows[0], ARGS.screenshot], check=True, timeout=60)
        self.assertGreater(os.path.getsize(ARGS.screenshot), 10000)


if __name__ == "__main__":
    run_tests({"deploy": True, "screenshot": False})
