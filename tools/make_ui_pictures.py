"""Draws the race screen's pictures under assets/Resources/Ui: the panel, button, rank-row and
link shapes (white, tinted by the scene's colours), the pause control, and the six stage
pictures of the end panel's stage strip ("Bolumler/Lig 1/Tamamlanmis/1..3" completed,
"Bolumler/Lig 1/Tamamlanmamis/1..3" open), all with transparent corners.

Run from anywhere: python3 tools/make_ui_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rgba import write_pictures, lettering, Picture, circle, mix, rounded_box  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'Resources')


def vertical(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, min(1.0, max(0.0, (y - y0) / max(1, y1 - y0))))


def panel():
    """A card: a soft top-to-bottom shade and a lighter rim."""
    p = Picture(256, 256)
    p.shape(rounded_box(2, 2, 254, 254, 40), lambda x, y: (255, 255, 255, 255))
    p.shape(rounded_box(8, 8, 248, 248, 34), vertical((236, 240, 248, 255), (196, 204, 222, 255), 8, 248))
    return p


def button():
    """A raised button: a darker base under a shaded face with a highlight."""
    p = Picture(256, 112)
    p.shape(rounded_box(2, 12, 254, 110, 40), lambda x, y: (130, 130, 140, 255))
    p.shape(rounded_box(2, 2, 254, 100, 40), vertical((255, 255, 255, 255), (205, 205, 212, 255), 2, 100))
    p.shape(rounded_box(24, 10, 232, 34, 12), lambda x, y: (255, 255, 255, 110))
    return p


def row():
    p = Picture(256, 64)
    p.shape(rounded_box(1, 1, 255, 63, 30), lambda x, y: (255, 255, 255, 255))
    return p


def link():
    p = Picture(64, 24)
    p.shape(rounded_box(1, 4, 63, 20, 8), lambda x, y: (255, 255, 255, 255))
    return p


def pause():
    p = Picture(128, 128)
    p.shape(circle(64, 64, 60), lambda x, y: (255, 255, 255, 235))
    p.shape(circle(64, 64, 53), lambda x, y: (24, 30, 52, 215))
    for x0 in (44, 72):
        p.shape(rounded_box(x0, 38, x0 + 13, 90, 4), lambda x, y: (255, 255, 255, 255))
    return p


def stage(number, completed):
    p = Picture(128, 128)
    ring, top, bottom, text = (((255, 200, 40, 255), (110, 220, 120, 255), (40, 160, 80, 255),
                                (255, 255, 255, 255)) if completed else
                               ((160, 165, 180, 255), (120, 126, 145, 255), (80, 85, 104, 255),
                                (225, 228, 238, 255)))
    p.shape(circle(64, 64, 61), lambda x, y: ring)
    p.shape(circle(64, 64, 51), vertical(top, bottom, 13, 115))
    lettering(p, str(number), 64, 68 - 3.5 * 9, 9, text, align='center', shadow_alpha=170,
              pad=1, corner=1)
    if completed:  # a star on the ring
        cx, cy = 64, 14
        points = [(cx + (13 if k % 2 == 0 else 5.5) * math.cos(-math.pi / 2 + k * math.pi / 5),
                   cy + (13 if k % 2 == 0 else 5.5) * math.sin(-math.pi / 2 + k * math.pi / 5))
                  for k in range(10)]
        p.shape(star_distance(points), lambda x, y: (255, 244, 150, 255))
    return p


def star_distance(points):
    """Inside/outside of a polygon as -1/+1 (with a half-pixel soft edge along its sides)."""
    def d(x, y):
        inside = False
        best = 1e9
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay <= y < by) or (by <= y < ay):
                if x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            vx, vy, wx, wy = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(wx - t * vx, wy - t * vy))
        return -best if inside else best
    return d


def main():
    pictures = [(os.path.join('Ui', 'panel.png'), panel()),
                (os.path.join('Ui', 'button.png'), button()),
                (os.path.join('Ui', 'row.png'), row()),
                (os.path.join('Ui', 'link.png'), link()),
                (os.path.join('Ui', 'pause.png'), pause())]
    for n in (1, 2, 3):
        pictures.append((os.path.join('Bolumler', 'Lig 1', 'Tamamlanmis', '%d.png' % n), stage(n, True)))
        pictures.append((os.path.join('Bolumler', 'Lig 1', 'Tamamlanmamis', '%d.png' % n), stage(n, False)))
    write_pictures(ROOT, pictures)


if __name__ == '__main__':
    main()
