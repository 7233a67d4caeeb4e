#!/usr/bin/python3
"""Generates the launcher skin of 星砂录 (background, buttons, icons, title bar, desktop animation).

Run from anywhere:  /usr/bin/python3 skin/assets/make_skin.py
Needs python3-pil and fonts-noto-cjk (Debian). Output goes next to this script and is
committed, so a normal build never runs the generator. The drawing is deterministic: the
same script gives byte-identical pictures.

Geometry contract with the login window (its layout profile places the controls):
  - the login browser covers 299,189 847x487 on the background, so that area stays a
    plain dark frame;
  - the close button (29x55) sits at 1144,198 and the minimise button (29x56) at 1144,259;
    their faces are composed over the background pixels they cover, so they are opaque and
    look right on a colour-keyed window (no fringes of the key colour).
"""

import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

OUT = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/opentype/noto"
SC = 2  # CJK face index of the Simplified Chinese design in the Noto collections
SS = 2  # supersampling factor for shapes and text

# Palette: night indigo, mist teal, lacquer gold, cinnabar.
INDIGO_TOP = (30, 42, 88)
INDIGO_BOTTOM = (9, 13, 32)
MIST = (86, 150, 168)
GOLD_LIGHT = (246, 226, 164)
GOLD = (214, 176, 98)
GOLD_DARK = (122, 88, 40)
CINNABAR = (178, 46, 38)
FRAME_DARK = (8, 11, 22)

BG_W, BG_H = 1199, 703
BROWSER = (299, 189, 847, 487)
CLOSE_POS, CLOSE_SIZE = (1144, 198), (29, 55)
MINI_POS, MINI_SIZE = (1144, 259), (29, 56)


def font(kind, size):
    name = {"serif-bold": "NotoSerifCJK-Bold.ttc", "serif": "NotoSerifCJK-Regular.ttc",
            "sans": "NotoSansCJK-Regular.ttc", "sans-bold": "NotoSansCJK-Bold.ttc"}[kind]
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size, index=SC)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    ramp = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    return Image.composite(Image.new("RGB", size, bottom), Image.new("RGB", size, top), ramp)


def radial_glow(size, centre, radius, colour, strength):
    """An RGBA layer: `colour` fading from `strength` alpha at `centre` to 0 at `radius`."""
    glow = Image.radial_gradient("L").resize((radius * 2, radius * 2), Image.BILINEAR)
    glow = glow.point(lambda v: int(max(0, 255 - v) * strength))
    layer = Image.new("RGBA", size, colour + (0,))
    alpha = Image.new("L", size, 0)
    alpha.paste(glow, (centre[0] - radius, centre[1] - radius))
    layer.putalpha(alpha)
    return layer


def erode(mask, pixels):
    for _ in range(pixels):
        mask = mask.filter(ImageFilter.MinFilter(3))
    return mask


def ring(mask, outer_inset, width):
    """Band of `width` pixels starting `outer_inset` pixels inside the mask's edge."""
    a = erode(mask, outer_inset)
    b = erode(a, width)
    return ImageChops.subtract(a, b)


def gold_fill(size, box):
    """Lacquer gold with a bright upper band, as light falls on a polished rim."""
    x0, y0, x1, y1 = box
    h = max(1, y1 - y0)
    grad = Image.new("RGB", size, GOLD)
    strip = Image.new("RGB", (1, h))
    for y in range(h):
        t = y / h
        if t < 0.45:
            c = lerp(GOLD_LIGHT, GOLD, t / 0.45)
        else:
            c = lerp(GOLD, GOLD_DARK, (t - 0.45) / 0.55)
        strip.putpixel((0, y), c)
    grad.paste(strip.resize((x1 - x0, h)), (x0, y0))
    return grad


def spiral_cloud(draw, cx, cy, r, colour, width, flip=False):
    """A xiangyun curl: an inward spiral with a trailing tail."""
    pts = []
    turns = 1.6
    for i in range(80):
        t = i / 79
        ang = t * turns * 2 * math.pi
        rad = r * (1 - 0.8 * t)
        x = cx + (-1 if flip else 1) * rad * math.cos(ang)
        y = cy - rad * math.sin(ang)
        pts.append((x, y))
    draw.line(pts, fill=colour, width=width, joint="curve")
    tail = [(cx + (-1 if flip else 1) * r, cy)]
    for i in range(1, 20):
        t = i / 19
        tail.append((cx + (-1 if flip else 1) * (r + t * r * 2.2), cy + math.sin(t * math.pi) * r * 0.35))
    draw.line(tail, fill=colour, width=width, joint="curve")


def ridge(rng, x0, x1, base, height, roughness, steps=9):
    """Midpoint-displacement mountain ridge as a list of points from x0 to x1."""
    pts = [(x0, base - rng.uniform(0.2, 0.6) * height), (x1, base - rng.uniform(0.2, 0.6) * height)]
    disp = height * 0.6
    for _ in range(steps):
        new = [pts[0]]
        for a, b in zip(pts, pts[1:]):
            mx = (a[0] + b[0]) / 2
            my = (a[1] + b[1]) / 2 + rng.uniform(-disp, disp)
            my = min(base - 4, max(base - height, my))
            new += [(mx, my), b]
        pts = new
        disp *= roughness
    return pts


