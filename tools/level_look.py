"""The look of a level: camera, lighting, piece colours and scenery, per league.

The level generator (tools/make_levels.py) asks `league_look` for every level it writes and puts
what comes back into the scene: the fields of the level's `Camera` and `SceneLighting`, colour
overrides for the track pieces by kind, and scenery objects placed away from the runners.
Scenery prefabs come from tools/make_scenery.py (prefabs/scenery/KIND_THEME).
"""
import random

# The race puts its background picture at z = 0; scenery stands in front of it.
BACKGROUND_Z = 0.0
# Scenery behind the track keeps at least this far behind the runners' plane...
BEHIND = 15.0
# ... and this far in front of the background picture, so the picture never cuts through it.
BEFORE_PICTURE = 1.0

# Per league: the scenery theme; the sky the camera clears to (the picture's upper sky, seen
# only where the picture does not reach); the haze distant things fade to (the pictures' light
# horizons); the key light's direction and colour, the sky and ground ambient; and the
# colours of the track pieces by prefab kind.
LEAGUES = {
    1: dict(theme='meadow', sky=[0.36, 0.6, 0.9], haze=[0.74, 0.84, 0.92],
            light=[0.45, -0.8, 0.4], lightColor=[0.9, 0.86, 0.78],
            ambient=[0.5, 0.56, 0.66], ground=[0.34, 0.33, 0.3],
            palette={'floor': [0.66, 0.68, 0.72], 'jump_wall': [0.9, 0.5, 0.26],
                     'jump_wall_one_side': [0.98, 0.8, 0.3], 'sliding_wall': [0.5, 0.62, 0.9],
                     'sliding_wall_no_jump': [0.72, 0.36, 0.52], 'super_jump_pad': [0.95, 0.3, 0.75],
                     'pool': [0.2, 0.55, 0.95, 0.5]}),
    2: dict(theme='sunset', sky=[0.62, 0.48, 0.66], haze=[0.96, 0.78, 0.62],
            light=[-0.7, -0.45, 0.5], lightColor=[1.0, 0.78, 0.58],
            ambient=[0.5, 0.42, 0.5], ground=[0.36, 0.26, 0.26],
            palette={'floor': [0.72, 0.62, 0.56], 'jump_wall': [0.8, 0.36, 0.26],
                     'jump_wall_one_side': [0.95, 0.7, 0.32], 'sliding_wall': [0.46, 0.42, 0.76],
                     'sliding_wall_no_jump': [0.66, 0.26, 0.4], 'super_jump_pad': [0.9, 0.3, 0.62],
                     'pool': [0.26, 0.5, 0.85, 0.5]}),
    3: dict(theme='tropic', sky=[0.3, 0.7, 0.92], haze=[0.78, 0.92, 0.94],
            light=[0.3, -0.85, 0.45], lightColor=[0.95, 0.92, 0.82],
            ambient=[0.5, 0.6, 0.64], ground=[0.36, 0.36, 0.3],
            palette={'floor': [0.86, 0.8, 0.64], 'jump_wall': [0.95, 0.48, 0.36],
                     'jump_wall_one_side': [1.0, 0.84, 0.3], 'sliding_wall': [0.3, 0.7, 0.74],
                     'sliding_wall_no_jump': [0.84, 0.34, 0.5], 'super_jump_pad': [0.98, 0.36, 0.66],
                     'pool': [0.16, 0.7, 0.8, 0.5]}),
    4: dict(theme='frost', sky=[0.3, 0.46, 0.74], haze=[0.82, 0.88, 0.95],
            light=[-0.5, -0.75, 0.45], lightColor=[0.82, 0.86, 0.95],
            ambient=[0.54, 0.6, 0.72], ground=[0.42, 0.44, 0.5],
            palette={'floor': [0.7, 0.76, 0.84], 'jump_wall': [0.62, 0.46, 0.4],
                     'jump_wall_one_side': [0.94, 0.76, 0.36], 'sliding_wall': [0.56, 0.74, 0.92],
                     'sliding_wall_no_jump': [0.6, 0.36, 0.56], 'super_jump_pad': [0.86, 0.34, 0.72],
                     'pool': [0.36, 0.66, 0.92, 0.5]}),
    5: dict(theme='night', sky=[0.08, 0.1, 0.24], haze=[0.24, 0.26, 0.44],
            light=[0.5, -0.7, 0.5], lightColor=[0.62, 0.66, 0.86],
            ambient=[0.42, 0.42, 0.58], ground=[0.26, 0.22, 0.3],
            palette={'floor': [0.52, 0.54, 0.66], 'jump_wall': [0.84, 0.42, 0.3],
                     'jump_wall_one_side': [0.96, 0.78, 0.3], 'sliding_wall': [0.4, 0.5, 0.9],
                     'sliding_wall_no_jump': [0.76, 0.3, 0.56], 'super_jump_pad': [1.0, 0.34, 0.8],
                     'pool': [0.2, 0.5, 1.0, 0.55]}),
}


