"""Draws the race's pictures under assets/Resources: the eleven level backgrounds
"Arkaplan/Arkaplan/1" to "11" (skies over a horizon: dawn, noon, dusk, night...); the end
panel's stage pictures and the race screen's shapes come from tools/make_ui_pictures.py, which
this command runs too. Pure standard library: the drawing and the PNG writer
are the advert recipe's (tools/make_ads.py).

Run from anywhere: python3 tools/make_race_pictures.py
"""
import math
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_ui_pictures  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'Resources')

# The backgrounds are drawn for the place the race puts them: a tiled sprite 27.72924 x 29.5342
# units at scale 10, turned a quarter turn about z, at (-5.47, 63.45, 0), 100 pixels a unit. So a
# picture's columns run up the world (column 0 at world y = -75.2, ten pixels a unit) and its rows
# run along the world's x (row 0 on the left). A picture 2773 pixels wide covers the whole drawn
# height with one tile, so there is one horizon and no seam above or below it; its 1024 rows
# (102.4 units) wrap around, so the tiles along x join without a seam.
BG_COLUMNS, BG_ROWS = 2773, 1024
BG_BOTTOM = -75.2      # world y of column 0
BG_PER_UNIT = 10.0     # pixels per world unit
BG_PERIOD = BG_ROWS / BG_PER_UNIT
HORIZON = -2.0         # world y of the horizon, just under a track's floor at y = 0