def text_layer(size, xy, text, fnt, fill, anchor="la", spacing=0, vertical=False):
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    x, y = xy
    if vertical:
        for ch in text:
            d.text((x, y), ch, font=fnt, fill=fill, anchor="ma")
            y += fnt.size + spacing
    elif spacing:
        for ch in text:
            d.text((x, y), ch, font=fnt, fill=fill, anchor="ls")
            x += d.textlength(ch, font=fnt) + spacing
    else:
        d.text((x, y), text, font=fnt, fill=fill, anchor=anchor)
    return layer


def glowing(layer, radius, colour, strength=1.0):
    """The layer's shape blurred and tinted, for a soft halo under it."""
    alpha = layer.getchannel("A").filter(ImageFilter.GaussianBlur(radius))
    if strength != 1.0:
        alpha = alpha.point(lambda v: min(255, int(v * strength)))
    halo = Image.new("RGBA", layer.size, colour + (0,))
    halo.putalpha(alpha)
    return halo


def pagoda(draw, cx, base, scale, colour, light):
    """Silhouette of a five-storey pagoda with upturned eaves and lit windows."""
    y = base
    w = 46 * scale
    for storey in range(5):
        body_h = 14 * scale * (1 - storey * 0.08)
        bw = w * 0.62
        draw.rectangle([cx - bw / 2, y - body_h, cx + bw / 2, y], fill=colour)
        draw.rectangle([cx - 2.2 * scale, y - body_h * 0.75, cx + 2.2 * scale, y - body_h * 0.2], fill=light)
        y -= body_h
        roof_h = 6 * scale
        draw.polygon([(cx - w / 2 - 6 * scale, y - roof_h * 0.2), (cx - w / 2, y),
                      (cx + w / 2, y), (cx + w / 2 + 6 * scale, y - roof_h * 0.2),
                      (cx + w * 0.28, y - roof_h), (cx - w * 0.28, y - roof_h)], fill=colour)
        y -= roof_h
        w *= 0.84
    draw.rectangle([cx - 1.2 * scale, y - 16 * scale, cx + 1.2 * scale, y], fill=colour)
    draw.ellipse([cx - 3 * scale, y - 10 * scale, cx + 3 * scale, y - 4 * scale], fill=colour)


# ---------------------------------------------------------------------------------------------
# Background


def clip_left(layer, s):
    """Keeps the left column's art out of the margins around the browser frame."""
    fade = Image.new("L", layer.size, 0)
    ImageDraw.Draw(fade).rectangle([0, 0, 286 * s, layer.size[1]], fill=255)
    fade = fade.filter(ImageFilter.GaussianBlur(4 * s))
    out = layer.copy()
    out.putalpha(ImageChops.multiply(layer.getchannel("A"), fade))
    return out


def panel_mask(size, s):
    mask = Image.new("L", size, 0)
    d = ImageDraw.Draw(mask)
    d.rounded_rectangle([12 * s, 112 * s, 1187 * s, 691 * s], radius=18 * s, fill=255)
    d.ellipse([(158 - 128) * s, (150 - 128) * s, (158 + 128) * s, (150 + 128) * s], fill=255)
    return mask


