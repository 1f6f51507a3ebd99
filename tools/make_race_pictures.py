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
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ads import Canvas  # noqa: E402
import make_ui_pictures  # noqa: E402
from rgba import write_pictures  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'Resources')

# Per background: sky top, sky at the horizon, sun (colour, x, y, radius) or None, far hills,
# near hills, ground, whether stars show.
SKIES = [
    ((70, 140, 230), (190, 225, 250), ((255, 245, 200), 0.75, 0.25, 26), (110, 160, 120), (70, 130, 80), (60, 110, 60), False),
    ((250, 140, 90), (255, 215, 150), ((255, 235, 170), 0.3, 0.55, 34), (170, 110, 120), (120, 80, 100), (90, 60, 80), False),
    ((20, 25, 70), (70, 60, 130), ((235, 235, 250), 0.7, 0.2, 14), (40, 45, 90), (25, 30, 65), (20, 22, 50), True),
    ((110, 190, 240), (220, 240, 255), ((255, 255, 230), 0.2, 0.2, 22), (150, 190, 210), (90, 160, 110), (200, 180, 120), False),
    ((140, 60, 140), (250, 150, 110), ((255, 200, 120), 0.55, 0.6, 40), (110, 60, 110), (80, 40, 80), (60, 30, 60), False),
    ((40, 110, 180), (150, 210, 230), None, (230, 240, 250), (160, 190, 210), (240, 245, 250), False),
    ((255, 180, 120), (255, 235, 200), ((255, 250, 220), 0.85, 0.45, 28), (200, 150, 100), (170, 120, 80), (210, 170, 110), False),
    ((10, 20, 40), (30, 80, 110), None, (20, 50, 70), (15, 35, 50), (10, 25, 35), True),
    ((90, 170, 220), (255, 220, 170), ((255, 240, 190), 0.45, 0.5, 30), (90, 140, 90), (60, 110, 70), (80, 140, 70), False),
    ((60, 80, 140), (240, 160, 120), ((255, 190, 140), 0.15, 0.58, 36), (70, 70, 110), (50, 50, 90), (40, 40, 70), False),
    ((120, 200, 255), (230, 250, 255), ((255, 255, 240), 0.6, 0.15, 20), (100, 180, 150), (50, 150, 100), (240, 220, 160), False),
]

W, H = 256, 384


def mix(a, b, t):
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


def ridge(c, base, amplitude, rng, color):
    """A hill line across the picture that wraps around, so tiles join side by side."""
    waves = [(rng.randint(1, 4), rng.uniform(0, 2 * math.pi), rng.uniform(0.3, 1.0)) for _ in range(3)]
    points = [(0, H)]
    for x in range(0, W + 1, 4):
        y = base - amplitude * sum(a * math.sin(2 * math.pi * k * x / W + p) for k, p, a in waves) / 2
        points.append((x, y))
    points.append((W, H))
    c.polygon(points, color)


def background(index):
    top, horizon, sun, far, near, ground, stars = SKIES[index]
    rng = random.Random(index * 7919 + 1)
    c = Canvas(W, H)
    sky_end = int(H * 0.68)
    for y in range(H):
        c.span(y, 0, W, mix(top, horizon, min(1.0, y / sky_end)))
    if stars:
        for _ in range(70):
            x, y = rng.randrange(W), rng.randrange(sky_end)
            c.rect(x, y, x + 1 + (rng.random() < 0.2), y + 1, (240, 240, 255))
    if sun:
        color, sx, sy, r = sun
        c.disc(W * sx, H * sy, r * 1.5, mix(color, horizon, 0.6))
        c.disc(W * sx, H * sy, r, color)
    for _ in range(4):  # soft clouds
        cx, cy = rng.uniform(0, W), rng.uniform(H * 0.08, H * 0.45)
        shade = mix((255, 255, 255), horizon, 0.35 if not stars else 0.8)
        for k in range(4):
            c.disc(cx + k * 12 - 18, cy + (k % 2) * 4, 10 + (k % 3) * 3, shade)
    ridge(c, H * 0.70, 38, rng, far)
    ridge(c, H * 0.80, 22, rng, near)
    c.rect(0, int(H * 0.88), W, H, ground)
    for y in range(int(H * 0.88), H, 6):  # the running track's lanes
        c.span(y, 0, W, mix(ground, (255, 255, 255), 0.18))
    return c


def main():
    pictures = [(os.path.join('Arkaplan', 'Arkaplan', '%d.png' % (i + 1)), background(i))
                for i in range(len(SKIES))]
    write_pictures(ROOT, pictures)

    make_ui_pictures.main()


if __name__ == '__main__':
    main()
