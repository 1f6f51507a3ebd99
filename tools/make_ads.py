"""Draws the house advert creatives the server hands out (assets/ads/*.png): the banners
(320x50, 728x90), the interstitial (1080x1920) and the rewarded video's frames (1080x1920), each
in a house version and a test version marked "TEST AD". Pure standard library: the PNGs are
written with zlib and struct, the lettering comes from the small pixel font below.

Run from anywhere: python3 tools/make_ads.py   (see docs/backend/world-and-ads.md)
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets', 'ads')

# 5x7 capitals, digits and a little punctuation; '#' is a lit pixel.
FONT = {
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'B': ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    'C': [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'F': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    'G': [" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"],
    'H': ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'I': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    'J': ["  ###", "    #", "    #", "    #", "    #", "#   #", " ### "],
    'K': ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'P': ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'V': ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'W': ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    'X': ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    'Y': ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    'Z': ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    '0': [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    '1': ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    '2': [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    '3': ["#### ", "    #", "    #", " ### ", "    #", "    #", "#### "],
    '4': ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    '5': ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    '6': [" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "],
    '7': ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    '8': [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    '9': [" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "],
    ' ': ["     "] * 7,
    '.': ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    '!': ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    '-': ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    '+': ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    ':': ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    '>': ["#    ", " #   ", "  #  ", "   # ", "  #  ", " #   ", "#    "],
}

NAVY = (16, 20, 48)
PURPLE = (70, 30, 110)
ORANGE = (255, 122, 26)
YELLOW = (255, 209, 41)
TEAL = (0, 190, 170)
PINK = (240, 60, 120)
WHITE = (255, 255, 255)
INK = (20, 16, 32)
TRACK = (200, 70, 50)


class Canvas:
    """An RGB picture with the few shapes the creatives are made of (no blending)."""

    def __init__(self, width, height, color=(0, 0, 0)):
        self.w, self.h = width, height
        self.rows = [bytearray(bytes(color) * width) for _ in range(height)]

    def span(self, y, x0, x1, color):
        y, x0, x1 = int(y), max(0, int(round(x0))), min(self.w, int(round(x1)))
        if 0 <= y < self.h and x0 < x1:
            self.rows[y][x0 * 3:x1 * 3] = bytes(color) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, color):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            self.span(y, x0, x1, color)

    def vgradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            self.span(y, 0, self.w, tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))

    def disc(self, cx, cy, r, color):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y + 0.5 - cy) ** 2
            if d > 0:
                half = d ** 0.5
                self.span(y, cx - half, cx + half, color)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, xs[i], xs[i + 1], color)

    def limb(self, a, b, thick, color):
        """A capsule from a to b: a thick limb with round joints."""
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        length = max(1e-6, (dx * dx + dy * dy) ** 0.5)
        nx, ny = -dy / length * thick / 2, dx / length * thick / 2
        self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)],
                     color)
        self.disc(ax, ay, thick / 2, color)
        self.disc(bx, by, thick / 2, color)

    def rounded(self, x0, y0, x1, y1, r, color):
        self.rect(x0 + r, y0, x1 - r, y1, color)
        self.rect(x0, y0 + r, x1, y1 - r, color)
        for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
            self.disc(cx, cy, r, color)

    def text(self, x, y, message, scale, color, shadow=None):
        """Bold blocky lettering: each font pixel a scale-sized block, one column wider."""
        if shadow:
            self.text(x + max(1, scale // 3), y + max(1, scale // 3), message, scale, shadow)
        for i, ch in enumerate(message):
            glyph = FONT[ch]
            gx = x + i * 6 * scale
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == '#':
                        self.rect(gx + col * scale, y + row * scale,
                                  gx + (col + 1) * scale + max(1, scale // 4), y + (row + 1) * scale,
                                  color)

    def centered_text(self, cy, message, scale, color, shadow=None):
        """Centred lettering, made smaller when it would not fit with a margin."""
        while scale > 1 and text_width(message, scale) > self.w * 0.92:
            scale -= 1
        width = text_width(message, scale)
        self.text((self.w - width) // 2, int(cy - 3.5 * scale), message, scale, color, shadow)

    def png(self):
        # Filter "Up" for a row equal to the one above (all zeros), none otherwise: the pictures
        # are flat shapes, which zlib packs well either way.
        raw = bytearray()
        previous = None
        for row in self.rows:
            if row == previous:
                raw += b'\x02' + bytes(len(row))
            else:
                raw += b'\x00' + row
            previous = row

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

        header = struct.pack('>IIBBBBB', self.w, self.h, 8, 2, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def text_width(message, scale):
    return len(message) * 6 * scale - scale


def runner(c, x, y, size, pose, color):
    """A running figure, hips at (x, y); size is its height. pose picks a stride."""
    s = size / 100.0
    poses = {
        # (shoulder offsets..., limb end points relative to hips, in figure units)
        'stride': dict(lean=10, fk=(22, 30), ff=(40, 52), bk=(-14, 34), bf=(-34, 28),
                       fe=(-18, -40), fh=(-28, -22), be=(20, -46), bh=(36, -60)),
        'push': dict(lean=14, fk=(26, 18), ff=(22, 48), bk=(-8, 38), bf=(-30, 58),
                     fe=(-14, -42), fh=(-2, -30), be=(24, -44), bh=(30, -60)),
        'jump': dict(lean=4, fk=(24, 10), ff=(12, 40), bk=(-20, 26), bf=(-40, 8),
                     fe=(-22, -62), fh=(-24, -86), be=(24, -62), bh=(30, -88)),
    }[pose]
    hips = (x, y)
    shoulder = (x + poses['lean'] * s, y - 45 * s)

    def at(p):
        return (x + p[0] * s, y + p[1] * s)

    thick = 11 * s
    c.limb(hips, at(poses['bk']), thick, color)
    c.limb(at(poses['bk']), at(poses['bf']), thick, color)
    c.limb(shoulder, at(poses['be']), thick * 0.85, color)
    c.limb(at(poses['be']), at(poses['bh']), thick * 0.85, color)
    c.limb(hips, shoulder, thick * 1.5, color)
    c.disc(shoulder[0] + 6 * s, shoulder[1] - 14 * s, 10 * s, color)
    c.limb(hips, at(poses['fk']), thick, color)
    c.limb(at(poses['fk']), at(poses['ff']), thick, color)
    c.limb(shoulder, at(poses['fe']), thick * 0.85, color)
    c.limb(at(poses['fe']), at(poses['fh']), thick * 0.85, color)


def speed_stripes(c, y0, height, colors, reach=0.55):
    """Slanted colour stripes, like lanes of a track rushing past, from the left edge to reach."""
    band = height / len(colors)
    slant = height * 0.6
    end = c.w * reach
    for i, color in enumerate(colors):
        top, bottom = y0 + i * band, y0 + (i + 1) * band
        c.polygon([(-slant, bottom), (end, bottom), (end + slant, top), (0, top)], color)


def test_mark(c, scale):
    """The yellow and black "TEST AD" band across the top: a test creative is never mistaken."""
    band = 9 * scale
    c.rect(0, 0, c.w, band, YELLOW)
    for x in range(-band, c.w, band * 2):
        c.polygon([(x, band), (x + band, 0), (x + band * 1.5, 0), (x + band * 0.5, band)], INK)
    label = "TEST AD"
    width = text_width(label, scale)
    pad = scale * 2
    x0 = (c.w - width) // 2
    c.rect(x0 - pad, 0, x0 + width + pad, band, YELLOW)
    c.text(x0, scale, label, scale, INK)


def banner(width, height, test):
    c = Canvas(width, height)
    c.vgradient(NAVY, PURPLE)
    speed_stripes(c, height * 0.5, height * 0.36, [ORANGE, YELLOW, TEAL], reach=height * 1.1 / width)
    runner(c, height * 0.8, height * 0.62, height * 0.75, 'stride', WHITE)
    text_x = int(height * 1.6)
    if width >= 600:
        scale = height // 15
        c.text(text_x, int(height * 0.16), "LAPDASH", scale, YELLOW, shadow=INK)
        c.text(text_x, int(height * 0.16) + 9 * scale, "RUN. JUMP. WIN.", scale // 2, WHITE)
    else:
        scale = height // 14
        c.text(text_x, (height - 7 * scale) // 2, "LAPDASH", scale, YELLOW, shadow=INK)
    cta = "PLAY NOW"
    cta_scale = max(1, scale * 2 // 3)
    bw = text_width(cta, cta_scale) + cta_scale * 6
    bh = cta_scale * 7 + cta_scale * 5
    bx, by = width - bw - height // 6, (height - bh) // 2
    c.rounded(bx, by, bx + bw, by + bh, bh // 3, ORANGE)
    c.text(bx + cta_scale * 3, by + (bh - 7 * cta_scale) // 2, cta, cta_scale, WHITE)
    if test:
        band_scale = max(1, height // 45)
        test_mark(c, band_scale)
    return c


def portrait(test, pose, headline, lines, cta, runner_x=0.5, coins=None, progress=None):
    w, h = 1080, 1920
    c = Canvas(w, h)
    c.vgradient(NAVY, PURPLE)
    # The track: lanes fanning out towards the bottom.
    c.polygon([(w * 0.35, h * 0.56), (w * 0.65, h * 0.56), (w * 1.1, h), (-w * 0.1, h)], TRACK)
    for i in range(1, 4):
        t = i / 4
        top = w * (0.35 + 0.3 * t)
        bottom = -w * 0.1 + w * 1.2 * t
        c.polygon([(top - 3, h * 0.56), (top + 3, h * 0.56), (bottom + 10, h), (bottom - 10, h)], WHITE)
    speed_stripes(c, h * 0.47, h * 0.06, [ORANGE, YELLOW, TEAL, PINK])
    runner(c, w * runner_x, h * 0.70, 520, pose, INK)
    runner(c, w * runner_x - 8, h * 0.70 - 8, 520, pose, WHITE)
    c.centered_text(h * 0.12, "LAPDASH", 24, YELLOW, shadow=INK)
    c.centered_text(h * 0.22, headline, 14, WHITE, shadow=INK)
    for i, line in enumerate(lines):
        c.centered_text(h * 0.29 + i * 90, line, 9, WHITE)
    if coins is not None:
        c.disc(w * 0.5 - 150, h * 0.405, 44, YELLOW)
        c.disc(w * 0.5 - 150, h * 0.405, 30, ORANGE)
        c.text(int(w * 0.5 - 80), int(h * 0.405 - 35), "+%d COINS" % coins, 10, YELLOW, shadow=INK)
    if cta:
        scale = 11
        bw, bh = text_width(cta, scale) + 12 * scale, 17 * scale
        bx, by = (w - bw) // 2, int(h * 0.86)
        c.rounded(bx + 10, by + 12, bx + bw + 10, by + bh + 12, bh // 3, INK)
        c.rounded(bx, by, bx + bw, by + bh, bh // 3, ORANGE)
        c.text(bx + 6 * scale, by + 5 * scale, cta, scale, WHITE)
    if progress is not None:
        c.rect(80, h - 60, w - 80, h - 36, INK)
        c.rect(80, h - 60, 80 + (w - 160) * progress, h - 36, YELLOW)
    if test:
        test_mark(c, 12)
    return c


def creatives():
    """(file name, canvas) for every creative, the house version and the test version."""
    out = []
    for test in (False, True):
        prefix = 'test-' if test else ''
        out.append((prefix + 'banner-320x50.png', banner(320, 50, test)))
        out.append((prefix + 'banner-728x90.png', banner(728, 90, test)))
        out.append((prefix + 'interstitial-1080x1920.png',
                    portrait(test, 'stride', "RACE YOUR FRIENDS", ["RUN. JUMP. SLIDE.", "BEAT THE CLOCK!"],
                             "PLAY NOW")))
        frames = [
            ('stride', "READY", ["A NEW TRACK", "IS WAITING"], None, 0.35),
            ('push', "RUN", ["FASTER EVERY LAP"], None, 0.5),
            ('jump', "JUMP!", ["CLEAR THE BARS"], None, 0.6),
            ('stride', "YOU EARNED", ["KEEP RACING"], "PLAY NOW", 0.5),
        ]
        for i, (pose, headline, lines, cta, x) in enumerate(frames):
            out.append((prefix + 'rewarded-%d.png' % (i + 1),
                        portrait(test, pose, headline, lines, cta, runner_x=x,
                                 coins=50 if i == len(frames) - 1 else None,
                                 progress=(i + 1) / len(frames))))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, canvas in creatives():
        data = canvas.png()
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)
        print('%-30s %5dx%-5d %7d bytes' % (name, canvas.w, canvas.h, len(data)))


if __name__ == '__main__':
    main()
