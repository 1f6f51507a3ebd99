"""Previews the level look of every league on the dev race: writes, into a temporary folder
(or --out DIR), one scene per league made of the dev race with its track laid out piece by
piece, the league's camera, lighting and piece colours from tools/level_look.py and its scenery,
then shoots each at the asked sizes with `lapdash shot`.

  python3 tools/look_preview.py [--lapdash build/dev/src/app/lapdash] [--out DIR]
                                [--at 6] [--sizes 540x960,960x540] [--leagues 1,2,3,4,5]
                                [--view X,Y]
"""
import argparse
import copy
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_look import league_look  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(REPO, 'assets')
TRACK = 'scenes/dev/prefabs/playground_track'
ID_OFFSET = 50000


def read(asset):
    with open(os.path.join(ASSETS, asset + '.json')) as f:
        return json.load(f)


def track_objects(instance):
    """The track prefab's objects as scene objects under the instance's place."""
    objects = copy.deepcopy(read(TRACK)['objects'])
    for o in objects:
        o['id'] += ID_OFFSET
        if 'parent' in o:
            o['parent'] += ID_OFFSET
        else:
            o['position'] = instance.get('position', [0, 0, 0])
    return objects


def bounds_of(objects):
    """(xmin, xmax, ymin, ymax, z) of the pieces (boxes around their positions and scales)."""
    root = next(o for o in objects if 'parent' not in o)
    ox, oy, oz = root['position']
    xs, ys = [], []
    for o in objects:
        if o is root:
            continue
        x, y, _ = o.get('position', [0, 0, 0])
        sx, sy, _ = o.get('scale', [1, 1, 1])
        xs += [ox + x - sx / 2, ox + x + sx / 2]
        ys += [oy + y - sy / 2, oy + y + sy / 2]
    return (min(xs), max(xs), min(ys), max(ys), oz)


def preview_scene(league, view=None):
    scene = read('scenes/dev/race')
    out = []
    track = []
    for o in scene['objects']:
        if o.get('prefab') == TRACK:
            track = track_objects(o)
            out += track
        else:
            out.append(o)
    look = league_look(league, 1, bounds_of(track), 90000)
    for o in out:
        stem = o.get('prefab', '').rsplit('/', 1)[-1]
        if o.get('prefab', '').startswith('prefabs/track/') and stem in look['palette']:
            o.setdefault('overrides', {}).setdefault('MeshRenderer', {})['color'] = \
                look['palette'][stem]
        for c in o.get('components', []):
            if c['type'] == 'Camera':
                c['fields'].update(look['camera'])
            if c['type'] == 'SceneLighting':
                c['fields'].update(look['lighting'])
    if view:
        # A still camera at (x, y), as far in front of the runners as the race camera.
        for o in out:
            if any(c['type'] == 'Camera' for c in o.get('components', [])):
                o['components'] = [c for c in o['components'] if c['type'] == 'Camera']
                o['position'] = [view[0], view[1], bounds_of(track)[4] - 14]
    scene['objects'] = out + look['objects']
    return scene


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--lapdash', default=os.path.join(REPO, 'build', 'dev', 'src', 'app', 'lapdash'))
    ap.add_argument('--out', default='')
    ap.add_argument('--at', default='6')
    ap.add_argument('--seed', default='1')
    ap.add_argument('--sizes', default='540x960,960x540')
    ap.add_argument('--leagues', default='1,2,3,4,5')
    ap.add_argument('--view', default='', help='X,Y: a still camera there instead of the race one')
    args = ap.parse_args()
    out = args.out or tempfile.mkdtemp(prefix='look_preview_')
    os.makedirs(out, exist_ok=True)
    for league in [int(x) for x in args.leagues.split(',')]:
        path = os.path.join(out, 'league%d.json' % league)
        with open(path, 'w') as f:
            view = [float(v) for v in args.view.split(',')] if args.view else None
            json.dump(preview_scene(league, view), f, ensure_ascii=False)
        for size in args.sizes.split(','):
            png = os.path.join(out, 'league%d_%s.png' % (league, size))
            subprocess.run([args.lapdash, 'shot', path, '--at', args.at, '--size', size,
                            '--seed', args.seed, '--out', png], check=True)
            print(png)


if __name__ == '__main__':
    main()
