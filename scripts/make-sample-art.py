#!/usr/bin/env python3
"""Draws the sample's art procedurally and writes it as PNG files (standard library only).

Writes, relative to the repository:
  sample/content/Assets/Bundles/Atlas/UI.png + UI.atlas          buttons, panels, bars, icons
  sample/content/Assets/Bundles/Atlas/CardFaces.png + .atlas     one face per card, the back
  sample/content/Assets/Bundles/Texture/Backgrounds/*.png        one backdrop per screen
  sample/content/Assets/Bundles/Texture/Particles/{spark,glow}.png
  sample/content/Assets/Bundles/Skeleton/hero_parts.png + .atlas the hero's attachments
  sample/BuiltinResources/Startup/{background,box}.png           start-up scene art
  sample/BuiltinResources/Logos/{Publisher,Studio}.png           splash logos

Atlas files are {"formatVersion": 1, "sprites": {name: {x, y, w, h[, border]}}} with pixels
counted from the texture's bottom-left corner and border [left, bottom, right, top].
Run from anywhere: python3 scripts/make-sample-art.py
"""
import json
import math
import os
import re
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUNDLES = os.path.join(ROOT, "sample", "content", "Assets", "Bundles")
BUILTIN = os.path.join(ROOT, "sample", "BuiltinResources")


# ---------------------------------------------------------------- canvas and PNG
class Canvas:
    """RGBA in floats 0..1, straight alpha, top row first."""

    def __init__(self, width, height, color=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = [list(color) for _ in range(width * height)]

    def blend(self, x, y, color, coverage=1.0):
        if coverage <= 0 or x < 0 or y < 0 or x >= self.width or y >= self.height:
            return
        dst = self.px[y * self.width + x]
        a = color[3] * min(coverage, 1.0)
        out_a = a + dst[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            dst[i] = (color[i] * a + dst[i] * dst[3] * (1 - a)) / out_a
        dst[3] = out_a

    def png(self, path, alpha=True):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                p = self.px[y * self.width + x]
                channels = p if alpha else p[:3]
                rows.extend(max(0, min(255, int(round(c * 255)))) for c in channels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6 if alpha else 2, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
        data += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def hexcolor(text, alpha=1.0):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4)) + (alpha,)


def shade(canvas, x0, y0, x1, y1, sdf, paint):
    """Fills where sdf(x, y) < 0 (distance in pixels), antialiased over one pixel;
    paint(x, y, d) gives the colour at a pixel centre."""
    for y in range(max(0, int(y0)), min(canvas.height, int(math.ceil(y1)))):
        for x in range(max(0, int(x0)), min(canvas.width, int(math.ceil(x1)))):
            cx, cy = x + 0.5, y + 0.5
            d = sdf(cx, cy)
            if d < 0.5:
                canvas.blend(x, y, paint(cx, cy, d), 0.5 - d)


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2

    def sdf(x, y):
        qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return sdf


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    def sdf(x, y):
        d = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -d if inside else d
    return sdf


def ring(sdf, width):
    return lambda x, y: abs(sdf(x, y)) - width / 2


def bounds(points, pad=2):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad


def star_points(cx, cy, outer, inner, count=5, turn=-math.pi / 2):
    pts = []
    for i in range(count * 2):
        r = outer if i % 2 == 0 else inner
        a = turn + i * math.pi / count
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def solid(color):
    return lambda x, y, d: color


def vertical(top, bottom, y0, y1):
    return lambda x, y, d: mix(top, bottom, (y - y0) / max(1, y1 - y0))


# Digits of a 3x5 pixel font, for the numbers on card faces.
DIGITS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001111",
}


def draw_number(canvas, text, cx, cy, scale, color):
    width = len(text) * 4 * scale - scale
    x = cx - width / 2
    for ch in text:
        bits = DIGITS[ch]
        for i, bit in enumerate(bits):
            if bit == "1":
                px, py = x + (i % 3) * scale, cy - 2.5 * scale + (i // 3) * scale
                shade(canvas, px - 1, py - 1, px + scale + 1, py + scale + 1,
                      rounded_rect(px - 0.3, py - 0.3, px + scale + 0.3, py + scale + 0.3, scale * 0.1), solid(color))
        x += 4 * scale


# Capital letters of a 5x7 pixel font, for the logos.
LETTERS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    " ": ["00000"] * 7,
}


