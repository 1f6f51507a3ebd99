"""Draws the game's icon: a runner in mid-dash over a looping track on a rounded evening-sky
tile, at 256x256 and 64x64 (packaging/icons/SIZE/lapdash.png, installed as the desktop icon).

Run from anywhere: python3 tools/make_icon.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rgba import write_pictures, Pen, Picture, circle, mix, rounded_box  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'packaging',
                    'icons')

SKY_TOP = (255, 138, 76, 255)
SKY_BOTTOM = (122, 64, 170, 255)
TRACK = (40, 36, 62, 255)
TRACK_EDGE = (255, 214, 102, 255)
RUNNER = (255, 255, 255, 255)
SUN = (255, 226, 140, 255)


def icon(size):
    """The icon drawn on a 256-unit grid scaled to size pixels."""
    s = size / 256.0
    p = Picture(size, size)
    # The tile: evening sky from top to bottom, and a low sun.
    p.shape(rounded_box(4 * s, 4 * s, 252 * s, 252 * s, 52 * s),
            lambda x, y: mix(SKY_TOP, SKY_BOTTOM, min(1.0, max(0.0, y / size))))
    p.shape(circle(188 * s, 84 * s, 34 * s), lambda x, y: SUN)
    # The track: a loop's bottom arc and the straight it runs on.
    ring_out, ring_in = circle(128 * s, 118 * s, 86 * s), circle(128 * s, 118 * s, 70 * s)

    def loop(x, y):
        return max(ring_out(x, y), -ring_in(x, y), 150 * s - y)
    p.shape(loop, lambda x, y: TRACK)
    p.shape(rounded_box(20 * s, 196 * s, 236 * s, 216 * s, 8 * s), lambda x, y: TRACK)
    p.shape(rounded_box(20 * s, 192 * s, 236 * s, 199 * s, 3 * s), lambda x, y: TRACK_EDGE)
    # The runner: head, body and limbs in a long stride, leaning into the dash.
    pen = Pen(p)
    thick = max(2.0, 15 * s)

    def at(x, y):
        return (x * s, y * s)
    pen.disc(150 * s, 70 * s, 17 * s, RUNNER)
    pen.limb(at(142, 92), at(118, 138), thick, RUNNER)       # body
    pen.limb(at(138, 100), at(166, 118), thick * 0.8, RUNNER)  # front arm
    pen.limb(at(166, 118), at(180, 100), thick * 0.8, RUNNER)
    pen.limb(at(136, 102), at(108, 102), thick * 0.8, RUNNER)  # back arm
    pen.limb(at(108, 102), at(94, 120), thick * 0.8, RUNNER)
    pen.limb(at(118, 138), at(146, 156), thick, RUNNER)       # front leg
    pen.limb(at(146, 156), at(150, 188), thick, RUNNER)
    pen.limb(at(118, 138), at(92, 160), thick, RUNNER)        # back leg
    pen.limb(at(92, 160), at(62, 156), thick, RUNNER)
    # Speed lines behind the runner.
    for i, y in enumerate((92, 116, 140)):
        pen.limb(at(40 + 8 * i, y), at(76 + 4 * i, y), max(1.5, 6 * s), (255, 255, 255, 170))
    return p


if __name__ == '__main__':
    write_pictures(ROOT, [('%dx%d/lapdash.png' % (n, n), icon(n)) for n in (256, 64)])
