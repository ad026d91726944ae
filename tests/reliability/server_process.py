"""The headless photo server as a child process, and raw loopback HTTP for the reliability
tests. Standard library only.

Every test program takes the same arguments, given by CMake:
    --server PATH   the zantrel-photo-server program
    --images PATH   the program that writes small valid images into a folder
followed by unittest's own arguments.
"""
import argparse
import json
import os
import random
import resource
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

TOKEN = "Rel1ab1l1ty-T0ken_abcdefghijklmn"
ARGS = None


def main():
    """Parses our own arguments, then runs the module's tests with unittest."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--images", required=True)
    parser.add_argument("--app")
    ARGS, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


class TempDir:
    """A temporary folder, removed with everything in it by cleanup()."""

    def __init__(self, prefix="zantrel-rel-"):
        self.path = tempfile.mkdtemp(prefix=prefix)

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


def web_dir(base):
    """A page folder with the three page files."""
    path = os.path.join(base, "web")
    os.makedirs(path, exist_ok=True)
    for name, text in (("index.html", "<!doctype html><title>p</title>"),
                       ("app.js", "'use strict';"), ("style.css", "body{}")):
        with open(os.path.join(path, name), "w") as f:
            f.write(text)
    return path


class ServerProcess:
    """zantrel-photo-server on a free loopback port; stop() ends it and returns its output."""

    def __init__(self, folder, web, token=TOKEN, body_timeout_ms=None, header_timeout_ms=None,
                 open_files=None, prefix=()):
        """open_files: the soft limit on open files that the server starts with (the hard
        limit stays), as a login session commonly sets it. prefix: a program that runs the
        server (strace with its arguments)."""
        cmd = [*prefix, ARGS.server, "--port", "0", "--host", "127.0.0.1", "--folder", folder,
               "--token", token, "--web", web]
        if body_timeout_ms is not None:
            cmd += ["--body-timeout-ms", str(body_timeout_ms)]
        if header_timeout_ms is not None:
            cmd += ["--header-timeout-ms", str(header_timeout_ms)]
        self.errors_file = tempfile.TemporaryFile()
        # stdin stays a pipe: the server stops when it reaches its end.
        def limit_open_files():
            _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, hard))

        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.errors_file,
                                     preexec_fn=limit_open_files if open_files else None)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("PORT "):
            self.proc.kill()
            raise RuntimeError("the server did not start: " + line + self.errors())
        self.first_line = line
        self.port = int(line.split()[1])
        self.pid = self.proc.pid

    def errors(self):
        self.errors_file.seek(0)
        return self.errors_file.read().decode(errors="replace")

    def alive(self):
        return self.proc.poll() is None

    def threads(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
        raise RuntimeError("no thread count")

    def open_files_limit(self):
        """The server's (soft, hard) limit on open files; "unlimited" reads as None."""
        with open(f"/proc/{self.pid}/limits") as f:
            for line in f:
                if line.startswith("Max open files"):
                    soft, hard = line.split()[3:5]
                    return tuple(None if v == "unlimited" else int(v) for v in (soft, hard))
        raise RuntimeError("no open-file limit")

    def fds(self):
        return len(os.listdir(f"/proc/{self.pid}/fd"))

    def settled_counts(self, limit=10.0):
        """(threads, descriptors) once the connection threads of earlier requests have
        ended: the first pair that holds for half a second."""
        start = time.monotonic()
        last = (self.threads(), self.fds())
        while time.monotonic() - start < limit:
            time.sleep(0.5)
            now = (self.threads(), self.fds())
            if now == last:
                return now
            last = now
        return last

    def wait_for_resources(self, threads, fds, limit=30.0):
        """Waits until the process holds at most `threads` threads and `fds` descriptors
        (connection threads are detached and drain on their own); returns the last counts."""
        deadline = time.monotonic() + limit
        while True:
            now = (self.threads(), self.fds())
            if (now[0] <= threads and now[1] <= fds) or time.monotonic() > deadline:
                return now
            time.sleep(0.1)

    def stop(self):
        """Ends the server as a parent would (stdin closed) and returns (exit code, stdout,
        stderr)."""
        if self.alive():
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        out = self.first_line + self.proc.stdout.read().decode(errors="replace")
        self.proc.stdout.close()
        errors = self.errors()
        self.errors_file.close()
        return self.proc.returncode, out, errors

    def kill(self):
        if self.alive():
            self.proc.kill()
        self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.errors_file):
            if stream.closed:
                continue
            try:
                stream.close()
            except OSError:
                pass


def connect(port, timeout=30.0):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_reply(sock, timeout=30.0):
    """Everything until the server closes; b"" when it closed without a reply."""
    sock.settimeout(timeout)
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            return data
        if not chunk:
            return data
        data += chunk


def status_of(reply):
    """The status code of a raw reply, or None for no reply."""
    if not reply:
        return None
    return int(reply.split(b" ", 2)[1])


def json_of(reply):
    return json.loads(reply.split(b"\r\n\r\n", 1)[1].decode("utf-8"))


def exchange(port, request, half_close=True, timeout=30.0):
    """Sends raw bytes and returns the whole raw reply."""
    with connect(port, timeout) as s:
        try:
            s.sendall(request)
            if half_close:
                s.shutdown(socket.SHUT_WR)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return read_reply(s, timeout)


def upload_head(length, token=TOKEN, ctype="image/png", target="/upload", extra=b""):
    return (f"POST {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pair-Token: {token}\r\n"
            f"Content-Type: {ctype}\r\nContent-Length: {length}\r\n").encode() + extra + b"\r\n"


def upload(port, body, ctype="image/png", timeout=60.0):
    """One complete upload; returns the raw reply."""
    return exchange(port, upload_head(len(body), ctype=ctype) + body, half_close=False,
                    timeout=timeout)


def png(width, height, seed):
    """A valid PNG of noise: unique per seed and hardly compressible, so its size is about
    width * height * 3 bytes."""
    noise = random.Random(seed)
    row_bytes = width * 3
    rows = b"".join(b"\0" + noise.randbytes(row_bytes) for _ in range(height))

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload)))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


def unique_png(image, label):
    """`image` with a text chunk after its header, so that every body differs."""
    payload = b"Comment\0" + label.encode()
    text = (struct.pack(">I", len(payload)) + b"tEXt" + payload +
            struct.pack(">I", zlib.crc32(b"tEXt" + payload)))
    return image[:33] + text + image[33:]


def jpeg_images():
    """Valid JPEGs written by the images program, as bytes."""
    folder = tempfile.mkdtemp(prefix="zantrel-rel-images-")
    try:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([ARGS.images, folder], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = []
        for name in ("small.jpg", "progressive.jpg"):
            with open(os.path.join(folder, name), "rb") as f:
                out.append(f.read())
        return out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def unique_jpeg(jpeg, label):
    """`jpeg` with a comment segment after its start marker, so that every body differs."""
    text = label.encode()
    return jpeg[:2] + b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text + jpeg[2:]


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def readable(sock):
    return bool(select.select([sock], [], [], 0)[0])