def draw_word(canvas, text, cx, cy, cell, paint):
    width = len(text) * 6 * cell - cell
    x0, y0 = cx - width / 2, cy - 3.5 * cell
    for k, ch in enumerate(text):
        for row, bits in enumerate(LETTERS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    px, py = x0 + (k * 6 + col) * cell, y0 + row * cell
                    shade(canvas, px - 1, py - 1, px + cell + 1, py + cell + 1,
                          rounded_rect(px - 0.3, py - 0.3, px + cell + 0.3, py + cell + 0.3, cell * 0.1), paint)


# ---------------------------------------------------------------- atlases
class Packer:
    """Places sprites in rows on one texture; records atlas entries (top-left origin, as the
    atlas format counts; the content's sprite source turns them to bottom-left)."""

    def __init__(self, width, height):
        self.canvas = Canvas(width, height)
        self.sprites = {}
        self.x = self.y = self.row = 0

    def place(self, name, w, h, draw, border=None):
        if self.x + w > self.canvas.width:
            self.x, self.y, self.row = 0, self.y + self.row + 2, 0
        if self.y + h > self.canvas.height:
            raise SystemExit(f"make-sample-art: atlas full at {name}")
        x, y = self.x, self.y
        draw(self.canvas, x, y, w, h)
        entry = {"x": x, "y": y, "w": w, "h": h}
        if border:
            entry["border"] = border
        self.sprites[name] = entry
        self.x += w + 2
        self.row = max(self.row, h)

    def write(self, png_path):
        self.canvas.png(png_path)
        atlas_path = os.path.splitext(png_path)[0] + ".atlas"
        with open(atlas_path, "w") as f:
            json.dump({"formatVersion": 1, "sprites": self.sprites}, f, indent=1)
            f.write("\n")


def framed_box(top, bottom, edge, radius, edge_width=2, gloss=True):
    def draw(c, x, y, w, h):
        shade(c, x, y, x + w, y + h, rounded_rect(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5, radius),
              vertical(top, bottom, y, y + h))
        if gloss:
            shade(c, x, y, x + w, y + h / 2,
                  rounded_rect(x + edge_width + 1, y + edge_width + 1, x + w - edge_width - 1, y + h * 0.45, radius * 0.7),
                  vertical((1, 1, 1, 0.22), (1, 1, 1, 0.03), y, y + h * 0.45))
        shade(c, x, y, x + w, y + h, ring(rounded_rect(x + 1, y + 1, x + w - 1, y + h - 1, radius - 0.5), edge_width),
              solid(edge))
    return draw


def make_ui_atlas():
    p = Packer(256, 256)
    p.place("button", 96, 40, framed_box(hexcolor("4f8ff7"), hexcolor("2a5bc4"), hexcolor("a9cbff"), 10), [12, 12, 12, 12])
    p.place("button_pressed", 96, 40,
            framed_box(hexcolor("2a5bc4"), hexcolor("1d4296"), hexcolor("7ea6e8"), 10, gloss=False), [12, 12, 12, 12])
    p.place("panel", 64, 64, framed_box(hexcolor("26304a", 0.94), hexcolor("1a2134", 0.94), hexcolor("5b6b93"), 14,
                                         gloss=False), [16, 16, 16, 16])

    def box(c, x, y, w, h):
        framed_box(hexcolor("f4ead2"), hexcolor("dccba3"), hexcolor("8a6a32"), 16, edge_width=3, gloss=False)(c, x, y, w, h)
        shade(c, x, y, x + w, y + h, ring(rounded_rect(x + 6, y + 6, x + w - 6, y + h - 6, 11), 1.2),
              solid(hexcolor("b89455", 0.8)))
    p.place("box", 64, 64, box, [20, 20, 20, 20])
    p.place("progress_bg", 64, 20, framed_box(hexcolor("141a28"), hexcolor("242d43"), hexcolor("55617f"), 9, gloss=False),
            [9, 9, 9, 9])
    p.place("progress_fill", 64, 20, framed_box(hexcolor("ffd866"), hexcolor("f0a020"), hexcolor("fff0b0"), 9),
            [9, 9, 9, 9])
    p.place("slider_bg", 64, 16, framed_box(hexcolor("141a28"), hexcolor("242d43"), hexcolor("55617f"), 7, gloss=False),
            [7, 7, 7, 7])
    p.place("slider_fill", 64, 16, framed_box(hexcolor("6fd3ff"), hexcolor("2a8fd8"), hexcolor("c4efff"), 7),
            [7, 7, 7, 7])

    def handle(c, x, y, w, h):
        shade(c, x, y, x + w, y + h, circle(x + w / 2, y + h / 2 + 1, w / 2 - 1), solid((0, 0, 0, 0.35)))
        shade(c, x, y, x + w, y + h, circle(x + w / 2, y + h / 2, w / 2 - 2),
              lambda px, py, d: mix(hexcolor("ffffff"), hexcolor("b8c4dc"), (py - y) / h))
        shade(c, x, y, x + w, y + h, ring(circle(x + w / 2, y + h / 2, w / 2 - 2.5), 1.5), solid(hexcolor("5a6f99")))
    p.place("slider_handle", 32, 32, handle)
    p.place("input_bg", 64, 32, framed_box(hexcolor("0f1420", 0.92), hexcolor("18202f", 0.92), hexcolor("6a7ba3"), 8,
                                            edge_width=1.5, gloss=False), [10, 10, 10, 10])

    def coin(c, x, y, w, h):
        cx, cy = x + w / 2, y + h / 2
        shade(c, x, y, x + w, y + h, circle(cx, cy, w / 2 - 1), solid(hexcolor("b27a10")))
        shade(c, x, y, x + w, y + h, circle(cx, cy - 0.5, w / 2 - 3),
              lambda px, py, d: mix(hexcolor("ffe27a"), hexcolor("e8a820"), (py - y) / h))
        pts = star_points(cx, cy, w * 0.24, w * 0.1)
        shade(c, *bounds(pts), polygon(pts), solid(hexcolor("fff6c8")))
    p.place("icon_gold", 32, 32, coin)
    p.place("white", 8, 8, lambda c, x, y, w, h: shade(c, x, y, x + w, y + h, lambda px, py: -10, solid((1, 1, 1, 1))))
    p.write(os.path.join(BUNDLES, "Atlas", "UI.png"))


def read_cards():
    cards = []
    with open(os.path.join(BUNDLES, "TextAsset", "Config", "Card.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if "=" in line:
                cards.append(json.loads(line.split("=", 1)[1]))
    return cards


def emblem(c, kind, cx, cy, s, color):
    """A simple symbol per card kind, s = half size."""
    if kind == "Knight":  # shield
        pts = [(cx - s, cy - s * 0.9), (cx + s, cy - s * 0.9), (cx + s, cy + s * 0.1), (cx, cy + s), (cx - s, cy + s * 0.1)]
        shade(c, *bounds(pts), polygon(pts), solid(color))
        cross = [(cx - s * 0.12, cy - s * 0.7), (cx + s * 0.12, cy - s * 0.7), (cx + s * 0.12, cy + s * 0.7), (cx - s * 0.12, cy + s * 0.7)]
        shade(c, *bounds(cross), polygon(cross), solid((1, 1, 1, 0.85)))
        bar = [(cx - s * 0.6, cy - s * 0.35), (cx + s * 0.6, cy - s * 0.35), (cx + s * 0.6, cy - s * 0.12), (cx - s * 0.6, cy - s * 0.12)]
        shade(c, *bounds(bar), polygon(bar), solid((1, 1, 1, 0.85)))
    elif kind == "Archer":  # bow and arrow
        shade(c, cx - s, cy - s, cx + s, cy + s,
              lambda x, y: max(abs(math.hypot(x - (cx - s * 0.5), y - cy) - s) - s * 0.09, (cx - s * 0.5) - x + s * 0.25),
              solid(color))
        arrow = [(cx - s * 0.9, cy - s * 0.05), (cx + s * 0.55, cy - s * 0.05), (cx + s * 0.55, cy - s * 0.22),
                 (cx + s * 0.95, cy), (cx + s * 0.55, cy + s * 0.22), (cx + s * 0.55, cy + s * 0.05), (cx - s * 0.9, cy + s * 0.05)]
        shade(c, *bounds(arrow), polygon(arrow), solid((1, 1, 1, 0.9)))
    elif kind == "Mage":  # star in a halo
        shade(c, cx - s, cy - s, cx + s, cy + s, ring(circle(cx, cy, s * 0.85), s * 0.1), solid(color))
        pts = star_points(cx, cy, s * 0.7, s * 0.3)
        shade(c, *bounds(pts), polygon(pts), solid((1, 1, 1, 0.92)))
    elif kind == "Goblin":  # pointed ears and eyes
        head = [(cx - s, cy - s * 0.5), (cx - s * 0.45, cy - s * 0.2), (cx, cy - s * 0.6), (cx + s * 0.45, cy - s * 0.2),
                (cx + s, cy - s * 0.5), (cx + s * 0.6, cy + s * 0.5), (cx, cy + s * 0.9), (cx - s * 0.6, cy + s * 0.5)]
        shade(c, *bounds(head), polygon(head), solid(color))
        for ex in (-0.3, 0.3):
            shade(c, cx + ex * s - s * 0.2, cy - s * 0.2, cx + ex * s + s * 0.2, cy + s * 0.2,
                  circle(cx + ex * s, cy + s * 0.05, s * 0.13), solid(hexcolor("fff36a")))
    elif kind == "Orc":  # tusks
        shade(c, cx - s, cy - s, cx + s, cy + s, rounded_rect(cx - s * 0.85, cy - s * 0.7, cx + s * 0.85, cy + s * 0.8, s * 0.4),
              solid(color))
        for tx in (-0.4, 0.4):
            tusk = [(cx + tx * s - s * 0.12, cy + s * 0.45), (cx + tx * s + s * 0.12, cy + s * 0.45), (cx + tx * s, cy - s * 0.05)]
            shade(c, *bounds(tusk), polygon(tusk), solid((1, 1, 0.92, 0.95)))
    else:  # Wolf: fangs under a crescent moon
        shade(c, cx - s, cy - s, cx + s, cy + s,
              lambda x, y: max(math.hypot(x - cx, y - cy) - s * 0.85, s * 0.7 - math.hypot(x - cx - s * 0.35, y - cy + s * 0.2)),
              solid(color))
        for fx in (-0.25, 0.25):
            fang = [(cx + fx * s - s * 0.15, cy + s * 0.1), (cx + fx * s + s * 0.15, cy + s * 0.1), (cx + fx * s, cy + s * 0.75)]
            shade(c, *bounds(fang), polygon(fang), solid((1, 1, 1, 0.9)))


def make_card_faces():
    cards = read_cards()
    w, h = 128, 176
    p = Packer(4 * (w + 2), 2 * (h + 2))

    def face(card):
        ally = card["id"] < 3000
        frame = hexcolor("3d7be0") if ally else hexcolor("c8463c")
        deep = hexcolor("15274d") if ally else hexcolor("4a1512")
        glow = hexcolor("7fb2ff") if ally else hexcolor("ff8a6a")

        def draw(c, x, y, _w, _h):
            shade(c, x, y, x + w, y + h, rounded_rect(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5, 10),
                  vertical(frame, mix(frame, (0, 0, 0, 1), 0.45), y, y + h))
            ax0, ay0, ax1, ay1 = x + 9, y + 9, x + w - 9, y + 122
            shade(c, ax0, ay0, ax1, ay1, rounded_rect(ax0, ay0, ax1, ay1, 6),
                  lambda px, py, d: mix(mix(glow, deep, 0.35), deep, math.hypot(px - (ax0 + ax1) / 2, py - (ay0 + ay1) / 2) / 60))
            emblem(c, card["name"], (ax0 + ax1) / 2, (ay0 + ay1) / 2, 36, mix(glow, (1, 1, 1, 1), 0.15))
            shade(c, ax0 - 1, ay0 - 1, ax1 + 1, ay1 + 1, ring(rounded_rect(ax0, ay0, ax1, ay1, 6), 1.5),
                  solid(hexcolor("f2d27a")))
            # name plate, then attack (sword red) and health (heart green) gems with their numbers
            shade(c, x + 14, y + 128, x + w - 14, y + 146, rounded_rect(x + 14, y + 128, x + w - 14, y + 146, 5),
                  solid(mix(deep, (0, 0, 0, 1), 0.3)))
            for gx, color, value in ((x + 22, hexcolor("e0443a"), card["atk"]), (x + w - 22, hexcolor("3cb55a"), card["hp"])):
                shade(c, gx - 17, y + h - 35, gx + 17, y + h - 1, circle(gx, y + h - 18, 15), solid(hexcolor("f2d27a")))
                shade(c, gx - 15, y + h - 33, gx + 15, y + h - 3, circle(gx, y + h - 18, 13),
                      vertical(mix(color, (1, 1, 1, 1), 0.3), color, y + h - 31, y + h - 5))
                draw_number(c, str(value), gx, y + h - 18, 3, (1, 1, 1, 1))
            shade(c, x, y, x + w, y + h, ring(rounded_rect(x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, 9), 2.5),
                  solid(hexcolor("f2d27a")))
        return draw

    for card in cards:
        p.place(f"card_{card['id']}", w, h, face(card))

    def back(c, x, y, _w, _h):
        shade(c, x, y, x + w, y + h, rounded_rect(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5, 10),
              vertical(hexcolor("3a2a6a"), hexcolor("1a1238"), y, y + h))

        def lattice(px, py):
            u, v = (px - x) / 16, (py - y) / 16
            return (abs(((u + v) % 1) - 0.5) - 0.42) * 16 * 0.7

        shade(c, x + 8, y + 8, x + w - 8, y + h - 8,
              lambda px, py: max(lattice(px, py), rounded_rect(x + 8, y + 8, x + w - 8, y + h - 8, 6)(px, py)),
              solid(hexcolor("8a72d8", 0.55)))
        pts = star_points(x + w / 2, y + h / 2, 30, 12, count=8, turn=0)
        shade(c, x + w / 2 - 40, y + h / 2 - 40, x + w / 2 + 40, y + h / 2 + 40, circle(x + w / 2, y + h / 2, 36),
              solid(hexcolor("1a1238")))
        shade(c, *bounds(pts), polygon(pts), solid(hexcolor("f2d27a")))
        shade(c, x, y, x + w, y + h, ring(rounded_rect(x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, 9), 2.5),
              solid(hexcolor("f2d27a")))
    p.place("card_back", w, h, back)
    p.write(os.path.join(BUNDLES, "Atlas", "CardFaces.png"))


def skeleton_paths():
    with open(os.path.join(BUNDLES, "Skeleton", "hero.skeleton"), encoding="utf-8") as f:
        return sorted(set(re.findall(r'"path"\s*:\s*"([^"]+)"', f.read())))


def make_hero_parts():
    paths = skeleton_paths()
    p = Packer(160, 128)

    def body(gold):
        armour = hexcolor("d9a93a") if gold else hexcolor("5b7fb8")
        trim = hexcolor("fff0a8") if gold else hexcolor("c8d8f0")

        def draw(c, x, y, w, h):
            cx = x + w / 2
            torso = [(cx - 18, y + 38), (cx + 18, y + 38), (cx + 14, y + 78), (cx - 14, y + 78)]
            shade(c, *bounds(torso), polygon(torso), vertical(mix(armour, (1, 1, 1, 1), 0.2), armour, y + 38, y + 78))
            for lx in (-8, 8):
                shade(c, cx + lx - 6, y + 74, cx + lx + 6, y + h, rounded_rect(cx + lx - 5, y + 76, cx + lx + 5, y + h - 1, 3),
                      solid(mix(armour, (0, 0, 0, 1), 0.35)))
            shade(c, cx - 16, y + 8, cx + 16, y + 40, circle(cx, y + 24, 14), solid(hexcolor("f1c9a0")))
            helm = [(cx - 15, y + 22), (cx - 12, y + 8), (cx, y + 3), (cx + 12, y + 8), (cx + 15, y + 22)]
            shade(c, *bounds(helm), polygon(helm), solid(armour))
            for ex in (-5, 5):
                shade(c, cx + ex - 3, y + 24, cx + ex + 3, y + 30, circle(cx + ex, y + 27, 2), solid(hexcolor("222a3a")))
            shade(c, cx - 19, y + 36, cx + 19, y + 80, ring(polygon(torso), 1.5), solid(trim))
            belt = [(cx - 15, y + 64), (cx + 15, y + 64), (cx + 15, y + 69), (cx - 15, y + 69)]
            shade(c, *bounds(belt), polygon(belt), solid(trim))
        return draw

    def sword(gold):
        blade = hexcolor("ffe89a") if gold else hexcolor("dfe8f2")
        hilt = hexcolor("b07a1a") if gold else hexcolor("7a5a3a")

        def draw(c, x, y, w, h):
            cx = x + w / 2
            pts = [(cx, y + 1), (cx + 4, y + 8), (cx + 4, y + h - 18), (cx - 4, y + h - 18), (cx - 4, y + 8)]
            shade(c, *bounds(pts), polygon(pts), lambda px, py, d: mix(blade, mix(blade, (0.4, 0.45, 0.5, 1), 0.4), (px - cx + 4) / 8))
            guard = [(cx - 9, y + h - 19), (cx + 9, y + h - 19), (cx + 9, y + h - 15), (cx - 9, y + h - 15)]
            shade(c, *bounds(guard), polygon(guard), solid(hexcolor("f2d27a")))
            shade(c, cx - 3, y + h - 15, cx + 3, y + h - 4, rounded_rect(cx - 2.5, y + h - 15, cx + 2.5, y + h - 4, 1), solid(hilt))
            shade(c, cx - 4, y + h - 6, cx + 4, y + h, circle(cx, y + h - 3.5, 3), solid(hexcolor("f2d27a")))
        return draw

    for path in paths:
        gold = path.endswith("_gold")
        if "sword" in path:
            p.place(path, 20, 64, sword(gold))
        else:
            p.place(path, 48, 96, body(gold))
    p.write(os.path.join(BUNDLES, "Skeleton", "hero_parts.png"))


# ---------------------------------------------------------------- textures
def backdrop(name, top, bottom, pattern, size=(640, 360)):
    w, h = size
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            base = mix(top, bottom, y / (h - 1))
            shade_amount = pattern(x + 0.5, y + 0.5, w, h)
            vignette = 1 - 0.35 * (((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2) / 2
            c.px[y * w + x] = [min(1, max(0, base[i] * vignette + shade_amount)) for i in range(3)] + [1.0]
    c.png(os.path.join(BUNDLES, "Texture", "Backgrounds", name + ".png"), alpha=False)
    return c


def hash01(i, j):
    n = (i * 374761393 + j * 668265263) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return (n ^ (n >> 16)) / 0xFFFFFFFF


def stars(x, y, w, h):
    i, j = int(x // 24), int(y // 24)
    r = hash01(i, j)
    if r < 0.72:
        return 0
    sx, sy = i * 24 + 12 + (hash01(j, i) - 0.5) * 16, j * 24 + 12 + (r - 0.5) * 16
    d = math.hypot(x - sx, y - sy)
    return max(0, 0.55 * (1 - d / 2.2)) * (1 - y / h)


def diagonal(x, y, w, h):
    return 0.05 if int((x + y) / 28) % 2 == 0 else 0


def hexes(x, y, w, h):
    s = 26
    q = (x * math.sqrt(3) / 3 - y / 3) / s
    r = y * 2 / 3 / s
    cx, cz = q, r
    cy = -cx - cz
    rx, ry, rz = round(cx), round(cy), round(cz)
    dx, dy, dz = abs(rx - cx), abs(ry - cy), abs(rz - cz)
    edge = max(dx, dy, dz)
    return 0.06 if edge > 0.44 else 0


def rays(x, y, w, h):
    a = math.atan2(y - h * 1.1, x - w / 2)
    return 0.05 if int((a + math.pi) / (math.pi / 18)) % 2 == 0 else 0


def grid(x, y, w, h):
    return 0.045 if (x % 40 < 1.2) or (y % 40 < 1.2) else 0


def make_backgrounds():
    backdrop("lobby", hexcolor("23355e"), hexcolor("0d1326"), stars)
    backdrop("battle", hexcolor("5a2620"), hexcolor("1a0c10"), diagonal)
    backdrop("shop", hexcolor("4a3418"), hexcolor("1c1208"), hexes)
    backdrop("settings", hexcolor("24303c"), hexcolor("10161c"), grid)
    backdrop("signin", hexcolor("3d2a5c"), hexcolor("140e24"), rays)


def make_particles():
    spark = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            dx, dy = (x + 0.5 - 16) / 16, (y + 0.5 - 16) / 16
            d = math.hypot(dx, dy)
            core = max(0, 1 - d) ** 2
            cross = max(0, 1 - abs(dx) * 8) * max(0, 1 - abs(dy)) + max(0, 1 - abs(dy) * 8) * max(0, 1 - abs(dx))
            spark.px[y * 32 + x] = [1, 1, 1, min(1, core + 0.6 * cross * (1 - d))]
    spark.png(os.path.join(BUNDLES, "Texture", "Particles", "spark.png"))
    glow = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            d = math.hypot(x + 0.5 - 32, y + 0.5 - 32) / 32
            glow.px[y * 64 + x] = [1, 1, 1, max(0, 1 - d) ** 2.2]
    glow.png(os.path.join(BUNDLES, "Texture", "Particles", "glow.png"))


def make_startup():
    w, h = 640, 360
    c = Canvas(w, h)
    top, bottom = hexcolor("1b2a4a"), hexcolor("070b16")
    for y in range(h):
        for x in range(w):
            base = mix(top, bottom, y / (h - 1))
            wave = 0.05 * (0.5 + 0.5 * math.sin(x / 37 + math.sin(y / 23) * 2)) * (y / h)
            c.px[y * w + x] = [min(1, base[i] + wave * (0.6, 0.8, 1.0)[i]) for i in range(3)] + [1.0]
    c.png(os.path.join(BUILTIN, "Startup", "background.png"), alpha=False)
    box = Canvas(96, 96)
    framed_box(hexcolor("2a3656", 0.97), hexcolor("1a2238", 0.97), hexcolor("8fa6d8"), 18, edge_width=2.5, gloss=False)(box, 0, 0, 96, 96)
    shade(box, 0, 0, 96, 24, rounded_rect(4, 4, 92, 22, 12), vertical((1, 1, 1, 0.16), (1, 1, 1, 0.02), 4, 22))
    box.png(os.path.join(BUILTIN, "Startup", "box.png"))


def make_logos():
    w, h = 480, 160
    pub = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            pub.px[y * w + x] = list(mix(hexcolor("2c5fd0"), hexcolor("163a8c"), y / h)[:3]) + [1.0]
    shade(pub, 20, 20, 140, 140, circle(80, 80, 56), solid(hexcolor("ffffff")))
    shade(pub, 20, 20, 140, 140, circle(80, 80, 40), solid(hexcolor("2452b8")))
    tail = [(98, 92), (126, 124), (116, 132), (88, 102)]
    shade(pub, *bounds(tail), polygon(tail), solid(hexcolor("ffffff")))
    draw_word(pub, "QOV", 300, 66, 12, solid(hexcolor("ffffff")))
    draw_word(pub, "GAMES", 300, 128, 5, solid(hexcolor("a8c4ff")))
    pub.png(os.path.join(BUILTIN, "Logos", "Publisher.png"), alpha=False)

    s = 320
    studio = Canvas(s, s)
    for y in range(s):
        for x in range(s):
            d = math.hypot(x - s / 2, y - s / 2) / (s / 2)
            studio.px[y * s + x] = list(mix(hexcolor("3a2a6a"), hexcolor("120c24"), d)[:3]) + [1.0]
    pts = star_points(s / 2, 130, 80, 34, count=6, turn=-math.pi / 2)
    shade(studio, *bounds(pts), polygon(pts), lambda px, py, d: mix(hexcolor("ffe27a"), hexcolor("e89a20"), (py - 50) / 160))
    shade(studio, 0, 0, s, s, ring(circle(s / 2, 130, 96), 4), solid(hexcolor("f2d27a")))
    draw_word(studio, "STUDIO", s / 2, 268, 6, solid(hexcolor("f4ead2")))
    studio.png(os.path.join(BUILTIN, "Logos", "Studio.png"), alpha=False)


if __name__ == "__main__":
    make_ui_atlas()
    make_card_faces()
    make_hero_parts()
    make_backgrounds()
    make_particles()
    make_startup()
    make_logos()
    print("make-sample-art: done")