def make_background():
    s = SS
    W, H = BG_W * s, BG_H * s
    rng = random.Random(20260512)
    mask = panel_mask((W, H), s)

    # Painted night sky with a moonlit glow on the left.
    paint = vertical_gradient((W, H), INDIGO_TOP, INDIGO_BOTTOM).convert("RGBA")
    paint.alpha_composite(radial_glow((W, H), (158 * s, 150 * s), 420 * s, (96, 150, 210), 0.55))
    paint.alpha_composite(radial_glow((W, H), (760 * s, 60 * s), 520 * s, (70, 90, 170), 0.35))
    paint.alpha_composite(radial_glow((W, H), (150 * s, 690 * s), 300 * s, (40, 120, 130), 0.45))

    # Stars.
    stars = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    sd = ImageDraw.Draw(stars)
    for _ in range(520):
        x, y = rng.uniform(12, 1187) * s, rng.uniform(20, 560) * s
        r = rng.choice([0.5, 0.6, 0.8, 1.0, 1.3]) * s
        a = rng.randint(60, 220)
        sd.ellipse([x - r, y - r, x + r, y + r], fill=(220, 230, 255, a))
    paint.alpha_composite(glowing(stars, 2 * s, (150, 190, 255), 1.4))
    paint.alpha_composite(stars)

    # The moon disc behind the title, with halo and a gold rim ring.
    moon = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    md = ImageDraw.Draw(moon)
    cx, cy, r = 158 * s, 150 * s, 104 * s
    md.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(196, 214, 236, 255))
    moon_shade = radial_glow((W, H), (cx - 30 * s, cy - 34 * s), 150 * s, (255, 255, 250), 0.9)
    moon_body = Image.new("RGBA", (W, H), (120, 146, 190, 255))
    moon_body.alpha_composite(moon_shade)
    # Soft maria on the disc.
    maria = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    mad = ImageDraw.Draw(maria)
    for _ in range(9):
        mx, my = cx + rng.uniform(-70, 70) * s, cy + rng.uniform(-70, 70) * s
        mr = rng.uniform(12, 30) * s
        mad.ellipse([mx - mr, my - mr, mx + mr, my + mr], fill=(90, 110, 150, 70))
    moon_body.alpha_composite(maria.filter(ImageFilter.GaussianBlur(6 * s)))
    moon_body.putalpha(moon.getchannel("A"))
    paint.alpha_composite(glowing(moon, 26 * s, (170, 210, 255), 0.9))
    paint.alpha_composite(moon_body)

    # Mist clouds drifting over the header and the left column.
    header_mist = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    column_mist = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    for band_y, count, alpha in ((176, 26, 70), (250, 10, 60), (470, 12, 80), (600, 16, 110)):
        layer = header_mist if band_y < 200 else column_mist
        mdw = ImageDraw.Draw(layer)
        for _ in range(count):
            x = rng.uniform(300, 1199) * s if band_y < 200 else rng.uniform(-20, 320) * s
            y = (band_y + rng.uniform(-14, 14)) * s
            rx, ry = rng.uniform(40, 110) * s, rng.uniform(8, 18) * s
            mdw.ellipse([x - rx, y - ry, x + rx, y + ry], fill=MIST + (alpha,))
    paint.alpha_composite(header_mist.filter(ImageFilter.GaussianBlur(9 * s)))
    paint.alpha_composite(clip_left(column_mist.filter(ImageFilter.GaussianBlur(9 * s)), s))

    # Mountains under the left column, far ranges pale, near ranges dark.
    mountains = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    mtd = ImageDraw.Draw(mountains)
    layers = [(520, 120, (58, 86, 128, 255)), (575, 130, (34, 56, 92, 255)),
              (640, 120, (18, 30, 56, 255)), (700, 90, (10, 16, 34, 255))]
    for i, (base, height, colour) in enumerate(layers):
        pts = ridge(rng, 0, 320, base, height, 0.55)
        poly = [(x * s, y * s) for x, y in pts] + [(320 * s, 703 * s), (0, 703 * s)]
        mtd.polygon(poly, fill=colour)
        if i == 1:
            # a lit pagoda on the second range's highest peak
            peak = min(pts, key=lambda p: p[1] if 60 < p[0] < 260 else 1e9)
            pagoda(mtd, peak[0] * s, (peak[1] + 6) * s, 0.9 * s, colour, (255, 196, 110, 255))
        if i < 3:
            haze = Image.new("RGBA", (W, H), (0, 0, 0, 0))
            hd = ImageDraw.Draw(haze)
            hd.rectangle([0, (base - 20) * s, 330 * s, 703 * s], fill=MIST + (60,))
            mountains.alpha_composite(haze.filter(ImageFilter.GaussianBlur(14 * s)))
    paint.alpha_composite(clip_left(mountains, s))

    # The star-sand river: golden grains pouring from the moon down to the mountains.
    sand = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    sdd = ImageDraw.Draw(sand)
    for _ in range(900):
        t = rng.random() ** 0.8
        # curve from the moon's lower right, swinging left, then right, into the valley
        bx = 190 + 70 * math.sin(t * 3.3) - 40 * t
        by = 200 + 420 * t
        spread = 10 + 34 * t
        x = (bx + rng.gauss(0, spread)) * s
        y = (by + rng.gauss(0, spread * 0.4)) * s
        r = rng.choice([0.5, 0.7, 0.9, 1.2, 1.6]) * s
        c = lerp(GOLD_LIGHT, (255, 255, 255), rng.random() * 0.6)
        sdd.ellipse([x - r, y - r, x + r, y + r], fill=c + (rng.randint(90, 255),))
    for _ in range(7):  # a few bright sparkles
        x, y = rng.uniform(60, 280) * s, rng.uniform(240, 600) * s
        L = rng.uniform(3, 6) * s
        sdd.line([x - L, y, x + L, y], fill=GOLD_LIGHT + (220,), width=s)
        sdd.line([x, y - L, x, y + L], fill=GOLD_LIGHT + (220,), width=s)
    paint.alpha_composite(clip_left(glowing(sand, 4 * s, (255, 200, 110), 1.6), s))
    paint.alpha_composite(clip_left(sand, s))

    # Xiangyun curls in faint gold on the header band.
    curls = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    cd = ImageDraw.Draw(curls)
    for x, y, r, flip in ((930, 146, 13, False), (985, 134, 9, True), (1040, 148, 11, False),
                          (1094, 136, 8, True), (690, 160, 9, True)):
        spiral_cloud(cd, x * s, y * s, r * s, GOLD + (120,), int(1.6 * s), flip)
    paint.alpha_composite(curls)

    # Title "星砂录" across the moon: gold gradient, dark outline and warm halo.
    title_font = font("serif-bold", 74 * s)
    title = text_layer((W, H), (158 * s, 148 * s), "星砂录", title_font, (255, 255, 255, 255), anchor="mm")
    outline = title.getchannel("A").filter(ImageFilter.MaxFilter(5))
    shadow = Image.new("RGBA", (W, H), (20, 14, 6, 0))
    shadow.putalpha(outline.filter(ImageFilter.GaussianBlur(2 * s)))
    paint.alpha_composite(glowing(title, 14 * s, (255, 190, 90), 1.2))
    paint.alpha_composite(shadow)
    bbox = title.getbbox()
    gold_text = gold_fill((W, H), bbox).convert("RGBA")
    gold_text.putalpha(title.getchannel("A"))
    paint.alpha_composite(gold_text)

    sub_font = font("serif", 13 * s)
    sub = text_layer((W, H), (158 * s, 214 * s), "· 星 河 倒 悬 ·", sub_font, (236, 222, 180, 255), anchor="mm")
    paint.alpha_composite(glowing(sub, 3 * s, (10, 14, 30), 2.0))
    paint.alpha_composite(sub)

    # A vertical couplet in the left column.
    couplet_font = font("serif", 19 * s)
    couplet = text_layer((W, H), (40 * s, 290 * s), "一砂一世界", couplet_font, GOLD_LIGHT + (235,),
                         vertical=True, spacing=4 * s)
    paint.alpha_composite(glowing(couplet, 4 * s, (8, 12, 28), 2.2))
    paint.alpha_composite(couplet)
    seal = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    sld = ImageDraw.Draw(seal)
    sx, sy = 30 * s, 416 * s
    sld.rounded_rectangle([sx, sy, sx + 20 * s, sy + 20 * s], radius=3 * s, fill=CINNABAR + (235,))
    sld.text((sx + 10 * s, sy + 10 * s), "仙", font=font("serif-bold", 14 * s), fill=(250, 230, 210, 255),
             anchor="mm")
    paint.alpha_composite(seal)

    # Header tagline.
    tag_font = font("serif", 18 * s)
    tag = text_layer((W, H), (336 * s, 164 * s), "九天星河落凡尘，一粒星砂证仙途", tag_font,
                     (238, 224, 186, 255), spacing=3 * s)
    paint.alpha_composite(glowing(tag, 4 * s, (8, 12, 28), 2.0))
    paint.alpha_composite(tag)
    small = text_layer((W, H), (1142 * s, 168 * s), "官方登录器", font("sans", 12 * s), GOLD + (210,),
                       anchor="rm")
    paint.alpha_composite(small)

    # Dark frame that the login browser covers, with a gold bevel around it.
    bx, by, bw, bh = BROWSER
    frame = ImageDraw.Draw(paint)
    frame.rounded_rectangle([(bx - 6) * s, (by - 6) * s, (bx + bw + 6) * s, (by + bh + 6) * s], radius=6 * s,
                            fill=(4, 6, 14, 255))
    frame.rounded_rectangle([(bx - 5) * s, (by - 5) * s, (bx + bw + 5) * s, (by + bh + 5) * s], radius=5 * s,
                            outline=GOLD_DARK + (255,), width=s)
    frame.rounded_rectangle([(bx - 3) * s, (by - 3) * s, (bx + bw + 3) * s, (by + bh + 3) * s], radius=3 * s,
                            outline=GOLD + (255,), width=s)
    frame.rectangle([bx * s, by * s, (bx + bw) * s - 1, (by + bh) * s - 1], fill=FRAME_DARK + (255,))

    # Jade pendant hanging in the right margin under the two window buttons.
    px = 1159 * s
    frame.line([px, 322 * s, px, 440 * s], fill=GOLD + (255,), width=s)
    jade_c = (px, 458 * s)
    jr = 16 * s
    jade = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    jd = ImageDraw.Draw(jade)
    jd.ellipse([jade_c[0] - jr, jade_c[1] - jr, jade_c[0] + jr, jade_c[1] + jr], fill=(96, 176, 150, 255))
    jd.ellipse([jade_c[0] - 5 * s, jade_c[1] - 5 * s, jade_c[0] + 5 * s, jade_c[1] + 5 * s], fill=(0, 0, 0, 0))
    jade_light = radial_glow((W, H), (jade_c[0] - 6 * s, jade_c[1] - 7 * s), 22 * s, (230, 255, 240), 0.8)
    jade_body = Image.new("RGBA", (W, H), (40, 110, 92, 255))
    jade_body.alpha_composite(jade_light)
    jade_body.putalpha(jade.getchannel("A"))
    paint.alpha_composite(glowing(jade, 8 * s, (120, 230, 200), 0.8))
    paint.alpha_composite(jade_body)
    frame.ellipse([jade_c[0] - jr, jade_c[1] - jr, jade_c[0] + jr, jade_c[1] + jr], outline=GOLD + (255,),
                  width=s)
    frame.ellipse([jade_c[0] - 5 * s, jade_c[1] - 5 * s, jade_c[0] + 5 * s, jade_c[1] + 5 * s],
                  outline=GOLD + (255,), width=s)
    frame.line([px, (458 + 16) * s, px, 520 * s], fill=GOLD + (255,), width=s)
    frame.ellipse([px - 4 * s, 516 * s, px + 4 * s, 524 * s], fill=GOLD + (255,))
    for i, dx in enumerate((-2.5, -1.2, 0, 1.2, 2.5)):  # tassel threads
        frame.line([px + dx * s, 524 * s, px + dx * 1.8 * s, (578 + (i % 2) * 5) * s],
                   fill=CINNABAR + (255,), width=s)

    # Clip the painting to the panel, then rims and corner ornaments on top.
    panel = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    panel.paste(paint, (0, 0), mask)
    rim_outer = ring(mask, 0, 2 * s)
    rim_inner = ring(mask, 6 * s, s)
    gold_rim = gold_fill((W, H), (0, 20 * s, W, H)).convert("RGBA")
    gold_rim.putalpha(rim_outer)
    panel.alpha_composite(gold_rim)
    inner = Image.new("RGBA", (W, H), GOLD + (0,))
    inner.putalpha(rim_inner.point(lambda v: v * 150 // 255))
    panel.alpha_composite(inner)
    od = ImageDraw.Draw(panel)
    for (x, y, dx, dy) in ((24, 679, 1, -1), (1175, 679, -1, -1), (1175, 124, -1, 1)):
        L = 26
        od.line([x * s, y * s, (x + dx * L) * s, y * s], fill=GOLD_LIGHT + (255,), width=2 * s)
        od.line([x * s, y * s, x * s, (y + dy * L) * s], fill=GOLD_LIGHT + (255,), width=2 * s)
        od.rectangle([(x + dx * 5) * s - 2 * s, (y + dy * 5) * s - 2 * s, (x + dx * 5) * s + 2 * s,
                      (y + dy * 5) * s + 2 * s], fill=GOLD + (255,))

    # Soft drop shadow and a thin moonlit halo outside the panel (per-pixel alpha).
    out = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    # The shadow has to fade out inside the picture: a cut-off shadow edge shows on the desktop.
    border = Image.new("L", (W, H), 0)
    ImageDraw.Draw(border).rectangle([4 * s, 4 * s, W - 1 - 4 * s, H - 1 - 4 * s], fill=255)
    border = border.filter(ImageFilter.GaussianBlur(1.5 * s))
    shadow_mask = Image.new("L", (W, H), 0)
    shadow_mask.paste(mask.filter(ImageFilter.GaussianBlur(4 * s)), (0, 2 * s))
    shadow_mask = ImageChops.multiply(shadow_mask.point(lambda v: v * 180 // 255), border)
    shadow = Image.new("RGBA", (W, H), (0, 0, 6, 255))
    shadow.putalpha(shadow_mask)
    out.alpha_composite(shadow)
    halo_mask = Image.new("L", (W, H), 0)
    ImageDraw.Draw(halo_mask).ellipse([(158 - 130) * s, (150 - 130) * s, (158 + 130) * s, (150 + 130) * s],
                                      fill=255)
    halo = Image.new("RGBA", (W, H), (150, 200, 255, 0))
    halo.putalpha(ImageChops.multiply(halo_mask.filter(ImageFilter.GaussianBlur(10 * s)).point(
        lambda v: v * 120 // 255), border))
    out.alpha_composite(halo)
    out.alpha_composite(panel)

    out = out.resize((BG_W, BG_H), Image.LANCZOS)
    # The browser frame must be exactly opaque and plain where the browser sits.
    ImageDraw.Draw(out).rectangle([bx, by, bx + bw - 1, by + bh - 1], fill=FRAME_DARK + (255,))
    return out


# ---------------------------------------------------------------------------------------------
# Login window buttons (vertical tabs attached to the browser frame's right edge)


def tab_face(under, kind, state):
    """One face of a login tab button, composed over the background pixels `under`."""
    w, h = under.size
    s = 4
    big = under.resize((w * s, h * s), Image.NEAREST).convert("RGBA")
    body = Image.new("RGBA", big.size, (0, 0, 0, 0))
    m = Image.new("L", big.size, 0)
    md = ImageDraw.Draw(m)
    md.rounded_rectangle([0, 1 * s, w * s - 1, h * s - 1 - 1 * s], radius=7 * s, fill=255)
    md.rectangle([0, 1 * s, 8 * s, h * s - 1 - 1 * s], fill=255)  # square side against the frame

    if kind == "close":
        top, bottom = {"normal": ((92, 30, 30), (46, 12, 16)), "over": ((196, 60, 46), (112, 24, 22)),
                       "down": ((60, 16, 18), (92, 28, 26))}[state]
    else:
        top, bottom = {"normal": ((38, 58, 104), (14, 22, 48)), "over": ((66, 104, 170), (28, 46, 96)),
                       "down": ((12, 18, 40), (30, 46, 86))}[state]
    fill = vertical_gradient(big.size, top, bottom).convert("RGBA")
    body.paste(fill, (0, 0), m)
    if state == "over":
        body.alpha_composite(radial_glow(big.size, (w * s // 2, h * s // 2), 26 * s, (255, 220, 160), 0.35))
        b2 = Image.new("RGBA", big.size, (0, 0, 0, 0))
        b2.paste(body, (0, 0), m)
        body = b2
    rim = ring(m, 0, s)
    rim_colour = GOLD_LIGHT if state == "over" else GOLD
    rim_layer = Image.new("RGBA", big.size, rim_colour + (0,))
    rim_layer.putalpha(rim)
    body.alpha_composite(rim_layer)
    inner_rim = Image.new("RGBA", big.size, GOLD_DARK + (0,))
    inner_rim.putalpha(ring(m, 2 * s, s).point(lambda v: v * 140 // 255))
    body.alpha_composite(inner_rim)

    # Icon in the upper part, a small knot ornament in the lower part.
    icon = Image.new("RGBA", big.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    cx = w * s / 2 + 1 * s
    cy = 19 * s + (1 * s if state == "down" else 0)
    colour = (255, 246, 220, 255) if state == "over" else GOLD_LIGHT + (255,)
    if kind == "close":
        r = 5 * s
        d.line([cx - r, cy - r, cx + r, cy + r], fill=colour, width=int(2.2 * s))
        d.line([cx - r, cy + r, cx + r, cy - r], fill=colour, width=int(2.2 * s))
    else:
        d.line([cx - 6 * s, cy + 2 * s, cx + 6 * s, cy + 2 * s], fill=colour, width=int(2.4 * s))
    ky = h * s - 16 * s + (1 * s if state == "down" else 0)
    d.polygon([(cx, ky - 4 * s), (cx + 4 * s, ky), (cx, ky + 4 * s), (cx - 4 * s, ky)], outline=GOLD + (255,),
              width=s)
    d.line([cx, ky - 10 * s, cx, ky - 4 * s], fill=GOLD + (200,), width=s)
    shadow = glowing(icon, 1.5 * s, (0, 0, 0), 1.5)
    body.alpha_composite(shadow)
    body.alpha_composite(icon)
    if state == "down":  # inner shadow at the top edge
        sh = Image.new("RGBA", big.size, (0, 0, 0, 0))
        ImageDraw.Draw(sh).rectangle([0, 0, w * s, 6 * s], fill=(0, 0, 0, 110))
        sh = sh.filter(ImageFilter.GaussianBlur(3 * s))
        sh.putalpha(ImageChops.multiply(sh.getchannel("A"), m))
        body.alpha_composite(sh)

    big.alpha_composite(body)
    face = big.resize((w, h), Image.LANCZOS)
    face.putalpha(255)  # opaque: the background under the tab is part of the face
    return face


# ---------------------------------------------------------------------------------------------
# Game window title bar

TITLE_BG = (28, 26, 22)  # the game window's frame colour
TITLE_H = 24


def make_titlebar(width=64):
    strip = vertical_gradient((width, TITLE_H), (52, 46, 36), (24, 22, 18)).convert("RGBA")
    d = ImageDraw.Draw(strip)
    d.line([0, 0, width, 0], fill=(88, 76, 54, 255))
    d.line([0, TITLE_H - 1, width, TITLE_H - 1], fill=(120, 96, 56, 255))
    d.line([0, TITLE_H - 2, width, TITLE_H - 2], fill=(16, 14, 12, 255))
    return strip


def title_button(strip, kind, state):
    """An 18x18 title-bar button face composed over the strip at top 2."""
    s = 6
    size = 18
    under = strip.crop((0, 2, size, 2 + size)).resize((size * s, size * s), Image.NEAREST)
    face = under.copy()
    plate = Image.new("RGBA", face.size, (0, 0, 0, 0))
    pd = ImageDraw.Draw(plate)
    if state == "over":
        fill = (150, 44, 36, 255) if kind == "close" else (84, 72, 50, 255)
        pd.rounded_rectangle([s, s, size * s - s, size * s - s], radius=3 * s, fill=fill,
                             outline=GOLD + (255,), width=s)
    elif state == "down":
        fill = (96, 28, 24, 255) if kind == "close" else (20, 18, 14, 255)
        pd.rounded_rectangle([s, s, size * s - s, size * s - s], radius=3 * s, fill=fill,
                             outline=GOLD_DARK + (255,), width=s)
    face.alpha_composite(plate)

    icon = Image.new("RGBA", face.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    off = s if state == "down" else 0
    c = size * s / 2
    col = (255, 244, 214, 255) if state == "over" else (184, 152, 91, 255)
    lw = int(1.6 * s)
    if kind == "menu":
        for dy in (-4, 0, 4):
            d.line([c - 5 * s, c + dy * s + off, c + 5 * s, c + dy * s + off], fill=col, width=lw)
    elif kind == "tuopan":  # down arrow into a tray
        d.line([c, c - 6 * s + off, c, c + 1 * s + off], fill=col, width=lw)
        d.polygon([(c - 4 * s, c - 2 * s + off), (c + 4 * s, c - 2 * s + off), (c, c + 3 * s + off)], fill=col)
        d.line([(c - 6 * s, c + 1 * s + off), (c - 6 * s, c + 5 * s + off), (c + 6 * s, c + 5 * s + off),
                (c + 6 * s, c + 1 * s + off)], fill=col, width=lw, joint="curve")
    elif kind == "min":
        d.line([c - 5 * s, c + 4 * s + off, c + 5 * s, c + 4 * s + off], fill=col, width=lw)
    elif kind == "max":
        d.rectangle([c - 5 * s, c - 5 * s + off, c + 5 * s, c + 5 * s + off], outline=col, width=lw)
        d.line([c - 5 * s, c - 4 * s + off, c + 5 * s, c - 4 * s + off], fill=col, width=lw)
    elif kind == "huifu":
        d.rectangle([c - 2 * s, c - 6 * s + off, c + 6 * s, c + 2 * s + off], outline=col, width=lw)
        d.rectangle([c - 6 * s, c - 2 * s + off, c + 2 * s, c + 6 * s + off], fill=face.getpixel((int(c), int(c))),
                    outline=col, width=lw)
    elif kind == "close":
        d.line([c - 5 * s, c - 5 * s + off, c + 5 * s, c + 5 * s + off], fill=col, width=int(1.9 * s))
        d.line([c - 5 * s, c + 5 * s + off, c + 5 * s, c - 5 * s + off], fill=col, width=int(1.9 * s))
    if state == "over":
        face.alpha_composite(glowing(icon, 1.5 * s, (255, 200, 120), 0.9))
    face.alpha_composite(icon)
    face = face.resize((size, size), Image.LANCZOS)
    face.putalpha(255)
    return face


# ---------------------------------------------------------------------------------------------
# Icons and the desktop animation


def emblem(size):
    """Round emblem: indigo disc, gold ring, a four-pointed star with grains of sand."""
    s = 512 // size if size < 512 else 1
    S = size * s
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    disc = Image.new("L", (S, S), 0)
    ImageDraw.Draw(disc).ellipse([S * 0.03, S * 0.03, S * 0.97, S * 0.97], fill=255)
    body = vertical_gradient((S, S), (46, 66, 132), (10, 14, 40)).convert("RGBA")
    body.alpha_composite(radial_glow((S, S), (int(S * 0.5), int(S * 0.5)), int(S * 0.42), (120, 170, 255), 0.6))
    img.paste(body, (0, 0), disc)
    rim = ring(disc.resize((128, 128), Image.LANCZOS), 0, 10 if size > 20 else 14).resize((S, S), Image.LANCZOS)
    rim_layer = gold_fill((S, S), (0, 0, S, S)).convert("RGBA")
    rim_layer.putalpha(rim)
    img.alpha_composite(rim_layer)
    star = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(star)
    c = S / 2
    R, r = S * 0.34, S * 0.075
    pts = []
    for i in range(8):
        ang = -math.pi / 2 + i * math.pi / 4
        rad = R if i % 2 == 0 else r
        pts.append((c + rad * math.cos(ang), c + rad * math.sin(ang)))
    d.polygon(pts, fill=GOLD_LIGHT + (255,))
    if size >= 24:
        for gx, gy, gr in ((0.70, 0.68, 0.035), (0.30, 0.70, 0.028), (0.68, 0.30, 0.025), (0.28, 0.32, 0.02)):
            d.ellipse([S * (gx - gr), S * (gy - gr), S * (gx + gr), S * (gy + gr)], fill=GOLD_LIGHT + (255,))
    img.alpha_composite(glowing(star, S * 0.05, (255, 210, 120), 1.3))
    img.alpha_composite(star)
    return img.resize((size, size), Image.LANCZOS)


def make_gif():
    """89x54 desktop badge: the title with a light sweep and twinkling grains, 10 frames."""
    w, h, s, n = 89, 54, 4, 10
    W, H = w * s, h * s
    base = vertical_gradient((W, H), (34, 48, 100), (10, 14, 34)).convert("RGBA")
    base.alpha_composite(radial_glow((W, H), (W // 2, H // 3), int(W * 0.55), (90, 140, 220), 0.45))
    d = ImageDraw.Draw(base)
    d.rounded_rectangle([0, 0, W - 1, H - 1], radius=6 * s, outline=GOLD + (255,), width=s)
    d.rounded_rectangle([3 * s, 3 * s, W - 1 - 3 * s, H - 1 - 3 * s], radius=4 * s, outline=GOLD_DARK + (255,),
                        width=s)
    title = text_layer((W, H), (W // 2, 24 * s), "星砂录", font("serif-bold", 21 * s), (255, 255, 255, 255),
                       anchor="mm")
    tb = title.getbbox()
    sub = text_layer((W, H), (W // 2, 43 * s), "启 动 游 戏", font("sans", 8 * s), (230, 214, 170, 255),
                     anchor="mm")
    # twinkling grains around the title, never over it: (x, y, frame of full brightness)
    grains = [(x * s, y * s, phase) for x, y, phase in ((10, 11, 0), (80, 10, 3), (8, 31, 6), (82, 29, 1),
                                                        (15, 45, 4), (75, 45, 8), (45, 7, 7), (24, 8, 5))]
    mask = Image.new("L", (W, H), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, W - 1, H - 1], radius=6 * s, fill=255)

    frames = []
    for f in range(n):
        frame = base.copy()
        for gx, gy, phase in grains:
            k = (f - phase) % n
            bright = max(0.0, 1 - k / 3)
            if bright > 0:
                L = (2 + 3 * bright) * s
                a = int(255 * bright)
                g = Image.new("RGBA", (W, H), (0, 0, 0, 0))
                gd = ImageDraw.Draw(g)
                gd.line([gx - L, gy, gx + L, gy], fill=GOLD_LIGHT + (a,), width=s)
                gd.line([gx, gy - L, gx, gy + L], fill=GOLD_LIGHT + (a,), width=s)
                frame.alpha_composite(g)
        frame.alpha_composite(glowing(title, 3 * s, (255, 180, 80), 1.0 + 0.6 * math.sin(f / n * 2 * math.pi) ** 2))
        gold_text = gold_fill((W, H), tb).convert("RGBA")
        # a bright band sweeping across the title
        sweep_x = tb[0] - 30 * s + (tb[2] - tb[0] + 60 * s) * f / (n - 1)
        band = Image.new("L", (W, H), 0)
        ImageDraw.Draw(band).polygon([(sweep_x - 6 * s, 0), (sweep_x + 6 * s, 0), (sweep_x - 6 * s, H),
                                      (sweep_x - 18 * s, H)], fill=200)
        band = band.filter(ImageFilter.GaussianBlur(3 * s))
        gold_text.paste(Image.new("RGBA", (W, H), (255, 252, 236, 255)), (0, 0), band)
        gold_text.putalpha(title.getchannel("A"))
        frame.alpha_composite(gold_text)
        frame.alpha_composite(sub)
        frame.putalpha(mask)
        small = frame.resize((w, h), Image.LANCZOS)
        # GIF has one transparent index: corners outside the badge become fully transparent.
        alpha = small.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
        rgb = small.convert("RGB")
        pal = rgb.quantize(colors=255, method=Image.MEDIANCUT, dither=Image.NONE)
        pal.paste(255, (0, 0), ImageChops.invert(alpha))
        palette = pal.getpalette()[: 255 * 3] + [0, 0, 0]
        pal.putpalette(palette)
        frames.append(pal)
    frames[0].save(os.path.join(OUT, "gifres.gif"), save_all=True, append_images=frames[1:], duration=100,
                   loop=0, transparency=255, disposal=2, optimize=False)
    WRITTEN.append("gifres.gif")


WRITTEN = []


def save(img, name):
    img.save(os.path.join(OUT, name), optimize=True)
    WRITTEN.append(name)


def write_qrc():
    """The Qt resource list, so the build picks up exactly what was generated."""
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/skin">']
    lines += [f'    <file alias="{n}">{n}</file>' for n in WRITTEN]
    lines += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(OUT, "skin.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    bg = make_background()
    save(bg, "dlqbg.png")

    for kind, pos, size, prefix in (("close", CLOSE_POS, CLOSE_SIZE, "close"),
                                    ("mini", MINI_POS, MINI_SIZE, "mini")):
        under = bg.crop((pos[0], pos[1], pos[0] + size[0], pos[1] + size[1]))
        for state, suffix in (("normal", "up"), ("over", "over"), ("down", "down")):
            save(tab_face(under, kind, state), f"{prefix}{suffix}.png")

    strip = make_titlebar()
    save(strip, "titlebar.png")
    for kind in ("menu", "tuopan", "min", "max", "huifu", "close"):
        for state, suffix in (("normal", "up"), ("over", "over"), ("down", "down")):
            save(title_button(strip, kind, state), f"game_{kind}{suffix}.png")

    save(emblem(32), "tray32.png")
    save(emblem(16), "tray16.png")
    save(emblem(24), "gameicon24.png")
    make_gif()
    write_qrc()


if __name__ == "__main__":
    main()