# Per background: sky at the top, sky half way up, sky at the horizon; the sun or moon (colour,
# world x within the picture's 102.4 units, world y, radius) or None; far ridge (colour, height,
# roughness), near ridge, the ground below the horizon ('sea' or 'land', colour near, colour far),
# clouds (count, colour), stars. tools/level_look.py reads the same colours for the fog.
SKIES = [
    # 1 noon over the sea with islands
    dict(top=(52, 118, 214), mid=(112, 174, 236), horizon=(206, 232, 248),
         sun=((255, 250, 225), 70.0, 48.0, 4.0), far=((132, 168, 190), 5.0, 0.5),
         near=((78, 138, 104), 2.5, 0.8), ground=('sea', (40, 118, 170), (120, 180, 214)),
         clouds=(7, (255, 255, 255)), stars=False),
    # 2 warm evening over red hills
    dict(top=(92, 96, 178), mid=(238, 140, 112), horizon=(255, 212, 150),
         sun=((255, 240, 190), 30.0, 9.0, 5.5), far=((186, 118, 124), 9.0, 0.6),
         near=((128, 78, 96), 4.0, 0.9), ground=('land', (96, 62, 82), (160, 106, 110)),
         clouds=(5, (255, 190, 160)), stars=False),
    # 3 night over a city of lit windows
    dict(top=(12, 16, 48), mid=(34, 40, 98), horizon=(86, 78, 146),
         sun=((236, 236, 250), 62.0, 40.0, 2.6), far=((44, 48, 96), 6.0, 0.3),
         near=((26, 30, 66), 3.0, 0.2), ground=('land', (22, 24, 54), (48, 48, 96)),
         clouds=(3, (70, 74, 130)), stars=True, city=True),
    # 4 bright morning over green meadows
    dict(top=(78, 156, 232), mid=(140, 200, 245), horizon=(224, 242, 255),
         sun=((255, 255, 232), 18.0, 40.0, 3.6), far=((150, 186, 208), 12.0, 0.7),
         near=((104, 170, 110), 3.5, 0.6), ground=('land', (88, 150, 84), (158, 200, 140)),
         clouds=(8, (255, 255, 255)), stars=False),
    # 5 purple dusk
    dict(top=(56, 34, 104), mid=(150, 70, 140), horizon=(252, 156, 116),
         sun=((255, 206, 130), 52.0, 4.0, 6.5), far=((120, 66, 118), 7.0, 0.5),
         near=((78, 40, 82), 3.5, 0.8), ground=('sea', (64, 36, 84), (190, 112, 120)),
         clouds=(5, (236, 150, 170)), stars=False),
    # 6 snowy peaks under a clear sky
    dict(top=(40, 100, 176), mid=(110, 170, 222), horizon=(214, 234, 246),
         sun=None, far=((226, 236, 248), 16.0, 1.0), near=((170, 196, 216), 5.0, 0.7),
         ground=('land', (214, 226, 238), (236, 242, 250)), clouds=(6, (250, 252, 255)),
         stars=False, snow=True),
    # 7 desert afternoon
    dict(top=(232, 150, 96), mid=(252, 200, 150), horizon=(255, 236, 204),
         sun=((255, 250, 222), 84.0, 26.0, 5.0), far=((214, 160, 112), 6.0, 0.3),
         near=((192, 132, 86), 2.5, 0.3), ground=('land', (206, 156, 100), (232, 194, 140)),
         clouds=(3, (255, 236, 214)), stars=False),
    # 8 night over a dark sea
    dict(top=(6, 14, 34), mid=(18, 46, 78), horizon=(40, 92, 120),
         sun=((230, 240, 255), 24.0, 30.0, 3.0), far=((22, 50, 72), 4.0, 0.4),
         near=((14, 34, 50), 2.0, 0.6), ground=('sea', (8, 24, 40), (36, 78, 104)),
         clouds=(3, (40, 70, 100)), stars=True),
    # 9 golden morning over rolling hills
    dict(top=(84, 160, 218), mid=(170, 206, 226), horizon=(255, 222, 176),
         sun=((255, 244, 200), 44.0, 10.0, 4.5), far=((120, 158, 122), 6.0, 0.4),
         near=((76, 132, 78), 3.0, 0.5), ground=('land', (86, 146, 74), (170, 190, 120)),
         clouds=(6, (255, 240, 226)), stars=False),
    # 10 evening over blue mountains
    dict(top=(46, 66, 130), mid=(150, 120, 150), horizon=(246, 166, 126),
         sun=((255, 196, 146), 10.0, 6.0, 5.0), far=((88, 84, 130), 14.0, 0.9),
         near=((56, 56, 98), 5.0, 0.8), ground=('land', (42, 42, 76), (96, 84, 118)),
         clouds=(4, (240, 160, 150)), stars=False),
    # 11 tropical noon
    dict(top=(60, 170, 240), mid=(132, 214, 250), horizon=(230, 250, 255),
         sun=((255, 255, 240), 92.0, 52.0, 3.5), far=((110, 190, 170), 4.0, 0.5),
         near=((48, 150, 100), 2.0, 0.7), ground=('sea', (30, 160, 180), (130, 220, 226)),
         clouds=(7, (255, 255, 255)), stars=False),
]


def mix(a, b, t):
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


def world_y(column):
    return BG_BOTTOM + column / BG_PER_UNIT


def column_of(y):
    return max(0, min(BG_COLUMNS, int(round((y - BG_BOTTOM) * BG_PER_UNIT))))


def sky_colour(sky, y):
    """The sky's colour at world height y: horizon, mid (30 units up), top (90 units up)."""
    t = (y - HORIZON) / 30.0
    if t <= 1.0:
        return mix(sky['horizon'], sky['mid'], max(0.0, t) ** 0.8)
    return mix(sky['mid'], sky['top'], min(1.0, (y - HORIZON - 30.0) / 60.0))


def ridge_heights(rng, height, roughness):
    """A ridge line over the picture's 102.4 units of x that wraps around: heights per row."""
    waves = [(k, rng.uniform(0, 2 * math.pi), rng.uniform(0.4, 1.0) / k ** (1.2 - roughness * 0.6))
             for k in (1, 2, 3, 5, 8, 13)]
    total = sum(a for _, _, a in waves)
    out = []
    for row in range(BG_ROWS):
        x = 2 * math.pi * row / BG_ROWS
        v = sum(a * math.sin(k * x + p) for k, p, a in waves) / total
        out.append(HORIZON + height * (0.55 + 0.45 * v))
    return out


