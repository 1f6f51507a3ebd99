"""Draws the main menu's pictures under assets/Resources/YeniLig, in the race screen's style:
the five league banners "Aktif/Lig-1" to "Lig-5" (each league its own sky and colours, a runner
and the league's name), the one locked banner "Pasif/Lig-1", the levels control
"Aktif/Episodes" and "Pasif/Episodes", the prize control "Aktif/CollectPrize" and
"Pasif/CollectPrize", and the ten level buttons "Bolumler/1" to "10".

Run from anywhere: python3 tools/make_menu_pictures.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ads import runner  # noqa: E402
from rgba import write_pictures, lettering, Pen, Picture, circle, mix, rounded_box  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'Resources', 'YeniLig')

# Per league: sky top, sky bottom, ground, stripe colours, runner colour, name.
LEAGUES = [
    ((90, 170, 240), (200, 235, 255), (70, 160, 80), [(255, 210, 60), (255, 255, 255)], (240, 90, 40), 'MEADOW'),
    ((250, 150, 80), (255, 220, 150), (200, 140, 70), [(255, 240, 200), (240, 100, 60)], (40, 90, 200), 'DUNES'),
    ((110, 190, 240), (235, 248, 255), (190, 215, 235), [(60, 140, 230), (255, 255, 255)], (230, 40, 80), 'GLACIER'),
    ((120, 30, 40), (250, 120, 60), (60, 40, 40), [(255, 200, 60), (255, 90, 40)], (250, 240, 230), 'VOLCANO'),
    ((20, 20, 70), (110, 60, 160), (40, 30, 80), [(120, 220, 255), (250, 120, 220)], (255, 230, 90), 'NIGHT CITY'),
]
INK = (24, 30, 52, 255)


def rgba(color, alpha=255):
    return tuple(color[:3]) + (alpha,)


def card(p, top, bottom, radius=36):
    w, h = p.w, p.h
    p.shape(rounded_box(0, 0, w, h, radius), lambda x, y: (255, 255, 255, 255))
    p.shape(rounded_box(5, 5, w - 5, h - 5, radius - 5),
            lambda x, y: rgba(mix(top, bottom, y / h)))


def banner(league):
    top, bottom, ground, stripes, body, name = LEAGUES[league]
    p = Picture(720, 240)
    card(p, top, bottom)
    inner = rounded_box(5, 5, 715, 235, 31)
    # Rolling ground and slanted lanes rushing past.
    p.shape(lambda x, y: max(inner(x, y), 168 + 10 * ((x / 90.0) % 2 - 1) ** 2 * 3 - y),
            lambda x, y: rgba(mix(ground, (0, 0, 0), (y - 160) / 200)))
    for k, color in enumerate(stripes):
        y0 = 182 + k * 18
        p.shape(lambda x, y, y0=y0: max(inner(x, y), abs(y - y0) - 5 + 0 * x,
                                        (x + (y - y0) * 0.8) - 380),
                lambda x, y, c=color: rgba(c, 230))
    p.shape(circle(655, 60, 30), lambda x, y: (255, 250, 220, 230))  # sun or moon
    runner(Pen(p), 545, 150, 96, 'stride', rgba(body))
    lettering(p, 'LEAGUE %d' % (league + 1), 36, 36, 9, (255, 255, 255, 255))
    lettering(p, name, 40, 112, 5, (255, 244, 200, 255))
    return p


def locked_banner():
    p = Picture(720, 240)
    card(p, (120, 126, 140), (80, 85, 100))
    inner = rounded_box(5, 5, 715, 235, 31)
    for k in range(6):
        x0 = 60 + k * 120
        p.shape(lambda x, y, x0=x0: max(inner(x, y), abs((x - x0) + (y - 120) * 0.5) - 18),
                lambda x, y: (255, 255, 255, 22))
    return p


def pill(width, height, top, bottom, label, icon):
    p = Picture(width, height)
    p.shape(rounded_box(0, 6, width, height, height / 2 - 3), lambda x, y: rgba(mix(bottom, (0, 0, 0), 0.35)))
    p.shape(rounded_box(0, 0, width, height - 6, height / 2 - 3),
            lambda x, y: rgba(mix(top, bottom, y / height)))
    icon(p, height / 2 - 3, (height - 6) / 2)
    lettering(p, label, height - 8, (height - 6) / 2 - 14, 4, (255, 255, 255, 255))
    return p


def grid_icon(p, cx, cy):
    for i in range(3):
        for j in range(3):
            x, y = cx - 19 + i * 14, cy - 19 + j * 14
            p.shape(rounded_box(x, y, x + 10, y + 10, 2), lambda px, py: (255, 255, 255, 255))


def coin_icon(p, cx, cy):
    p.shape(circle(cx, cy, 22), lambda x, y: (200, 140, 20, 255))
    p.shape(circle(cx, cy - 2, 19), lambda x, y: (255, 214, 60, 255))
    p.shape(rounded_box(cx - 4, cy - 14, cx + 4, cy + 10, 3), lambda x, y: (230, 170, 30, 255))


def level_button(number):
    hue = [(80, 200, 120), (60, 170, 240), (250, 170, 50), (240, 100, 120), (170, 110, 240)][(number - 1) % 5]
    p = Picture(160, 160)
    p.shape(rounded_box(4, 12, 156, 158, 34), lambda x, y: rgba(mix(hue, (0, 0, 0), 0.4)))
    p.shape(rounded_box(4, 4, 156, 150, 34), lambda x, y: rgba(mix(mix(hue, (255, 255, 255), 0.35), hue, y / 150)))
    p.shape(rounded_box(22, 14, 138, 40, 12), lambda x, y: (255, 255, 255, 70))
    lettering(p, str(number), 80, 50, 9, (255, 255, 255, 255), align='center')
    return p


def main():
    pictures = [(os.path.join('Aktif', 'Lig-%d.png' % (i + 1)), banner(i)) for i in range(5)]
    pictures.append((os.path.join('Pasif', 'Lig-1.png'), locked_banner()))
    pictures.append((os.path.join('Aktif', 'Episodes.png'),
                     pill(260, 96, (80, 160, 250), (40, 100, 210), 'LEVELS', grid_icon)))
    pictures.append((os.path.join('Pasif', 'Episodes.png'),
                     pill(260, 96, (150, 155, 170), (100, 105, 120), 'LEVELS', grid_icon)))
    pictures.append((os.path.join('Aktif', 'CollectPrize.png'),
                     pill(260, 96, (255, 200, 60), (230, 130, 20), 'PRIZE', coin_icon)))
    pictures.append((os.path.join('Pasif', 'CollectPrize.png'),
                     pill(260, 96, (150, 155, 170), (100, 105, 120), 'PRIZE', coin_icon)))
    for n in range(1, 11):
        pictures.append((os.path.join('Bolumler', '%d.png' % n), level_button(n)))
    write_pictures(ROOT, pictures)


if __name__ == '__main__':
    main()
