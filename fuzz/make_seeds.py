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
        # A leading \x01 keeps the peer's side open: it stalls and the handler times out.
        "stall-head": b"\x01GET /?token=" + TOKEN.encode(),
        "stall-body": b"\x01" + upload(image)[:-len(image) // 2],
        "long-line": "GET /" + "a" * 9000 + " HTTP/1.1\r\n\r\n",
        "long-head": "GET / HTTP/1.1\r\n" + "X-Pad: " + "b" * 70000 + "\r\n\r\n",
    }
    for name, data in seeds.items():
        write(folder, name, data)


# Output name -> ImageMagick options; the name's prefix before ":" picks the writer.
MAGICK_VARIANTS = {
    "palette.png": ["-type", "Palette", "PNG8:{out}"],
    "grey.png": ["-colorspace", "Gray", "PNG:{out}"],
    "grey16.png": ["-colorspace", "Gray", "-depth", "16", "PNG:{out}"],
    "interlaced.png": ["-interlace", "PNG", "PNG:{out}"],
    "rgba16.png": ["-alpha", "set", "-depth", "16", "PNG64:{out}"],
    "bigtiff.tif": ["TIFF64:{out}"],
    "planar.tif": ["-interlace", "Plane", "TIFF:{out}"],
    "tiled.tif": ["-define", "tiff:tile-geometry=16x16", "-size", "40x40", "TIFF:{out}"],
    "lzw.tif": ["-compress", "LZW", "TIFF:{out}"],
    "deflate-grey16.tif": ["-compress", "Zip", "-colorspace", "Gray", "-depth", "16",
                           "TIFF:{out}"],
    "packbits-palette.tif": ["-compress", "RLE", "-type", "Palette", "TIFF:{out}"],
    "jpeg.tif": ["-compress", "JPEG", "TIFF:{out}"],
    "cmyk.tif": ["-colorspace", "CMYK", "TIFF:{out}"],
    "alpha.webp": ["-alpha", "set", "-define", "webp:lossless=false", "WEBP:{out}"],
}