class Layers:
    """The picture as rows of RGB bytes, one row per world x, column 0 at the bottom."""

    def __init__(self, column):
        self.rows = [bytearray(column) for _ in range(BG_ROWS)]

    def paint(self, row, c0, c1, colour_bytes):
        c0, c1 = max(0, c0), min(BG_COLUMNS, c1)
        if c1 > c0:
            self.rows[row % BG_ROWS][c0 * 3:c1 * 3] = colour_bytes[c0 * 3:c1 * 3]

    def blend(self, row, column, colour, a):
        if a <= 0 or not 0 <= column < BG_COLUMNS:
            return
        r = self.rows[row % BG_ROWS]
        i = column * 3
        for k in range(3):
            r[i + k] = int(r[i + k] + (colour[k] - r[i + k]) * min(1.0, a))

    def soft_disc(self, cx, cy, radius, colour, strength=1.0, edge=0.6):
        """A round blob at world (cx, cy) that wraps around in x; edge: the soft part's width."""
        reach = radius + edge
        for rx in range(int((cx - reach) * BG_PER_UNIT), int((cx + reach) * BG_PER_UNIT) + 1):
            dx = rx / BG_PER_UNIT - cx
            if abs(dx) > reach:
                continue
            half = math.sqrt(max(0.0, reach * reach - dx * dx))
            for col in range(column_of(cy - half), column_of(cy + half)):
                d = math.hypot(dx, world_y(col) - cy)
                a = strength * min(1.0, max(0.0, (reach - d) / edge))
                self.blend(rx, col, colour, a)


