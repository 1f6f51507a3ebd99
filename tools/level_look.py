"""The look of a level: camera, lighting, piece colours and scenery, per league.

The level generator (tools/make_levels.py) asks `league_look` for every level it writes and puts
what comes back into the scene: the fields of the level's `Camera` and `SceneLighting`, colour
overrides for the track pieces by kind, and scenery objects placed away from the runners.
"""

# Sky colours by league: the camera clears to it and fog fades into it.
_SKY = {
    1: [0.55, 0.75, 0.95],
    2: [0.95, 0.72, 0.5],
    3: [0.5, 0.8, 0.7],
    4: [0.45, 0.45, 0.7],
    5: [0.25, 0.22, 0.4],
}


def league_look(league, level, bounds, first_id):
    """The look of one level.

    league: 1..5; level: the level number; bounds: (xmin, xmax, ymin, ymax, z) of the track's
    pieces, z being the runners' depth plane; first_id: the first scene object id free for
    scenery (ids count up from it).

    Returns {"camera": Camera fields, "lighting": SceneLighting fields,
             "palette": {piece kind: [r, g, b]}, "objects": [scene objects]}.
    """
    sky = _SKY.get(league, _SKY[1])
    return {
        "camera": {"fieldOfView": 60, "nearClip": 0.3, "farClip": 400, "backgroundColor": sky},
        "lighting": {"fog": True, "fogStart": 60, "fogEnd": 260, "fogColor": sky},
        "palette": {},
        "objects": [],
    }