def magick(convert, options, out):
    """A 13 x 11 plasma (or the size the options give) written with `options`."""
    size = ["-size", "13x11"]
    if "-size" in options:
        i = options.index("-size")
        size, options = options[i:i + 2], options[:i] + options[i + 2:]
    target = [o.format(out=out) for o in options] if options else [out]
    if options and "{out}" not in options[-1]:
        target.append(out)
    subprocess.run([convert, *size, "plasma:", *target],
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def boxes(data):
    """The ISO BMFF boxes of `data`: (type, start, end of header, end)."""
    out, pos = [], 0
    while pos + 8 <= len(data):
        size = int.from_bytes(data[pos:pos + 4], "big")
        if size < 8 or pos + size > len(data):
            break
        out.append((data[pos + 4:pos + 8], pos, pos + 8, pos + size))
        pos += size
    return out


def box(kind, body):
    return (8 + len(body)).to_bytes(4, "big") + kind + body


def heif_variants(folder):
    """small.heic (libheif makes it a grid item of one tile) with the primary image's
    properties extended: a clean aperture (clap), a rotation (irot) and a mirror (imir), each
    appended to ipco and associated with the primary item in ipma; and a grid of two levels,
    whose new primary item is a grid that names the old one. The meta box grows, so iloc's
    file offsets are moved on by as much."""
    try:
        heic = open(os.path.join(folder, "small.heic"), "rb").read()
    except OSError:
        return {}
    props = {
        "clap.heic": box(b"clap", b"".join(v.to_bytes(4, "big") for v in (16, 1, 12, 1, 0, 1, 0, 1))),
        "irot.heic": box(b"irot", b"\x01"),
        "imir.heic": box(b"imir", b"\x00"),
    }
    out = {}
    for name, prop in props.items():
        edited = with_property(heic, prop)
        if edited:
            out[name] = edited
    nested = nested_grid(heic)
    if nested:
        out["nested-grid.heic"] = nested
    return out


def be(value, size):
    return value.to_bytes(size, "big")


def meta_parts(heic):
    """(start and end of the meta box, its full-box header, [(type, box bytes)])."""
    meta = next((b for b in boxes(heic) if b[0] == b"meta"), None)
    if meta is None:
        return None
    _, start, body, end = meta
    base = body + 4
    parts = [(k, heic[base + s:base + e]) for k, s, _, e in boxes(heic[base:end])]
    return start, end, heic[body:base], parts


def nested_grid(heic):
    found = meta_parts(heic)
    if found is None:
        return None
    start, end, header, parts = found
    part = dict(parts)
    if any(k not in part for k in (b"pitm", b"idat", b"iloc", b"iinf", b"iref", b"iprp")):
        return None
    old = int.from_bytes(part[b"pitm"][12:14], "big")
    new = old + 1
    descriptor = part[b"idat"][8:16]
    iloc = bytearray(part[b"iloc"][8:])
    if iloc[0] != 1 or iloc[4] != 0x44 or iloc[5] != 0x40:
        return None  # only the layout libheif writes: 4-byte offsets, lengths and bases
    count = int.from_bytes(iloc[6:8], "big")
    iloc[6:8] = be(count + 1, 2)
    iloc += be(new, 2) + be(1, 2) + be(0, 2) + be(0, 4) + be(1, 2) + be(len(descriptor), 4) + \
        be(len(descriptor), 4)
    iinf = bytearray(part[b"iinf"][8:])
    iinf[4:6] = be(int.from_bytes(iinf[4:6], "big") + 1, 2)
    iinf += box(b"infe", b"\x02\0\0\0" + be(new, 2) + be(0, 2) + b"grid\0")
    iprp = part[b"iprp"]
    inner = boxes(iprp[8:])
    ipma = next(b for b in inner if b[0] == b"ipma")
    body = bytearray(iprp[8 + ipma[2]:8 + ipma[3]])
    if body[0] != 0 or body[3] & 1:
        return None
    pos, entries = 8, int.from_bytes(body[4:8], "big")
    copied = None
    for _ in range(entries):
        item, n = int.from_bytes(body[pos:pos + 2], "big"), body[pos + 2]
        if item == old:
            copied = be(new, 2) + body[pos + 2:pos + 3 + n]
        pos += 3 + n
    if copied is None:
        return None
    body[4:8] = be(entries + 1, 4)
    body += copied
    new_iprp = box(b"iprp", b"".join(box(b"ipma", bytes(body)) if k == b"ipma" else
                                     iprp[8 + s:8 + e] for k, s, _, e in inner))
    replaced = {
        b"pitm": box(b"pitm", part[b"pitm"][8:12] + be(new, 2)),
        b"idat": box(b"idat", part[b"idat"][8:] + descriptor),
        b"iloc": box(b"iloc", bytes(iloc)),
        b"iinf": box(b"iinf", bytes(iinf)),
        b"iref": box(b"iref", part[b"iref"][8:] + box(b"dimg", be(new, 2) + be(1, 2) + be(old, 2))),
        b"iprp": new_iprp,
    }
    new_parts = [(k, replaced.get(k, chunk)) for k, chunk in parts]
    grown = sum(len(c) for _, c in new_parts) - sum(len(c) for _, c in parts)
    new_parts = [(k, iloc_moved(c, grown) if k == b"iloc" else c) for k, c in new_parts]
    meta = box(b"meta", header + b"".join(c for _, c in new_parts))
    return heic[:start] + meta + heic[end:]


def with_property(heic, prop):
    top = boxes(heic)
    meta = next((b for b in top if b[0] == b"meta"), None)
    if meta is None:
        return None
    _, m_start, m_body, m_end = meta
    inner = boxes(heic[m_body + 4:m_end])  # meta is a full box
    base = m_body + 4
    parts, grown = [], len(prop) + 1
    pitm = next((heic[base + s:base + e] for k, s, _, e in inner if k == b"pitm"), None)
    primary = int.from_bytes(pitm[12:14], "big") if pitm else 1
    for kind, start, body, end in inner:
        chunk = heic[base + start:base + end]
        if kind == b"iprp":
            chunk = iprp_with(chunk, prop, primary)
            if chunk is None:
                return None
        parts.append((kind, chunk))
    new_meta_body = b"".join(chunk if kind != b"iloc" else iloc_moved(chunk, grown)
                             for kind, chunk in parts)
    new_meta = box(b"meta", heic[m_body:m_body + 4] + new_meta_body)
    return heic[:m_start] + new_meta + heic[m_end:]


def iprp_with(iprp, prop, primary):
    inner = boxes(iprp[8:])
    ipco = next((b for b in inner if b[0] == b"ipco"), None)
    ipma = next((b for b in inner if b[0] == b"ipma"), None)
    if ipco is None or ipma is None:
        return None
    count = len(boxes(iprp[8 + ipco[2]:8 + ipco[3]]))
    new_ipco = box(b"ipco", iprp[8 + ipco[2]:8 + ipco[3]] + prop)
    body = bytearray(iprp[8 + ipma[2]:8 + ipma[3]])
    version, flags = body[0], int.from_bytes(body[1:4], "big")
    if version != 0 or flags & 1:
        return None  # only the short form libheif writes for small files
    entries, pos = int.from_bytes(body[4:8], "big"), 8
    for _ in range(entries):
        item, n = int.from_bytes(body[pos:pos + 2], "big"), body[pos + 2]
        if item == primary:
            body[pos + 2] = n + 1
            body[pos + 3 + n:pos + 3 + n] = bytes([0x80 | (count + 1)])
            break
        pos += 3 + n
    else:
        return None
    new_ipma = box(b"ipma", bytes(body))
    rest = b"".join(iprp[8 + s:8 + e] for k, s, _, e in inner if k not in (b"ipco", b"ipma"))
    return box(b"iprp", new_ipco + new_ipma + rest)


def iloc_moved(iloc, grown):
    """iloc with every extent's file offset moved on by `grown` (construction method 0)."""
    body = bytearray(iloc[8:])
    version = body[0]
    sizes = body[4], body[5]
    offset_size, length_size = sizes[0] >> 4, sizes[0] & 15
    base_size, index_size = sizes[1] >> 4, (sizes[1] & 15 if version in (1, 2) else 0)
    pos = 6
    count_size = 4 if version == 2 else 2
    items = int.from_bytes(body[pos:pos + count_size], "big")
    pos += count_size
    for _ in range(items):
        pos += 4 if version == 2 else 2
        method = 0
        if version in (1, 2):
            method = int.from_bytes(body[pos:pos + 2], "big") & 15
            pos += 2
        pos += 2  # data reference index
        base = int.from_bytes(body[pos:pos + base_size], "big") if base_size else 0
        if base_size and method == 0:
            body[pos:pos + base_size] = (base + grown).to_bytes(base_size, "big")
        pos += base_size
        extents = int.from_bytes(body[pos:pos + 2], "big")
        pos += 2
        for _ in range(extents):
            pos += index_size
            if offset_size and method == 0 and not base_size:
                value = int.from_bytes(body[pos:pos + offset_size], "big")
                body[pos:pos + offset_size] = (value + grown).to_bytes(offset_size, "big")
            pos += offset_size + length_size
    return box(b"iloc", bytes(body))


def image_seeds(build_dir, folder):
    tool = os.path.join(build_dir, "fuzz_seed_images")
    if os.access(tool, os.X_OK):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([tool, folder], check=True, env=env)
    convert = shutil.which("convert")
    if convert:
        for ext in ("jpg", "png", "webp", "tif", "gif"):
            magick(convert, [], os.path.join(folder, f"magick.{ext}"))
        # The layouts a phone or an editor writes beside the plain ones.
        for name, options in MAGICK_VARIANTS.items():
            magick(convert, options, os.path.join(folder, name))
        frames = ["-size", "13x11", "plasma:", "-size", "13x11", "gradient:red-blue"]
        subprocess.run([convert, "-delay", "10", *frames, "-loop", "0",
                        os.path.join(folder, "magick-animated.webp")],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name, data in heif_variants(folder).items():
        write(folder, name, data)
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
