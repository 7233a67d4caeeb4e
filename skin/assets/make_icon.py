#!/usr/bin/python3
"""Generates the launcher's application icon in the icon theme's sizes.

Run from anywhere:  /usr/bin/python3 skin/assets/make_icon.py
Needs python3-pil. Output goes to skin/assets/icons/ and is committed, so a normal build never
runs the generator. Each size is drawn large and reduced, so small sizes stay crisp rather than
being scaled down from one big picture that blurs the moon's edge into the night.
"""

import os

from PIL import Image, ImageChops, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
SIZES = (16, 24, 32, 48, 64, 128, 256)
SS = 4

INDIGO_TOP = (30, 42, 88)
INDIGO_BOTTOM = (9, 13, 32)
GOLD_LIGHT = (246, 226, 164)
GOLD = (214, 176, 98)
MOON = (238, 232, 214)


def draw(size):
    big = size * SS
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    sky = Image.new("RGBA", (big, big))
    px = sky.load()
    for y in range(big):
        t = y / (big - 1)
        row = tuple(int(INDIGO_TOP[i] * (1 - t) + INDIGO_BOTTOM[i] * t) for i in range(3)) + (255,)
        for x in range(big):
            px[x, y] = row
    mask = Image.new("L", (big, big), 0)
    inset = big // 16
    ImageDraw.Draw(mask).rounded_rectangle((inset, inset, big - inset, big - inset),
                                           radius=big // 5, fill=255)
    img.paste(sky, (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((inset, inset, big - inset, big - inset), radius=big // 5,
                        outline=GOLD, width=max(SS, big // 28))
    # A crescent: the full moon with a sky-coloured disc taken out of its upper right.
    r = big * 0.28
    cx, cy = big * 0.46, big * 0.52
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=MOON)
    bite = Image.new("L", (big, big), 0)
    ImageDraw.Draw(bite).ellipse((cx - r * 0.55, cy - r * 1.25, cx + r * 1.45, cy + r * 0.75),
                                 fill=255)
    img.paste(sky, (0, 0), ImageChops.multiply(bite, mask))
    # Star grains: a four-pointed sparkle and two dots in gold.
    sx, sy, s = big * 0.70, big * 0.36, big * 0.13
    d.polygon([(sx, sy - s), (sx + s * 0.22, sy - s * 0.22), (sx + s, sy),
               (sx + s * 0.22, sy + s * 0.22), (sx, sy + s), (sx - s * 0.22, sy + s * 0.22),
               (sx - s, sy), (sx - s * 0.22, sy - s * 0.22)], fill=GOLD_LIGHT)
    for fx, fy, fr in ((0.74, 0.66, 0.035), (0.62, 0.78, 0.025)):
        d.ellipse((big * (fx - fr), big * (fy - fr), big * (fx + fr), big * (fy + fr)), fill=GOLD)
    return img.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        draw(size).save(os.path.join(OUT, f"quorvane-{size}.png"), optimize=True)


if __name__ == "__main__":
    main()