def _scenery(theme, rng, bounds, first_id):
    """Scenery objects around the track's bounds, ids from first_id up."""
    xmin, xmax, ymin, ymax, z = bounds
    objects = []

    def place(kind, x, y, depth, scale, turn=0.0):
        objects.append({'id': first_id + len(objects), 'prefab': 'prefabs/scenery/%s_%s' % (kind, theme),
                        'position': [round(x, 2), round(y, 2), round(depth, 2)],
                        'rotation': [0, round(turn, 1), 0], 'scale': [round(scale, 2)] * 3})

    # Behind the track, in front of the picture; when the track stands too close to the
    # picture for that, everything goes below the track instead.
    far = BACKGROUND_Z - BEFORE_PICTURE
    room = far - (z + BEHIND)
    margin = 30.0
    x = xmin - margin + rng.uniform(0, 8)
    while x < xmax + margin:
        if room >= 0:
            depth = z + BEHIND + rng.uniform(0, room)
            kind = rng.choice(['island', 'island', 'island', 'cloud', 'cloud', 'rocks'] +
                              (['tower'] if theme == 'night' else []))
            if kind == 'cloud':
                place(kind, x, ymax + rng.uniform(4, 14), depth, rng.uniform(0.8, 1.4))
            elif kind == 'tower':
                place(kind, x, ymin - rng.uniform(10, 16), depth, rng.uniform(0.8, 1.3))
            else:
                y = rng.uniform(ymin + 2, ymax + 8)
                place(kind, x, y, depth, rng.uniform(0.7, 1.2), rng.uniform(-30, 30))
        # Far below the runners: hills on the ground and clouds drifting under the track.
        below = ymin - rng.uniform(11, 14)
        place('hill', x + rng.uniform(-4, 4), below, z + rng.uniform(6, 14), rng.uniform(0.8, 1.3),
              rng.uniform(-20, 20))
        if rng.random() < 0.5:
            place('cloud', x + rng.uniform(4, 10), ymin - rng.uniform(6, 9), z + rng.uniform(3, 6),
                  rng.uniform(0.9, 1.5))
        x += rng.uniform(9, 15)
    return objects


def league_look(league, level, bounds, first_id):
    """The look of one level.

    league: 1..5; level: the level number; bounds: (xmin, xmax, ymin, ymax, z) of the track's
    pieces, z being the runners' depth plane; first_id: the first scene object id free for
    scenery (ids count up from it).

    Returns {"camera": Camera fields, "lighting": SceneLighting fields,
             "palette": {piece kind: [r, g, b]}, "objects": [scene objects]}.
    A see-through kind (the pool) gets [r, g, b, a], so that its override keeps it see-through.
    """
    look = LEAGUES.get(league, LEAGUES[1])
    rng = random.Random(league * 1000 + level)
    return {
        "camera": {"fieldOfView": 60, "nearClip": 0.3, "farClip": 400,
                   "backgroundColor": list(look['sky'])},
        "lighting": {"lightDirection": list(look['light']), "lightColor": list(look['lightColor']),
                     "ambientColor": list(look['ambient']), "groundColor": list(look['ground']),
                     "fog": True, "fogStart": 40, "fogEnd": 200, "fogColor": list(look['haze'])},
        "palette": {kind: list(c) for kind, c in look['palette'].items()},
        "objects": _scenery(look['theme'], rng, bounds, first_id),
    }
