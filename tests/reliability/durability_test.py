#!/usr/bin/env python3
"""What the phone is told is saved survives a power cut: the photo's folder, which holds its
new name, is synced after the rename and before the reply, and the settings file's folder
likewise. Read from the system calls of the real programs (strace). Temporary files that an
earlier run left behind are removed when the server starts."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process as sp  # noqa: E402

CALLS = "trace=openat,rename,renameat,renameat2,fsync,fdatasync,close,write,sendto,sendmsg"
LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")
# A call that another thread's call interrupted in the trace: its start and its end.
UNFINISHED = re.compile(r"^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*?)\)?\s+=\s+(-?\d+)")


def strace(trace):
    return ["strace", "-f", "-qq", "-s", "64", "-o", trace, "-e", CALLS]


def calls_by_thread(trace):
    """{thread id: [(call, arguments, result), ...]} in the order each thread made them."""
    threads = {}
    pending = {}
    with open(trace, errors="replace") as f:
        for line in f:
            m = UNFINISHED.match(line)
            if m:
                pending[m.group(1)] = m.group(3)
                continue
            m = RESUMED.match(line)
            if m:
                entry = (m.group(2), pending.pop(m.group(1), "") + m.group(3), int(m.group(4)))
            else:
                m = LINE.match(line)
                if not m:
                    continue
                entry = (m.group(2), m.group(3), int(m.group(4)))
            threads.setdefault(m.group(1), []).append(entry)
    return threads


def sync_order(threads, new_name, folder):
    """For the thread that renamed a file onto `new_name`: the positions of the rename, of the
    fsync of a descriptor opened on `folder` after it, and of the first later write or send
    (None where missing), with that thread's calls."""
    for calls in threads.values():
        renamed = next((i for i, (call, args, result) in enumerate(calls)
                        if call.startswith("rename") and new_name in args and result == 0),
                       None)
        if renamed is None:
            continue
        folder_fds = {}
        synced = None
        for i, (call, args, result) in enumerate(calls):
            if call == "openat" and f'"{folder}"' in args and "O_DIRECTORY" in args:
                folder_fds[str(result)] = i
            if i > renamed and call in ("fsync", "fdatasync") and result == 0 \
                    and args.split(",")[0] in folder_fds and synced is None:
                synced = i
        later_output = next((i for i, (call, _, _) in enumerate(calls)
                             if i > renamed and call in ("write", "sendto", "sendmsg")), None)
        # What the thread did from the rename on, by call name: enough to see what is
        # missing, without the data it wrote.
        return renamed, synced, later_output, [call for call, _, _ in calls[renamed:renamed + 12]]
    return None, None, None, []


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class Durability(unittest.TestCase):
    def setUp(self):
        self.tmp = sp.TempDir()

    def tearDown(self):
        self.tmp.cleanup()

    def test_photo_folder_is_synced_before_the_reply(self):
        folder = os.path.join(self.tmp.path, "photos")
        trace = os.path.join(self.tmp.path, "trace")
        server = sp.ServerProcess(folder, sp.web_dir(self.tmp.path), prefix=strace(trace))
        try:
            reply = sp.upload(server.port, sp.png(8, 8, 1))
        finally:
            server.stop()
        self.assertEqual(sp.status_of(reply), 200, reply[:200])
        name = sp.json_of(reply)["filename"]
        renamed, synced, replied, calls = sync_order(calls_by_thread(trace), name, folder)
        self.assertIsNotNone(renamed, "no rename onto the photo's name")
        self.assertIsNotNone(synced, f"the folder was not synced after the rename: {calls}")
        self.assertIsNotNone(replied, "no reply written by the handler thread")
        self.assertLess(synced, replied, "the reply went out before the folder was synced")

    def test_settings_folder_is_synced_after_writing(self):
        if not sp.ARGS.app:
            self.skipTest("no application program given")
        home = os.path.join(self.tmp.path, "home")
        config = os.path.join(home, ".config")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8",
                   XDG_CONFIG_HOME=config)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        trace = os.path.join(self.tmp.path, "trace")
        settings = os.path.join(config, "Zantrel", "settings.json")
        # A group of its own: strace detaches on a signal and would leave the application
        # running, so the signal goes to both.
        app = subprocess.Popen(strace(trace) + [os.path.abspath(sp.ARGS.app)], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=home, start_new_session=True)
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(settings) and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertTrue(os.path.exists(settings), "the application wrote no settings")
            time.sleep(1)
        finally:
            os.killpg(app.pid, signal.SIGTERM)
            try:
                app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(app.pid, signal.SIGKILL)
                app.wait()
        renamed, synced, _, calls = sync_order(calls_by_thread(trace), "settings.json",
                                               os.path.dirname(settings))
        self.assertIsNotNone(renamed, "no rename onto settings.json")
        self.assertIsNotNone(synced, f"the settings folder was not synced: {calls}")


class Leftovers(unittest.TestCase):
    def test_stale_temporary_uploads_are_removed_at_start(self):
        tmp = sp.TempDir()
        self.addCleanup(tmp.cleanup)
        folder = os.path.join(tmp.path, "photos")
        os.makedirs(folder)
        hour_ago = time.time() - 3600
        files = {".receiving-0123abcd": hour_ago, ".receiving-fresh": time.time(),
                 "IMG_20260101_000000_0123456789ab.png": hour_ago, ".settings-x": hour_ago}
        for name, when in files.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"partial")
            os.utime(path, (when, when))
        server = sp.ServerProcess(folder, sp.web_dir(tmp.path))
        server.stop()
        # The fresh one may belong to an upload in flight elsewhere; photos and other files
        # are never touched.
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(n for n in files if n != ".receiving-0123abcd"))


if __name__ == "__main__":
    sp.main()
