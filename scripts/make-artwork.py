#!/usr/bin/env python3
"""Draws the launcher's artwork with the standard library only and writes it to launcher/art/:

  progress.png / progress.bmp  375 x 279 background of the progress window: a calm paper-coloured
                               field with an open book on the left; the right part stays quiet
                               for the labels and the bar drawn over it. No text.
  icon16.png, icon32.png       the window icon: an open book on a transparent background.
  book.ico                     both icon sizes in one Windows icon (32-bit images).

Everything is drawn at three times the size and averaged down, which smooths the edges.
Run from anywhere: python3 scripts/make-artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "launcher", "art")


class Canvas:
    """RGBA pixels, straight alpha, 0..255 per channel."""

    def __init__(self, w, h, color=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(color) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1 - a)) / out_a
        p[3] = out_a * 255.0

    def polygon(self, pts, rgb, alpha=1.0):
        """Even-odd scanline fill of a closed polygon (pixel centres)."""
        ys = [p[1] for p in pts]
        y0 = max(0, int(math.floor(min(ys))))
        y1 = min(self.h - 1, int(math.ceil(max(ys))))
        n = len(pts)
        for y in range(y0, y1 + 1):
            cy = y + 0.5
            xs = []
            for i in range(n):
                ax, ay = pts[i]
                bx, by = pts[(i + 1) % n]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                xa = max(0, int(math.ceil(xs[i] - 0.5)))
                xb = min(self.w - 1, int(math.floor(xs[i + 1] - 0.5)))
                for x in range(xa, xb + 1):
                    self.blend(x, y, rgb, alpha)

    def ellipse(self, cx, cy, rx, ry, rgb, alpha=1.0, steps=72):
        pts = [(cx + rx * math.cos(2 * math.pi * k / steps), cy + ry * math.sin(2 * math.pi * k / steps))
               for k in range(steps)]
        self.polygon(pts, rgb, alpha)

    def downsample(self, f):
        out = Canvas(self.w // f, self.h // f)
        for y in range(out.h):
            for x in range(out.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for dy in range(f):
                    row = (y * f + dy) * self.w + x * f
                    for dx in range(f):
                        p = self.px[row + dx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                q = out.px[y * out.w + x]
                if acc[3] > 0:
                    q[0], q[1], q[2] = acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3]
                q[3] = acc[3] / (f * f)
        return out

    def rows(self):
        for y in range(self.h):
            yield [tuple(max(0, min(255, int(round(c)))) for c in self.px[y * self.w + x])
                   for x in range(self.w)]


def curve(x0, x1, ytop, lift, spine_x, steps=24):
    """Points of a page edge from x0 to x1 that rises towards the outer corner."""
    pts = []
    for k in range(steps + 1):
        t = k / steps
        x = x0 + (x1 - x0) * t
        d = abs(x - spine_x) / max(1e-6, max(abs(x0 - spine_x), abs(x1 - spine_x)))
        y = ytop - lift * math.sin(d * math.pi / 2) + lift * 0.35 * math.sin(d * math.pi)
        pts.append((x, y))
    return pts


def open_book(c, s, ox, oy, width, height, detail=True, bold=False):
    """An open book; (ox, oy) top-left of its box, sizes in final pixels, s = supersampling."""
    X = lambda v: (ox + v) * s
    Y = lambda v: (oy + v) * s
    w, h = width, height
    spine = w / 2
    lift = h * 0.10
    # Shadow under the book.
    if detail:
        for k in range(6):
            c.ellipse(X(spine), Y(h * 0.97), (w * 0.55 - k * 3) * s, (h * 0.08 + 2 - k * 0.6) * s,
                      (90, 70, 50), 0.05)
    # Cover, a little larger than the pages.
    cm = 0.03 if not bold else 0.0
    cover = ([(X(-w * cm), Y(h * 0.14))] + [(X(x), Y(y + h * 0.05)) for x, y in curve(-w * (cm - 0.01), spine, h * 0.12, lift, spine)][1:] +
             [(X(x), Y(y + h * 0.05)) for x, y in curve(spine, w * (1 + cm - 0.01), h * 0.12, lift, spine)][1:] +
             [(X(w * (1 + cm)), Y(h * 0.14)), (X(w * (1 + cm)), Y(h * (0.97 if not bold else 1.08))), (X(spine), Y(h * (1.0 if not bold else 1.12))),
              (X(-w * cm), Y(h * (0.97 if not bold else 1.08)))])
    c.polygon(cover, (122, 52, 44) if not bold else (128, 30, 30))
    if bold:
        # Small sizes: narrower pages so the cover shows around them, and a dark page edge.
        ox, w = ox + width * 0.07, width * 0.86
        X = lambda v: (ox + v) * s
        spine = w / 2
    # Page block edges (thickness), then the two pages.
    for side in (-1, 1):
        x_outer = spine + side * w * 0.5
        for layer, shade in ((3, (214, 204, 182)), (1.5, (232, 224, 204))):
            top = curve(spine, x_outer, h * 0.10 + layer, lift, spine)
            pts = [(X(x), Y(y)) for x, y in top] + [(X(x_outer), Y(h * 0.93 + layer)), (X(spine), Y(h * 0.97 + layer))]
            c.polygon(pts, shade)
        # The page with a thin darker edge, so it stands out from the paper-coloured field.
        e = 0.7 if not bold else 1.0
        top = curve(spine, x_outer, h * 0.10 - e, lift, spine)
        pts = [(X(x), Y(y)) for x, y in top] + [(X(x_outer + side * e), Y(h * 0.93 + e)), (X(spine), Y(h * 0.97 + e))]
        c.polygon(pts, (196, 182, 156) if not bold else (90, 60, 40))
        top = curve(spine, x_outer, h * 0.10, lift, spine)
        pts = [(X(x), Y(y)) for x, y in top] + [(X(x_outer), Y(h * 0.93)), (X(spine), Y(h * 0.97))]
        c.polygon(pts, (252, 249, 240))
        # A soft shade towards the spine.
        for k in range(5):
            xs = spine + side * w * (0.02 + k * 0.02)
            band = [(X(spine), Y(h * 0.10 + 1)), (X(xs), Y(h * 0.10 + 1 - lift * 0.05 * k)),
                    (X(xs), Y(h * 0.96)), (X(spine), Y(h * 0.97))]
            c.polygon(band, (170, 150, 120), 0.045)
        if detail:
            # Lines standing for print (no letters): short grey strokes following the page curve.
            margin = w * 0.07
            nlines = 11
            for i in range(nlines):
                fy = 0.24 + i * (0.62 / nlines)
                if i in (4,):
                    continue  # a paragraph break
                x_a = spine + side * margin
                x_b = spine + side * (w * 0.5 - margin * 0.8)
                left, right = min(x_a, x_b), max(x_a, x_b)
                if i in (3, 10):
                    right = left + (right - left) * 0.55  # the last line of a paragraph
                seg = curve(left, right, h * fy, lift * 0.55, spine, 12)
                thick = max(0.9, h * 0.012)
                pts = [(X(x), Y(y)) for x, y in seg] + [(X(x), Y(y + thick)) for x, y in reversed(seg)]
                c.polygon(pts, (150, 140, 128) if not bold else (70, 90, 130), 0.55 if not bold else 0.8)
    # Spine line.
    c.polygon([(X(spine - 0.6), Y(h * 0.10)), (X(spine + 0.6), Y(h * 0.10)), (X(spine + 0.6), Y(h * 0.97)),
               (X(spine - 0.6), Y(h * 0.97))], (160, 140, 110), 0.8)
    # Ribbon bookmark.
    rx = spine + w * 0.04
    c.polygon([(X(rx), Y(h * 0.96)), (X(rx + w * 0.035), Y(h * 0.96)), (X(rx + w * 0.035), Y(h * 1.13)),
               (X(rx + w * 0.0175), Y(h * 1.08)), (X(rx), Y(h * 1.13))], (176, 40, 48))


def background(w, h, s):
    c = Canvas(w * s, h * s)
    top, bottom = (246, 240, 226), (228, 219, 198)
    glow_x, glow_y = 0.28 * w * s, 0.45 * h * s
    for y in range(c.h):
        t = y / (c.h - 1)
        base = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
        for x in range(c.w):
            d = math.hypot((x - glow_x) / (w * s), (y - glow_y) / (h * s))
            g = max(0.0, 1.0 - d * 1.6) * 10
            # A faint vignette at the edges keeps the eye inside.
            e = min(x, c.w - 1 - x, y, c.h - 1 - y) / (0.06 * w * s)
            v = (1 - min(1.0, e)) * 8
            c.px[y * c.w + x] = [base[0] + g - v, base[1] + g - v, base[2] + g * 0.6 - v, 255]
    # A quiet horizon: a pale band where the book rests.
    c.polygon([(0, 0.80 * h * s), (w * s, 0.80 * h * s), (w * s, h * s), (0, h * s)], (205, 190, 160), 0.18)
    open_book(c, s, 22, 58, 150, 150)
    return c.downsample(s)


def icon(size, s=4):
    c = Canvas(size * s, size * s)
    m = size * 0.06
    open_book(c, s, m, size * 0.10, size - 2 * m, size * 0.72, detail=size >= 32, bold=True)
    return c.downsample(s)


# ---- file writers -----------------------------------------------------------------------------

def write_png(path, canvas, alpha):
    raw = bytearray()
    for row in canvas.rows():
        raw.append(0)
        for p in row:
            raw.extend(p if alpha else p[:3])

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6 if alpha else 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def bmp_rows_bgr(canvas):
    rows = list(canvas.rows())
    stride = (canvas.w * 3 + 3) & ~3
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        out += line
    return out


def write_bmp(path, canvas):
    pixels = bmp_rows_bgr(canvas)
    header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    filehdr = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(filehdr + header + pixels)


def ico_image(canvas):
    """One icon image: BITMAPINFOHEADER (double height), 32-bit BGRA bottom-up, AND mask."""
    rows = list(canvas.rows())
    xor = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((canvas.w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def write_ico(path, canvases):
    images = [ico_image(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, img in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def main():
    os.makedirs(OUT, exist_ok=True)
    bg = background(375, 279, 3)
    write_png(os.path.join(OUT, "progress.png"), bg, alpha=False)
    write_bmp(os.path.join(OUT, "progress.bmp"), bg)
    i16, i32 = icon(16), icon(32)
    write_png(os.path.join(OUT, "icon16.png"), i16, alpha=True)
    write_png(os.path.join(OUT, "icon32.png"), i32, alpha=True)
    write_ico(os.path.join(OUT, "book.ico"), [i16, i32])


if __name__ == "__main__":
    main()
