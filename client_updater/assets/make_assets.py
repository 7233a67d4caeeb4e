#!/usr/bin/env python3
"""Writes update.swf, the asset package of tzupdatezor: the stage background and the progress bar.

Both pictures are drawn here from plain arithmetic, so the package can be rebuilt bit for bit:

    python3 client_updater/assets/make_assets.py [output path]

Package layout (read by client_updater/asset_package.cpp):
    "QVUP", format version 1 (1 byte), payload length (4 bytes, big-endian), zlib stream of the payload.
    Payload: entries of name length (2 bytes, big-endian), name, data length (4 bytes, big-endian), data.
    Entries: "background" = PNG 456 x 121, "bar" = PNG 314 x 19.
"""
import math
import os
import struct
import sys
import zlib

STAGE_W, STAGE_H = 456, 121
BAR_W, BAR_H = 314, 19
BAR_X, BAR_Y = 72, 30


def png(width, height, pixel):
    """PNG (8-bit RGB) of pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type: none
        for x in range(width):
            rows.extend(max(0, min(255, int(c))) for c in pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def background(x, y):
    # Night-blue gradient with a soft glow behind the text, faint diagonal hatching and a framed trough.
    base = mix((29, 35, 51), (7, 9, 15), y / (STAGE_H - 1))
    dx, dy = (x - STAGE_W * 0.6) / STAGE_W, (y - STAGE_H * 0.7) / STAGE_H
    glow = math.exp(-(dx * dx * 6 + dy * dy * 10)) * 28
    color = (base[0] + glow, base[1] + glow * 0.7, base[2] + glow * 0.2)
    if (x + y) % 9 == 0:
        color = mix(color, (60, 70, 95), 0.25)
    left, top, right, bottom = BAR_X - 2, BAR_Y - 2, BAR_X + BAR_W + 1, BAR_Y + BAR_H + 1
    if left <= x <= right and top <= y <= bottom:
        if x in (left, right) or y in (top, bottom):
            return (90, 70, 34)
        return (16, 16, 20)
    return color


def bar(x, y):
    # Amber bar with a highlight on top and slanted stripes.
    t = y / (BAR_H - 1)
    color = mix((255, 208, 96), (255, 162, 0), t * 2) if t < 0.5 else mix((255, 162, 0), (184, 106, 0), t * 2 - 1)
    if ((x + y) // 6) % 2 == 0:
        color = mix(color, (255, 255, 255), 0.08)
    return color


def package(entries):
    payload = bytearray()
    for name, data in entries:
        encoded = name.encode("ascii")
        payload += struct.pack(">H", len(encoded)) + encoded + struct.pack(">I", len(data)) + data
    return b"QVUP" + bytes([1]) + struct.pack(">I", len(payload)) + zlib.compress(bytes(payload), 9)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "update.swf")
    data = package([("background", png(STAGE_W, STAGE_H, background)), ("bar", png(BAR_W, BAR_H, bar))])
    with open(out, "wb") as f:
        f.write(data)
    print(f"{out}: {len(data)} bytes")


if __name__ == "__main__":
    main()
