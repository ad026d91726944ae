#!/usr/bin/env python3
"""Faults around the headless server: a full disk, a read-only folder, a folder deleted
while running, hundreds of idle connections, and the process killed while it writes. Each
test reports what the fault left on disk."""
import hashlib
import os
import resource
import select
import shutil
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process as sp  # noqa: E402

WRITE_FAILED = "PC không ghi được ảnh vào thư mục"


def report(text):
    print("\nfault: " + text, file=sys.stderr)


class Faults(unittest.TestCase):
    def setUp(self):
        self.tmp = sp.TempDir()
        self.web = sp.web_dir(self.tmp.path)
        self.mounts = []
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.kill()
        for mount in reversed(self.mounts):
            subprocess.run(["umount", "-l", mount], check=False)
        self.tmp.cleanup()

    def start(self, folder, **options):
        server = sp.ServerProcess(folder, self.web, **options)
        self.servers.append(server)
        return server

    def small_tmpfs(self, size):
        """A tmpfs of `size` mounted in the temp folder; skips the test where that isn't
        possible (not root, no mount rights)."""
        if os.geteuid() != 0:
            self.skipTest("mounting needs root")
        mount = os.path.join(self.tmp.path, "mnt")
        os.makedirs(mount)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs",
                               mount], capture_output=True)
        if done.returncode != 0:
            self.skipTest("tmpfs can't be mounted here: " + done.stderr.decode().strip())
        self.mounts.append(mount)
        return mount

    def assert_refused_with_500(self, reply):
        self.assertEqual(sp.status_of(reply), 500, reply[:300])
        self.assertEqual(sp.json_of(reply), {"error": WRITE_FAILED})

    def test_full_disk_gives_500_and_leaves_no_file(self):
        folder = os.path.join(self.small_tmpfs("512k"), "photos")
        server = self.start(folder)
        first = sp.upload(server.port, sp.png(16, 16, 1))
        self.assertEqual(sp.status_of(first), 200)
        kept = sp.json_of(first)["filename"]
        self.assert_refused_with_500(sp.upload(server.port, sp.png(600, 600, 2)))  # ~1 MB
        self.assertEqual(sp.listing(folder), [kept])
        # The space of the removed temporary file is free again.
        self.assertEqual(sp.status_of(sp.upload(server.port, sp.png(16, 16, 3))), 200)
        report(f"disk full: 500; left on disk {sp.listing(folder)} (two small photos, no "
               "temporary file)")

    def test_read_only_folder_gives_500(self):
        mount = self.small_tmpfs("1m")
        folder = os.path.join(mount, "photos")
        os.makedirs(folder)
        subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
        server = self.start(folder)
        self.assert_refused_with_500(sp.upload(server.port, sp.png(16, 16, 4)))
        # A folder that doesn't exist yet can't be made there either.
        other = self.start(os.path.join(mount, "new", "photos"))
        self.assert_refused_with_500(sp.upload(other.port, sp.png(16, 16, 5)))
        self.assertEqual(sp.listing(mount), ["photos"])
        self.assertEqual(sp.listing(folder), [])
        report("read-only folder: 500 for an existing and a missing folder; nothing left")

    def test_deleted_folder_is_made_again_by_the_next_upload(self):
        folder = os.path.join(self.tmp.path, "deep", "photos")
        server = self.start(folder)
        self.assertEqual(sp.status_of(sp.upload(server.port, sp.png(16, 16, 6))), 200)
        shutil.rmtree(os.path.join(self.tmp.path, "deep"))
        reply = sp.upload(server.port, sp.png(16, 16, 7))
        self.assertEqual(sp.status_of(reply), 200)
        self.assertEqual(sp.listing(folder), [sp.json_of(reply)["filename"]])
        report(f"deleted folder: made again; left on disk {sp.listing(folder)}")

    def test_idle_connections_neither_block_an_upload_nor_stay(self):
        header_wait = 3.0
        server = self.start(os.path.join(self.tmp.path, "photos"),
                            header_timeout_ms=int(header_wait * 1000))
        self.assertEqual(sp.status_of(sp.exchange(server.port, b"GET /app.js HTTP/1.0\r\n\r\n")),
                         200)
        threads, fds = server.settled_counts()
        idle = [sp.connect(server.port) for _ in range(300)]
        try:
            opened = time.monotonic()
            # Every idle connection has been taken on and holds its thread.
            deadline = time.monotonic() + 20
            while server.threads() < threads + 300 and time.monotonic() < deadline:
                time.sleep(0.05)
            held = server.threads() - threads
            reply = sp.upload(server.port, sp.png(16, 16, 8))
            self.assertEqual(sp.status_of(reply), 200)
            self.assertGreaterEqual(held, 300)
            # Each is closed, without a reply, by the bounded wait for its request line.
            for s in idle:
                self.assertEqual(sp.read_reply(s, timeout=header_wait + 30), b"")
            closed_after = time.monotonic() - opened
        finally:
            for s in idle:
                s.close()
        after = server.wait_for_resources(threads, fds)
        self.assertLessEqual(after[0], threads)
        self.assertLessEqual(after[1], fds)
        report(f"300 idle connections: upload answered 200 while {held} connection threads "
               f"were held; all closed without a reply {closed_after:.1f} s after opening "
               f"(header wait {header_wait} s); threads {threads} -> {after[0]}, "
               f"descriptors {fds} -> {after[1]}")

    def test_a_flood_beyond_the_usual_file_limit_does_not_hold_up_an_upload(self):
        """Started with the common soft limit of 1,024 open files, the server raises it: more
        idle connections than that don't keep an upload waiting until they time out."""
        old_soft = 1024
        flood = 1300
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < flood + 200:
            self.skipTest(f"the hard limit on open files ({hard}) is below the flood")
        if soft != resource.RLIM_INFINITY and soft < flood + 200:
            # This side of the idle connections needs its descriptors too.
            resource.setrlimit(resource.RLIMIT_NOFILE, (flood + 200, hard))
            self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        header_wait = 10.0
        server = self.start(os.path.join(self.tmp.path, "photos"),
                            header_timeout_ms=int(header_wait * 1000), open_files=old_soft)
        raised, server_hard = server.open_files_limit()
        idle = []
        try:
            for _ in range(flood):
                idle.append(sp.connect(server.port))
            started = time.monotonic()
            reply = sp.upload(server.port, sp.png(16, 16, 9), timeout=header_wait + 60)
            waited = time.monotonic() - started
            # The order matters, not the time: the reply came while every idle connection was
            # still held open, not after the header wait had closed some of them.
            poller = select.poll()  # select() takes no descriptor above 1,023
            for s in idle:
                poller.register(s, select.POLLIN)
            closed_before = len(poller.poll(0))
        finally:
            for s in idle:
                s.close()
        self.assertEqual(sp.status_of(reply), 200, reply[:300])
        self.assertEqual(closed_before, 0, "the upload was answered only after idle "
                         "connections had timed out")
        self.assertEqual(raised, min(server_hard or 65536, 65536))
        report(f"{flood} idle connections, soft limit {old_soft} raised to {raised}: upload "
               f"answered 200 after {waited:.2f} s, none of the idle connections closed "
               f"before it (header wait {header_wait} s)")

    def test_killed_while_writing_leaves_no_partial_photo(self):
        folder = os.path.join(self.tmp.path, "photos")
        server = self.start(folder)
        bases = [sp.png(800, 800, 10 + k) for k in range(4)]  # ~2 MB each
        sent = {}
        lock = threading.Lock()
        stored = []

        def client(n):
            for k in range(1000):
                body = sp.unique_png(bases[(n + k) % len(bases)], f"kill {n}.{k}")
                with lock:
                    sent[hashlib.sha256(body).hexdigest()] = body
                try:
                    reply = sp.upload(server.port, body, timeout=30)
                except OSError:
                    return
                if sp.status_of(reply) != 200:
                    return
                with lock:
                    stored.append(sp.json_of(reply)["filename"])

        clients = [threading.Thread(target=client, args=(n,)) for n in range(12)]
        for c in clients:
            c.start()
        deadline = time.monotonic() + 60
        while len(stored) < 8 and time.monotonic() < deadline:
            time.sleep(0.02)
        # SIGKILL the moment a photo is being written, so that the kill falls within a write.
        deadline = time.monotonic() + 20
        writing = False
        while not writing and time.monotonic() < deadline:
            writing = any(f.startswith(".receiving-") for f in sp.listing(folder))
        server.kill()
        for c in clients:
            c.join()
        # Without a temporary file seen, the kill may have fallen between writes and the test
        # would show nothing about a write cut short.
        self.assertTrue(writing, "no photo was being written within 20 s")

        files = sp.listing(folder)
        temps = [f for f in files if f.startswith(".receiving-")]
        finals = [f for f in files if not f.startswith(".receiving-")]
        self.assertGreaterEqual(len(stored), 8)
        for name in finals:
            self.assertRegex(name, r"^IMG_\d{8}_\d{6}_[0-9a-f]{12}\.png$")
            with open(os.path.join(folder, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            self.assertIn(digest, sent, f"{name} is not whole")
        self.assertTrue(set(stored) <= set(finals))
        report(f"SIGKILL while writing: {len(sent)} uploads begun, {len(stored)} answered 200, "
               f"{len(finals)} photos on disk, each whole; {len(temps)} temporary files left")


if __name__ == "__main__":
    sp.main()
