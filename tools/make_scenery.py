"""Writes the scenery prefabs under assets/prefabs/scenery/: things that stand around a level
and never touch the runners (no colliders, no tags): floating islands, trees, clouds, far
towers, hills and rocks, each in the colours of the look it belongs to (tools/level_look.py
places them). Every piece is a procedural mesh with a material, so scenery costs a few
triangles and joins the still batches like the track.

Run from anywhere: python3 tools/make_scenery.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'prefabs', 'scenery')

# The colours of each look: grass, leaves, bark, rock, cloud, tower, tower windows, hill.
THEMES = {
    'meadow': dict(grass=(0.42, 0.72, 0.32), leaves=(0.26, 0.58, 0.3), bark=(0.45, 0.3, 0.18),
                   rock=(0.71, 0.65, 0.60), cloud=(0.97, 0.98, 1.0), tower=(0.78, 0.8, 0.86),
                   window=(0.55, 0.7, 0.86), hill=(0.36, 0.62, 0.36)),
    'sunset': dict(grass=(0.78, 0.56, 0.3), leaves=(0.85, 0.45, 0.22), bark=(0.4, 0.25, 0.18),
                   rock=(0.89, 0.59, 0.48), cloud=(1.0, 0.8, 0.7), tower=(0.72, 0.5, 0.48),
                   window=(1.0, 0.82, 0.5), hill=(0.66, 0.42, 0.38)),
    'tropic': dict(grass=(0.36, 0.78, 0.42), leaves=(0.14, 0.62, 0.38), bark=(0.55, 0.4, 0.25),
                   rock=(1.00, 0.99, 0.75), cloud=(1.0, 1.0, 1.0), tower=(0.9, 0.88, 0.8),
                   window=(0.4, 0.75, 0.85), hill=(0.3, 0.68, 0.48)),
    'frost': dict(grass=(0.9, 0.94, 0.98), leaves=(0.3, 0.5, 0.45), bark=(0.35, 0.28, 0.25),
                  rock=(0.77, 0.82, 0.91), cloud=(0.94, 0.95, 1.0), tower=(0.7, 0.74, 0.86),
                  window=(0.6, 0.8, 1.0), hill=(0.82, 0.87, 0.94)),
    'night': dict(grass=(0.34, 0.46, 0.62), leaves=(0.24, 0.38, 0.54), bark=(0.32, 0.26, 0.3),
                  rock=(0.46, 0.46, 0.6), cloud=(0.62, 0.64, 0.8), tower=(0.34, 0.36, 0.52),
                  window=(1.0, 0.88, 0.5), hill=(0.3, 0.36, 0.54)),
}


def mesh(name, kind, color, material='Plain', position=(0, 0, 0), scale=(1, 1, 1),
         rotation=None):
    entry = {'name': name, 'position': [round(v, 3) for v in position],
             'scale': [round(v, 3) for v in scale],
             'components': [{'type': 'MeshRenderer', 'fields': {
                 'mesh': kind, 'color': [round(c, 3) for c in color], 'material': material}}]}
    if rotation:
        entry['rotation'] = list(rotation)
    return entry


def tree(t, x=0.0, y=0.0, z=0.0, height=3.0):
    """A trunk and a round crown standing on (x, y, z)."""
    return [mesh('Trunk', 'Cylinder', t['bark'], 'Wood', (x, y + height * 0.3, z),
                 (0.35, height * 0.3, 0.35)),
            mesh('Crown', 'Sphere', t['leaves'], 'Plain', (x, y + height * 0.78, z),
                 (height * 0.7, height * 0.62, height * 0.7))]


def island(t):
    """A floating island: grassy top, rocky underside, two trees."""
    return ([mesh('Top', 'Cylinder', t['grass'], 'Grass', (0, 0, 0), (7, 0.5, 5)),
             mesh('Under', 'Sphere', t['rock'], 'Plain', (0, -0.9, 0), (6.6, 3.0, 4.8)),
             mesh('Tip', 'Sphere', t['rock'], 'Plain', (0.4, -2.4, 0.2), (3.0, 2.6, 2.4))] +
            tree(t, -1.6, 0.5, 0.4, 3.2) + tree(t, 1.9, 0.5, -0.6, 2.4))


def cloud(t):
    """Flattened puffs side by side."""
    puffs = [(-2.2, 0, 2.6, 1.5), (-0.6, 0.5, 3.2, 2.1), (1.2, 0.3, 3.0, 1.8), (2.8, -0.1, 2.2, 1.3)]
    return [mesh('Puff', 'Sphere', t['cloud'], 'Plain', (x, y, 0), (w, h, w * 0.6))
            for x, y, w, h in puffs]


def tower(t):
    """A far tower with lit windows and a roof."""
    return [mesh('Body', 'Box', t['tower'], 'Panel', (0, 6, 0), (4, 12, 4)),
            mesh('Windows', 'Box', t['window'], 'Checker', (0, 6.5, -2.02), (3, 10, 0.05)),
            mesh('Roof', 'Box', t['rock'], 'Metal', (0, 12.3, 0), (4.4, 0.6, 4.4))]


def hill(t):
    """A low round hill with a tree (stands on the ground far below the track)."""
    return ([mesh('Mound', 'Sphere', t['hill'], 'Grass', (0, 0, 0), (16, 6, 10))] +
            tree(t, -3, 2.4, -1, 3.5) + tree(t, 2.5, 2.6, 0.5, 2.8))


def rocks(t):
    """A few boulders that float."""
    return [mesh('Rock', 'Sphere', t['rock'], 'Plain', (0, 0, 0), (2.4, 1.8, 2.0)),
            mesh('Rock', 'Sphere', t['rock'], 'Plain', (1.8, 0.8, 0.6), (1.3, 1.1, 1.2)),
            mesh('Rock', 'Sphere', t['rock'], 'Plain', (-1.5, -0.6, 0.3), (1.0, 0.8, 0.9))]


KINDS = {'island': island, 'cloud': cloud, 'tower': tower, 'hill': hill, 'rocks': rocks}


def prefab(name, parts):
    objects = [{'id': 1, 'name': name}]
    for i, part in enumerate(parts):
        objects.append(dict(id=i + 2, parent=1, **part))
    return {'objects': objects}


def write_json(path, value):
    lines = ['{"objects": [']
    objects = value['objects']
    for i, o in enumerate(objects):
        lines.append('  ' + json.dumps(o, ensure_ascii=False) + (',' if i + 1 < len(objects) else ''))
    lines.append(']}')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    os.makedirs(ROOT, exist_ok=True)
    for theme, colours in THEMES.items():
        for kind, build in KINDS.items():
            name = '%s_%s' % (kind, theme)
            write_json(os.path.join(ROOT, name + '.json'), prefab(name.title().replace('_', ''),
                                                                  build(colours)))
            print('prefabs/scenery/%s' % name)


if __name__ == '__main__':
    main()
