#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

    fuzz/make_seeds.py BUILD_DIR OUT_DIR

OUT_DIR/http_request gets real requests (the page, its files, uploads, refusals);
OUT_DIR/photo_check valid images of every format, written by BUILD_DIR/fuzz_seed_images
through Qt (and by ImageMagick too when `convert` is installed); OUT_DIR/settings settings
files as the program writes them and as older or damaged ones look.
"""
import os
import shutil
import subprocess
import sys

TOKEN = "FuzzToken_0123456789abcdefghijkl"  # the token the HTTP target's server holds


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def upload(body, token=TOKEN, ctype="image/jpeg", length=None, extra=""):
    """An upload request; length False leaves Content-Length out."""
    length = len(body) if length is None else length
    head = ("POST /upload HTTP/1.1\r\nHost: 192.168.1.20:8765\r\n"
            f"X-Pair-Token: {token}\r\nContent-Type: {ctype}\r\n")
    if length is not False:
        head += f"Content-Length: {length}\r\n"
    head += extra + "\r\n"
    return head.encode() + body


def http_seeds(folder, image):
    safari = ("User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)\r\n"
              "Accept: */*\r\nAccept-Language: vi-VN,vi;q=0.9\r\n"
              "Accept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n")
    seeds = {
        "page": f"GET /?token={TOKEN} HTTP/1.1\r\nHost: 192.168.1.20:8765\r\n{safari}\r\n",
        "page-wrong-token": "GET /?token=abc&token=def HTTP/1.1\r\n\r\n",
        "page-escaped": "GET /?x=1&token=%46uzz+T%C3%A9 HTTP/1.0\r\n\r\n",
        "script": "GET /app.js?v=2 HTTP/1.1\r\nHost: h\r\n\r\n",
        "style": "GET http://192.168.1.20:8765/style.css#top HTTP/1.0\r\n\r\n",
        "not-found": "GET /index.html HTTP/1.1\r\n\r\n",
        "head": "HEAD / HTTP/1.1\r\n\r\n",
        "put": "PUT /upload HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
        "bare-lf": "GET /app.js HTTP/1.1\nHost: h\n\n",
        "http09": "GET /\r\n\r\n",
        "http2": "GET / HTTP/2.0\r\n\r\n",
        "folded": "GET / HTTP/1.1\r\nX-A: 1\r\n  folded\r\n\r\n",
        "upload-ok": upload(image),
        "upload-short": upload(image[:40], length=len(image)),
        "upload-chunked": upload(b"5\r\nhello\r\n0\r\n\r\n", length=False,
                                 extra="Transfer-Encoding: chunked\r\n"),
        "upload-two-lengths": upload(b"abcd", extra="Content-Length: 2\r\n"),
        "upload-negative": upload(b"", length="-5"),
        "upload-huge": upload(b"", length="26214401"),
        "upload-spaced-length": upload(b"xyz", length=" +3 "),
        "upload-wrong-token": upload(b"xyz", token="nope"),
        "upload-lower-case": ("post /upload HTTP/1.1\r\nx-pair-token: " + TOKEN +
                              "\r\ncontent-length: 3\r\n\r\nabc"),
        "upload-trailing-slash": upload(b"xyz").replace(b"/upload ", b"/upload/ ", 1),
        "upload-octet": upload(image, ctype="application/octet-stream"),
    }
    for name, data in seeds.items():
        write(folder, name, data)


def image_seeds(build_dir, folder):
    tool = os.path.join(build_dir, "fuzz_seed_images")
    if os.access(tool, os.X_OK):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([tool, folder], check=True, env=env)
    convert = shutil.which("convert")
    if convert:
        for ext in ("jpg", "png", "webp", "tif", "gif"):
            out = os.path.join(folder, f"magick.{ext}")
            subprocess.run([convert, "-size", "13x11", "plasma:", out],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Two that are no photo at all.
    write(folder, "text", "not an image\n")
    write(folder, "empty-png-signature", b"\x89PNG\r\n\x1a\n")


def settings_seeds(folder):
    seeds = {
        "written": '{"token": "Ab3_-Zq9Ab3_-Zq9Ab3_-Zq9Ab3_-Zq9", "folder": "/home/u/Pictures/Zantrel", '
                   '"auto": true, "lang": "vi"}',
        "escaped": '{"token": "t", "folder": "C:\\\\Users\\\\L\\u00ea\\\\\\ud83d\\udcf7", '
                   '"auto": false, "lang": "en"}',
        "pretty": '\ufeff{\n  "token": "x",\n  "folder": "~/P//./a/",\n  "auto": 1,\n'
                  '  "lang": "fr",\n  "extra": [1, 2.5e3, {"a": null}]\n}\n',
        "repeated": '{"token": "a", "token": "b", "folder": "/p", "folder": "/legacy/Tellomark"}',
        "missing-folder": '{"token": "only"}',
        "not-object": '["token", "folder"]',
        "lone-surrogate": '{"token": "\\ud800", "folder": "/p"}',
        "bad-utf8": b'{"token": "\xc3\x28", "folder": "/p"}',
        "deep": "[" * 300 + "]" * 300,
        "empty": "",
    }
    for name, data in seeds.items():
        write(folder, name, data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build_dir, out = sys.argv[1], sys.argv[2]
    images = os.path.join(out, "photo_check")
    image_seeds(build_dir, images)
    image_seeds(build_dir, os.path.join(out, "stored_photo"))
    sample = os.path.join(images, "small.jpg")
    image = open(sample, "rb").read() if os.path.exists(sample) else b"\xff\xd8\xff\xe0"
    http_seeds(os.path.join(out, "http_request"), image)
    settings_seeds(os.path.join(out, "settings"))


if __name__ == "__main__":
    main()
