#!/usr/bin/env python3
"""Malformed and hostile requests, each with the exact reply it must get (None: the
connection is closed without a reply). None may crash or hang the server: it answers
normally afterwards and ends cleanly."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process as sp  # noqa: E402

HEADER_TIMEOUT_MS = 1000
BODY_TIMEOUT_MS = 1000
T = sp.TOKEN
IMG = sp.png(8, 8, 5)
SHORT = "Ảnh truyền chưa đủ"
NOT_IMAGE = "Ảnh không hợp lệ hoặc vượt 25 MB"
BAD_DATA = "Dữ liệu ảnh không hợp lệ"
UNSUPPORTED = "Định dạng ảnh không được hỗ trợ"


def get(target, headers=b"", version=b"HTTP/1.1"):
    return b"GET " + target + b" " + version + b"\r\n" + headers + b"\r\n"


def post(body=IMG, length=None, token=T.encode(), ctype=b"image/png", target=b"/upload",
         extra=b"", token_header=b"X-Pair-Token"):
    """An upload; length False leaves Content-Length out, token None the token header."""
    head = b"POST " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    if token is not None:
        head += token_header + b": " + token + b"\r\n"
    if ctype is not None:
        head += b"Content-Type: " + ctype + b"\r\n"
    if length is None:
        length = str(len(body)).encode()
    if length is not False:
        head += b"Content-Length: " + length + b"\r\n"
    return head + extra + b"\r\n" + body


def headers(count, size=8):
    return b"".join(b"X-H%d: %s\r\n" % (i, b"v" * size) for i in range(count))


CHUNKED = b"%x\r\n%s\r\n0\r\n\r\n" % (len(IMG), IMG)

# (what, request, status, error text of a JSON reply or None, half-close after sending)
CASES = [
    # Sizes of the request line and headers
    ("request line over 8 KiB", get(b"/app.js?" + b"a" * 9000), 414),
    ("request line over 8 KiB that never ends", b"GET /" + b"a" * 20000, 414),
    ("query just under the line limit", get(b"/app.js?" + b"q" * 7000), 200),
    ("header line over 8 KiB", get(b"/app.js", b"X-Long: " + b"b" * 9000 + b"\r\n"), 431),
    ("100 headers", get(b"/app.js", headers(100)), 200),
    ("101 headers", get(b"/app.js", headers(101)), 431),
    ("head over 64 KiB", get(b"/app.js", headers(80, 1000)), 431),
    # Line ends and control bytes
    ("bare LF line ends", b"GET /app.js HTTP/1.1\nHost: x\n\n", 200),
    ("leading empty lines", b"\r\n\r\n" + get(b"/app.js"), 200),
    ("bare CR inside a header value", get(b"/app.js", b"X-A: a\rb\r\n"), 400),
    ("bare CR as the only line end", b"GET /app.js HTTP/1.1\rHost: x\r\r", 400),
    ("NUL in the target", get(b"/app.js\0"), 400),
    ("NUL in a header value", get(b"/app.js", b"X-A: a\0b\r\n"), 400),
    ("NUL in a header name", get(b"/app.js", b"X-\0A: b\r\n"), 400),
    ("NUL before the request line", b"\0" + get(b"/app.js"), 400),
    ("DEL in a header value", get(b"/app.js", b"X-A: \x7f\r\n"), 400),
    # Request line shape
    ("no version", b"GET /app.js\r\n\r\n", 400),
    ("version 2.0", get(b"/app.js", version=b"HTTP/2.0"), 505),
    ("version 0.9", get(b"/app.js", version=b"HTTP/0.9"), 505),
    ("version in lower case", get(b"/app.js", version=b"http/1.1"), 400),
    ("version with two minor digits", get(b"/app.js", version=b"HTTP/1.10"), 400),
    ("two spaces", b"GET  /app.js HTTP/1.1\r\n\r\n", 400),
    ("tabs between the parts", b"GET\t/app.js\tHTTP/1.1\r\n\r\n", 400),
    ("method with a stray character", b"G@T /app.js HTTP/1.1\r\n\r\n", 400),
    ("header without a colon", get(b"/app.js", b"Host\r\n"), 400),
    ("space before the colon", get(b"/app.js", b"Host : x\r\n"), 400),
    ("empty header name", get(b"/app.js", b": x\r\n"), 400),
    ("folded header line", get(b"/app.js", b"X-A: 1\r\n  2\r\n"), 400),
    # Methods
    ("HEAD", b"HEAD / HTTP/1.1\r\n\r\n", 501),
    ("PUT", b"PUT /upload HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 501),
    ("DELETE", b"DELETE /upload HTTP/1.1\r\n\r\n", 501),
    ("OPTIONS *", b"OPTIONS * HTTP/1.1\r\n\r\n", 501),
    ("CONNECT", b"CONNECT evil.example:443 HTTP/1.1\r\n\r\n", 501),
    ("method in lower case", b"get /app.js HTTP/1.1\r\n\r\n", 501),
    # Targets
    ("absolute-form target", get(b"http://evil.example:8765/app.js"), 200),
    ("absolute-form upload", post(target=b"http://evil.example/upload"), 200),
    ("network-path target", get(b"//evil.example/app.js"), 200),
    ("fragment", get(b"/app.js#top"), 200),
    ("percent-encoded dot", get(b"/app%2Ejs"), 404),
    ("percent-encoded letter", get(b"/%61pp.js"), 404),
    ("percent-encoded upload path", post(target=b"/%75pload"), 404),
    ("dot segments", get(b"/../web/app.js"), 404),
    ("current-folder segment", get(b"/./app.js"), 404),
    ("encoded traversal", get(b"/%2e%2e/%2e%2e/etc/passwd"), 404),
    ("backslash traversal", get(b"/..\\..\\etc\\passwd"), 404),
    ("non-ASCII path", get("/ảnh".encode()), 404),
    ("page under its file name", get(b"/index.html"), 404),
    ("upload in other case", post(target=b"/Upload"), 404),
    ("upload with a trailing slash", post(target=b"/upload/"), 404),
    ("upload with a parameter", post(target=b"/upload;x"), 404),
    ("upload with a query", post(target=b"/upload?x=1"), 200),
    # Lengths
    ("the same length twice", post(extra=b"Content-Length: %d\r\n" % len(IMG)), 200),
    ("conflicting lengths, the true one first", post(extra=b"Content-Length: 3\r\n"), 200),
    ("conflicting lengths, a short one first",
     post(length=b"3", extra=b"Content-Length: %d\r\n" % len(IMG)), 400, BAD_DATA),
    ("a list of lengths", post(length=b"%d, %d" % (len(IMG), len(IMG))), 413),
    ("chunked without a length",
     post(body=CHUNKED, length=False, extra=b"Transfer-Encoding: chunked\r\n"), 413),
    ("chunked with a length",
     post(body=CHUNKED, extra=b"Transfer-Encoding: chunked\r\n"), 400, BAD_DATA),
    ("negative length", post(body=b"", length=b"-5"), 413),
    ("minus zero", post(body=b"", length=b"-0"), 413),
    ("zero length", post(body=b"", length=b"0"), 413),
    ("missing length", post(length=False), 413),
    ("empty length", post(length=b""), 413),
    ("hexadecimal length", post(length=b"0x10"), 413),
    ("length with an exponent", post(length=b"1e3"), 413),
    ("one byte over 25 MiB", post(body=b"", length=b"26214401"), 413),
    ("length past 64 bits", post(body=b"", length=b"99999999999999999999999"), 413),
    ("length with white space and sign", post(length=b" +%d\t" % len(IMG)), 200),
    ("bytes beyond the length", post(body=IMG + b"extra bytes"), 200),
    # Tokens
    ("wrong token and 100 MiB", post(body=b"", token=b"nope", length=b"104857600"), 403),
    ("no token", post(token=None), 403, "Chưa ghép nối với PC"),
    ("empty token", post(token=b""), 403),
    ("last character differs", post(token=T[:-1].encode() + b"!"), 403),
    ("first character differs", post(token=b"!" + T[1:].encode()), 403),
    ("prefix of the token", post(token=T[:-1].encode()), 403),
    ("token with one more character", post(token=T.encode() + b"x"), 403),
    ("token ending in UTF-8", post(token=(T[:-1] + "é").encode()), 403),
    ("token ending in a Latin-1 byte", post(token=T[:-1].encode() + b"\xe9"), 403),
    ("token in the query, not the header", post(token=None, target=b"/upload?token=" + T.encode()), 403),
    ("wrong token first, right one second",
     post(token=b"nope", extra=b"X-Pair-Token: " + T.encode() + b"\r\n"), 403),
    ("token header in lower case", post(token_header=b"x-pair-token"), 200),
    ("page with a wrong token", get(b"/?token=nope"), 403),
    ("page with an empty token", get(b"/?token="), 403),
    ("page with a non-ASCII token", get(b"/?token=" + T[:-1].encode() + b"%C3%A9"), 403),
    ("page with a NUL after the token", get(b"/?token=" + T.encode() + b"%00"), 403),
    ("page with an empty then the right token", get(b"/?token=&token=" + T.encode()), 200),
    # Types and data
    ("octet-stream type", post(ctype=b"application/octet-stream"), 400, NOT_IMAGE),
    ("type in upper case", post(ctype=b"IMAGE/PNG"), 400, NOT_IMAGE),
    ("no type", post(ctype=None), 400, NOT_IMAGE),
    ("multipart form", post(ctype=b"multipart/form-data; boundary=x"), 400, NOT_IMAGE),
    ("not an image", post(body=b"<?php system($_GET['c']); ?>"), 400, BAD_DATA),
    ("truncated image", post(body=IMG[:-20]), 400, BAD_DATA),
    # Ends and silences
    ("nothing at all", b"", None),
    ("only empty lines", b"\r\n\r\n\r\n", None),
    ("head cut off", b"GET /app.js HTTP/1.1\r\nHost: x", 400),
    ("head that stops coming", b"GET /app.js HTTP/1.1\r\nHost: x", 408, None, False),
    ("body shorter than announced", post(body=IMG[:30], length=b"%d" % len(IMG)), 400, SHORT),
    ("body that stops coming", post(body=IMG[:30], length=b"%d" % len(IMG)), None, None, False),
]


class BadRequests(unittest.TestCase):
    def setUp(self):
        self.tmp = sp.TempDir()
        self.server = sp.ServerProcess(os.path.join(self.tmp.path, "photos"),
                                       sp.web_dir(self.tmp.path),
                                       body_timeout_ms=BODY_TIMEOUT_MS,
                                       header_timeout_ms=HEADER_TIMEOUT_MS)

    def tearDown(self):
        self.server.kill()
        self.tmp.cleanup()

    def test_each_request_gets_its_reply_and_the_server_goes_on(self):
        self.assertGreaterEqual(len(CASES), 40)
        for case in CASES:
            what, request, status = case[:3]
            error = case[3] if len(case) > 3 else None
            half_close = case[4] if len(case) > 4 else True
            with self.subTest(what):
                reply = sp.exchange(self.server.port, request, half_close=half_close, timeout=20)
                self.assertEqual(sp.status_of(reply), status, reply[:200])
                if error is not None:
                    self.assertEqual(sp.json_of(reply)["error"], error)
            self.assertTrue(self.server.alive(), f"the server died after: {what}")
        files = sp.listing(os.path.join(self.tmp.path, "photos"))
        self.assertEqual([f for f in files if not f.startswith("IMG_")], [])
        self.assertEqual(sp.status_of(sp.exchange(self.server.port, get(b"/app.js"))), 200)
        code, _, errors = self.server.stop()
        self.assertEqual(code, 0, errors[-3000:])


if __name__ == "__main__":
    sp.main()
