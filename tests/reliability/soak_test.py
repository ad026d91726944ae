#!/usr/bin/env python3
"""Soak: 2,000 uploads at 16 connections at a time against the headless server, of which
about 10 % close in the middle of the body and about 5 % pause longer than the body wait.
Afterwards every 200 reply has its stored file with the very bytes sent, nothing else is
stored, no temporary file is left, the server still answers and holds no more threads or
descriptors than before."""
import os
import socket
import struct
import sys
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process as sp  # noqa: E402

UPLOADS = 2000
CONNECTIONS = 16
BODY_TIMEOUT_MS = 300          # injected: the real wait is 30 s
PAUSE_SECONDS = 1.0            # well past the body wait


def kind_of(i):
    if i % 10 == 3:
        return "close"
    if i % 20 == 7:
        return "pause"
    return "ok"


class Soak(unittest.TestCase):
    def setUp(self):
        self.tmp = sp.TempDir()
        self.folder = os.path.join(self.tmp.path, "photos")
        self.server = sp.ServerProcess(self.folder, sp.web_dir(self.tmp.path),
                                       body_timeout_ms=BODY_TIMEOUT_MS)
        self.jpegs = sp.jpeg_images()
        self.small_png = sp.png(24, 16, 1)
        self.large_png = sp.png(200, 200, 2)  # about 120 KB, so a close can fall mid-body

    def tearDown(self):
        self.server.kill()
        self.tmp.cleanup()

    def body(self, i):
        label = f"soak upload {i}"
        if i % 25 == 0:
            return sp.unique_png(self.large_png, label), "image/png"
        if i % 2 == 0:
            return sp.unique_png(self.small_png, label), "image/png"
        return sp.unique_jpeg(self.jpegs[i % len(self.jpegs)], label), "image/jpeg"

    def run_one(self, i):
        body, ctype = self.body(i)
        kind = kind_of(i)
        head = sp.upload_head(len(body), ctype=ctype)
        with sp.connect(self.server.port) as s:
            if kind == "ok":
                s.sendall(head + body)
                return i, kind, sp.read_reply(s), body
            s.sendall(head + body[: len(body) // 2])
            if kind == "close":
                if i % 20 == 3:  # half of them reset the connection instead of closing it
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return i, kind, None, body
            time.sleep(PAUSE_SECONDS)
            try:
                s.sendall(body[len(body) // 2:])
            except OSError:
                pass  # the server has already closed
            return i, kind, sp.read_reply(s), body

    def test_soak(self):
        port = self.server.port
        for i in range(3):  # warm up: image plugins loaded, folder made
            self.assertEqual(sp.status_of(sp.upload(port, sp.unique_png(self.small_png, f"w{i}"))), 200)
        for name in sp.listing(self.folder):
            os.remove(os.path.join(self.folder, name))
        threads_before, fds_before = self.server.settled_counts()

        started = time.monotonic()
        with ThreadPoolExecutor(CONNECTIONS) as pool:
            results = list(pool.map(self.run_one, range(UPLOADS)))
        elapsed = time.monotonic() - started

        outcomes = {}
        stored = {}  # file name -> bytes sent
        for i, kind, reply, body in results:
            status = sp.status_of(reply) if reply is not None else "gone"
            outcomes[(kind, status)] = outcomes.get((kind, status), 0) + 1
            if kind == "ok":
                self.assertEqual(status, 200, f"upload {i}: {reply[:300]!r}")
            if kind == "pause":
                self.assertIsNone(status, f"paused upload {i} got a reply: {reply[:300]!r}")
            if status == 200:
                name = sp.json_of(reply)["filename"]
                self.assertNotIn(name, stored)
                stored[name] = body

        files = sp.listing(self.folder)
        self.assertEqual([f for f in files if f.startswith(".receiving-")], [])
        self.assertEqual(sorted(stored), files, "stored files differ from the 200 replies")
        for name, body in stored.items():
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), body, name)

        self.assertEqual(sp.status_of(sp.exchange(port, b"GET /app.js HTTP/1.0\r\n\r\n")), 200)
        threads_after, fds_after = self.server.wait_for_resources(threads_before, fds_before)
        print(f"\nsoak: {UPLOADS} uploads at {CONNECTIONS} connections in {elapsed:.1f} s; "
              f"outcomes (kind, status): {sorted(outcomes.items(), key=str)}; "
              f"{len(stored)} files stored; threads {threads_before} -> {threads_after}, "
              f"descriptors {fds_before} -> {fds_after}", file=sys.stderr)
        self.assertLessEqual(threads_after, threads_before)
        self.assertLessEqual(fds_after, fds_before)

        code, _, errors = self.server.stop()
        self.assertEqual(code, 0, errors[-3000:])


if __name__ == "__main__":
    sp.main()