def background(index):
    sky = SKIES[index]
    rng = random.Random(index * 7919 + 1)
    column = bytearray()
    for col in range(BG_COLUMNS):
        column += bytes(sky_colour(sky, world_y(col)))
    pic = Layers(column)

    if sky.get('stars'):
        for _ in range(900):
            row, y = rng.randrange(BG_ROWS), rng.uniform(HORIZON + 8, 200)
            shine = rng.uniform(0.4, 1.0) * min(1.0, (y - HORIZON - 8) / 20.0)
            pic.blend(row, column_of(y), (240, 240, 255), shine)
            if rng.random() < 0.15:
                pic.blend(row + 1, column_of(y), (240, 240, 255), shine)
    if sky['sun']:
        colour, sx, sy, r = sky['sun']
        glow = mix(colour, sky['horizon'], 0.3)
        for k, (scale, a) in enumerate(((5.0, 0.18), (3.0, 0.25), (1.8, 0.35))):
            pic.soft_disc(sx, sy, r * scale * 0.4, glow, a, edge=r * scale * 0.6)
        pic.soft_disc(sx, sy, r, colour, 1.0, edge=0.25)
    count, cloud = sky['clouds']
    for _ in range(count):
        cx, cy = rng.uniform(0, BG_PERIOD), rng.uniform(HORIZON + 12, HORIZON + 60)
        shade = mix(cloud, sky_colour(sky, cy), 0.25)
        under = mix(shade, sky['mid'], 0.35)
        width = rng.uniform(8, 16)
        for k in range(int(width / 2.2)):
            bx = cx + k * 2.2 - width / 2 + rng.uniform(-0.6, 0.6)
            br = rng.uniform(1.4, 2.8) * (1.0 - abs(k * 2.2 - width / 2) / width)
            pic.soft_disc(bx, cy - 0.35, br + 0.35, under, 1.0, edge=0.15)
            pic.soft_disc(bx, cy + br * 0.3, br, shade, 1.0, edge=0.15)

    # Ridges: far ones fade into the horizon's haze, near ones are darker and solid.
    haze = sky['horizon']
    for colour, height, rough, fade in ((sky['far'][0], sky['far'][1], sky['far'][2], 0.35),
                                        (sky['near'][0], sky['near'][1], sky['near'][2], 0.0)):
        heights = ridge_heights(rng, height, rough)
        shaded = bytearray()
        for col in range(BG_COLUMNS):
            y = world_y(col)
            up = max(0.0, min(1.0, (y - HORIZON) / max(1.0, height)))
            c = mix(mix(colour, haze, fade * (1 - up)), (255, 255, 255), 0.0)
            if sky.get('snow') and fade and up > 0.62:
                c = mix(c, (250, 252, 255), 0.8)
            shaded += bytes(c)
        for row, top in enumerate(heights):
            last = column_of(top)
            pic.paint(row, column_of(HORIZON) - 2, last, shaded)
            pic.blend(row, last, colour, (top - world_y(last)) * BG_PER_UNIT + 0.5)
        if sky.get('city') and not fade:
            city(pic, rng, heights)

    kind, near_colour, far_colour = sky['ground']
    h = column_of(HORIZON)
    ground = bytearray()
    for col in range(BG_COLUMNS):
        t = max(0.0, min(1.0, (HORIZON - world_y(col)) / 26.0)) ** 0.6
        ground += bytes(mix(far_colour, near_colour, t))
    for row in range(BG_ROWS):
        pic.paint(row, 0, h, ground)
    if kind == 'sea':
        glint = sky['sun'][0] if sky['sun'] else haze
        for row in range(BG_ROWS):
            x = row / BG_PER_UNIT * 2 * math.pi / BG_PERIOD
            for col in range(column_of(HORIZON - 26), h, 2):
                y = world_y(col)
                wave = math.sin(x * 19 + y * 5.1 + math.sin(x * 7 + y * 1.3) * 2.0)
                if wave > 0.97:
                    a = (wave - 0.97) * 6.0 * (0.2 + 0.8 * max(0.0, 1 + y / 26.0))
                    pic.blend(row, col, glint, a)
    else:
        for k in range(1, 9):  # fields and lanes run into the distance
            y = HORIZON - 26.0 * (k / 9.0) ** 1.6
            stripe = mix(mix(far_colour, near_colour, (k / 9.0) ** 0.6), (255, 255, 255), 0.08)
            for row in range(BG_ROWS):
                c = column_of(y)
                pic.paint(row, c - 1 - k // 3, c + 1, bytes(stripe) * BG_COLUMNS)
    return pic


def city(pic, rng, heights):
    """Blocks of towers with lit windows standing on the near ridge (the night city)."""
    row = 0
    while row < BG_ROWS - 30:
        width = rng.randint(24, 70)
        base = min(heights[row:row + width])
        top = base + rng.uniform(3, 9)
        body = (20 + rng.randint(0, 10), 22 + rng.randint(0, 10), 50 + rng.randint(0, 14))
        column = bytes(body) * BG_COLUMNS
        for r in range(row, row + width):
            pic.paint(r, column_of(base) - 2, column_of(top), column)
        for wy in range(int(base) + 1, int(top) - 1):
            for wx in range(row + 4, row + width - 4, 8):
                if rng.random() < 0.55:
                    lit = (255, 220, 140) if rng.random() < 0.8 else (190, 220, 255)
                    for r in range(wx, wx + 4):
                        for c in range(column_of(wy + 0.2), column_of(wy + 0.6)):
                            pic.blend(r, c, lit, 0.9)
        row += width + rng.randint(2, 20)


def png_rgb(width, rows):
    """A PNG of RGB rows; each row filtered against the one above, which the wide, smooth
    pictures compress best with."""
    raw = bytearray()
    previous = bytes(width * 3)
    for row in rows:
        raw.append(2)  # the 'up' filter
        raw += bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    header = struct.pack('>IIBBBBB', width, len(rows), 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def main():
    only = [int(a) for a in sys.argv[1:]] or range(1, len(SKIES) + 1)
    for number in only:
        name = os.path.join('Arkaplan', 'Arkaplan', '%d.png' % number)
        data = png_rgb(BG_COLUMNS, background(number - 1).rows)
        with open(os.path.join(ROOT, name), 'wb') as f:
            f.write(data)
        print('%-40s %4dx%-4d %7d bytes' % (name, BG_COLUMNS, BG_ROWS, len(data)))
    if sys.argv[1:]:
        return

    make_ui_pictures.main()


if __name__ == '__main__':
    main()
