"""A small RGBA picture with anti-aliased shapes (signed distances, one sample per pixel with a
one-pixel soft edge) and a PNG writer, for the game's UI pictures. Standard library only."""
import os
import struct
import zlib


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


class Picture:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def blend(self, x, y, color, coverage):
        """Paints color (r, g, b, a) over the pixel with the given coverage (0..1)."""
        if coverage <= 0:
            return
        r, g, b, a = color
        a = a / 255.0 * min(1.0, coverage)
        dr, dg, db, da = self.px[y][x]
        da /= 255.0
        out = a + da * (1 - a)
        if out <= 0:
            return
        mixc = lambda s, d: (s * a + d * da * (1 - a)) / out
        self.px[y][x] = (int(round(mixc(r, dr))), int(round(mixc(g, dg))),
                         int(round(mixc(b, db))), int(round(out * 255)))

    def shape(self, distance, color_at):
        """Fills where distance(x, y) < 0 (pixel centres), softening the last pixel; color_at(x, y)
        gives the colour there. Only the shape's box (its bbox, when it has one) is visited."""
        x0, y0, x1, y1 = getattr(distance, 'bbox', (0, 0, self.w, self.h))
        for y in range(max(0, int(y0) - 1), min(self.h, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(x1) + 2)):
                d = distance(x + 0.5, y + 0.5)
                if d < 0.5:
                    self.blend(x, y, color_at(x + 0.5, y + 0.5), 0.5 - d)

    def png(self):
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for p in row:
                raw += bytes(p)

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

        header = struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def bounded(distance, box):
    distance.bbox = box
    return distance


def rounded_box(x0, y0, x1, y1, r):
    """The signed distance to a rounded rectangle."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = (max(qx, 0) ** 2 + max(qy, 0) ** 2) ** 0.5
        return outside + min(max(qx, qy), 0) - r
    return bounded(d, (x0, y0, x1, y1))


def circle(cx, cy, r):
    return bounded(lambda x, y: ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r,
                   (cx - r, cy - r, cx + r, cy + r))


def capsule(ax, ay, bx, by, r):
    """The signed distance to a thick segment with round ends."""
    vx, vy = bx - ax, by - ay
    length2 = max(1e-9, vx * vx + vy * vy)

    def d(x, y):
        wx, wy = x - ax, y - ay
        t = max(0.0, min(1.0, (wx * vx + wy * vy) / length2))
        return ((wx - t * vx) ** 2 + (wy - t * vy) ** 2) ** 0.5 - r
    return bounded(d, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r))


class Pen:
    """The advert recipe's drawing calls (disc, limb) on a Picture, so its figures draw here."""

    def __init__(self, picture):
        self.p = picture

    def disc(self, cx, cy, r, color):
        self.p.shape(circle(cx, cy, r), lambda x, y: color)

    def limb(self, a, b, thick, color):
        self.p.shape(capsule(a[0], a[1], b[0], b[1], thick / 2), lambda x, y: color)


def write_pictures(root, pictures):
    """Writes each (name, Picture) as root/name, printing its size."""
    for name, picture in pictures:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = picture.png()
        with open(path, 'wb') as f:
            f.write(data)
        print('%-40s %4dx%-4d %7d bytes' % (name, picture.w, picture.h, len(data)))


def lettering(p, message, x, y, scale, color, align='left', shadow=True, shadow_alpha=150,
              pad=0.6, corner=0.8):
    """Blocky lettering (the advert recipe's font) from its top edge at y, with a soft drop
    shadow; each font pixel a box scale + pad wide with rounded corners."""
    from make_ads import FONT
    width = len(message) * 6 * scale - scale
    x0 = x - width / 2 if align == 'center' else x
    passes = ([(scale / 3, scale / 3, (20, 24, 40, shadow_alpha))] if shadow else []) + \
        [(0, 0, color)]
    for dx, dy, c in passes:
        for i, ch in enumerate(message):
            for r, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == '#':
                        gx = x0 + (i * 6 + col) * scale + dx
                        gy = y + r * scale + dy
                        p.shape(rounded_box(gx, gy, gx + scale + pad, gy + scale + pad, corner),
                                lambda px, py, c=c: c)
