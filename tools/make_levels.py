"""Writes the race levels assets/scenes/levels/N*.json from their recipes under tools/levels/.

Every level is the same kind of closed loop of two decks (docs/levels.md): the lower deck runs +x
from the finish line to a climbing bar that carries the runners up, the upper deck runs -x back
to the left end, where a pole carries them down, facing +x again. A recipe says how long the
decks are, which named
sections stand on each deck and where, where the checkpoints are, the runners and the laps; the
look of its league comes from tools/level_look.py.

Sections (tools/levels/sections.json) are lists of pieces with offsets from the point where a
recipe places them (x along the deck, y above the deck's top); a section may cut a stretch out of
the deck's floor (a gap) and put what belongs to it (the pit below, the jump marker) beside it.

Run from anywhere: python3 tools/make_levels.py [--check] [--probe DIR]
  --check      writes nothing; fails when a committed scene differs from what the recipes give.
  --table      writes nothing; prints the level list of docs/levels.md (markdown).
  --probe DIR  writes, instead, trial copies of the levels into DIR (with a scene list
               DIR/scenes.json of the same indexes) in which the player's runner waits in a box
               far from the track: no race ends there, so the AI runners run lap after lap and
               tools/check_levels.py can count their laps.
"""
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import level_look  # noqa: E402

ROOT = os.path.dirname(HERE)
RECIPES = os.path.join(HERE, 'levels')
OUT = os.path.join(ROOT, 'assets', 'scenes', 'levels')
SCENE_LIST = os.path.join(ROOT, 'assets', 'scenes', 'scenes.json')

Z = -20.0            # the runners' depth plane (the background stands at z 0)
LOWER_TOP = 0.0      # top of the lower deck's floor
UPPER_TOP = 16.0     # top of the upper deck's floor
BAR_IN = 11.0        # the climbing bar stands this far left of the right end
UPPER_GAP = 13.5     # the upper deck stops this far left of the right end (the bar climbs here)
LEDGE_IN = 8.0       # the upper ledge over the right end
POLE_IN = 8.0        # the pole stands this far right of the left wall
FINISH_IN = 16.0     # the finish line, this far right of the left wall, behind the start
START_IN = 20.0      # the first start place
START_STEP = 4.0     # start places one behind the other
DEPTH = 8.0          # depth of the decks and walls: runners jostled off their plane stay on them
# Pieces whose volumes are made twice as deep as their prefabs, for the same reason.
DEEPENED = {'climbing_bar', 'pole', 'jump_marker', 'hand_holds', 'roller',
            'heading_setter', 'rope', 'super_jump_pad'}
IGNORE_RAYS = 2      # layer of the race's own volumes: the runners' look-ahead sees through them
SCENERY_FIRST_ID = 90000
ROW_PATHS = 8        # rank rows of the race screen (tools/make_level_template.py)
KIT_NAMES = ['Sarı', 'Mavi', 'Yeşil', 'Kırmızı', 'Mor', 'Turuncu', 'Pembe']


class RecipeError(Exception):
    pass


def r3(v):
    return [round(float(c), 4) for c in v]


class Level:
    """One level scene being assembled; ids: track pieces from 1000 up."""

    def __init__(self, recipe, league, sections, probe=False):
        self.probe = probe
        self.recipe = recipe
        self.league = league
        self.sections = sections
        self.objects = []
        self.next_id = 1000
        self.pieces = []   # (prefab stem, entry) for the palette
        self.bounds = [1e9, -1e9, 1e9, -1e9]  # xmin, xmax, ymin, ymax of the pieces (generous)

    def piece(self, prefab, x, y, scale=None, rotation=None, name=None, overrides=None,
              layer=None):
        if prefab in DEEPENED:
            scale = list(scale or [1, 1, 1])
            scale[2] *= 2
        entry = {'id': self.next_id, 'prefab': 'prefabs/track/' + prefab, 'parent': 999,
                 'position': r3([x, y, 0])}
        self.next_id += 1
        if name:
            entry['name'] = name
        if rotation:
            entry['rotation'] = r3(rotation)
        if scale:
            entry['scale'] = r3(scale)
        if overrides:
            entry['overrides'] = overrides
        if layer is not None:
            entry['layer'] = layer
        self.objects.append(entry)
        self.pieces.append((prefab, entry))
        sx = (scale or [1, 1, 1])[0] / 2
        sy = (scale or [1, 1, 1])[1]
        self.bounds = [min(self.bounds[0], x - sx), max(self.bounds[1], x + sx),
                   min(self.bounds[2], y - sy), max(self.bounds[3], y + sy)]
        return entry

    def floor(self, a, b, top, name):
        if b - a > 0.01:
            self.piece('floor', (a + b) / 2, top - 0.5, [b - a, 1, DEPTH], name=name)

    def deck(self, a, b, top, placed, name):
        """The floor from a to b less the cuts of the sections placed on it."""
        cuts = []
        for sec_name, x in placed:
            sec = self.section(sec_name)
            if 'cut' in sec:
                lo, hi = sec['cut']
                if not (a < x + lo and x + hi < b):
                    raise RecipeError('%s: section "%s" at %g cuts outside its deck' %
                                      (self.recipe['name'], sec_name, x))
                cuts.append((x + lo, x + hi))
        cuts.sort()
        at = a
        for k, (lo, hi) in enumerate(cuts):
            if lo < at:
                raise RecipeError('%s: gaps overlap at %g' % (self.recipe['name'], lo))
            self.floor(at, lo, top, '%s%d' % (name, k + 1))
            at = hi
        self.floor(at, b, top, '%s%d' % (name, len(cuts) + 1))
        for sec_name, x in placed:
            for p in self.section(sec_name)['pieces']:
                dx, dy = p.get('at', [0, 0])
                self.piece(p['prefab'], x + dx, top + dy, p.get('scale'), p.get('rotation'),
                           p.get('name'), p.get('overrides'),
                           IGNORE_RAYS if p.get('seeThrough') else None)

    def section(self, name):
        if name not in self.sections:
            raise RecipeError('%s: no section named "%s"' % (self.recipe['name'], name))
        return self.sections[name]

    def build(self):
        r = self.recipe
        xl, xr = r['length']

        game = [{'id': 42, 'prefab': 'prefabs/level/game_manager'}]
        self.objects.append({'id': 999, 'name': 'Track', 'position': [0, 0, Z]})

        # The frame: both decks, the walls at the ends, the way up and the way down.
        self.deck(xl, xr, LOWER_TOP, r.get('lower', []), 'LowerFloor')
        upper_from = xl
        self.deck(upper_from, xr - UPPER_GAP, UPPER_TOP, r.get('upper', []), 'UpperDeck')
        self.floor(xr - LEDGE_IN, xr, UPPER_TOP, 'UpperLedge')
        self.piece('jump_wall', xl - 0.5, 7.5, [1, 15, DEPTH], name='LowerLeftWall')
        self.piece('sliding_wall', xr + 0.5, 7.5, [1, 15, DEPTH], name='LowerRightWall')
        self.piece('climbing_bar', xr - BAR_IN, LOWER_TOP, [1, 15.5, 1], name='ClimbingBar')
        self.piece('jump_wall_one_side', xr + 0.5, 23.5, [1, 15, DEPTH], name='UpperRightWall')
        self.piece('sliding_wall_no_jump', xl - 0.5, 23.5, [1, 15, DEPTH], name='UpperLeftWall')
        self.piece('pole', xl + POLE_IN, LOWER_TOP, name='Pole')

        runners = self.runners(xl)
        rank = self.race(xl, xr, upper_from)
        look = self.look(xl, xr)
        return game + self.objects + runners + rank + look

    def runners(self, xl):
        r = self.recipe
        ai = r['ai']
        slot = r.get('playerSlot', 0)
        names = list(KIT_NAMES)
        random.Random(r['seed']).shuffle(names)
        out = []
        order = list(ai)
        order.insert(slot, None)
        speeds = r.get('aiSpeeds')
        if speeds is not None and len(speeds) != len(ai):
            raise RecipeError('%s: one speed per AI runner' % r['name'])
        k = 0
        for i, who in enumerate(order):
            x = xl + START_IN + START_STEP * (len(order) - 1 - i)
            pos = [x, LOWER_TOP + 1.1, Z]
            if who is None and self.probe:
                pos = [xl - 300, LOWER_TOP + 1.1, Z]
                out.append({'id': 98, 'name': 'ProbeBox', 'position': r3([pos[0], -0.5, Z]),
                            'scale': [4, 1, 4], 'components': [{'type': 'BoxCollider'}]})
            if who is None:
                out.append({'id': 100, 'prefab': 'prefabs/runner/player', 'name': 'Player',
                            'position': r3(pos), 'rotation': [0, 90, 0]})
                continue
            over = {'PlayerRank': {'tempName': names[k % len(names)]}}
            if speeds is not None:
                over['AIController'] = {'speed': speeds[k]}
            out.append({'id': 110 + k, 'prefab': 'prefabs/runner/ai', 'name': who,
                        'position': r3(pos), 'rotation': [0, 90, 0], 'overrides': over})
            k += 1
        return out

    def race(self, xl, xr, upper_from):
        r = self.recipe
        cps = r['checkpoints']
        if r['levelCheckPointCount'] != len(cps):
            raise RecipeError('%s: levelCheckPointCount %d but %d checkpoints' %
                              (r['name'], r['levelCheckPointCount'], len(cps)))
        runners = len(r['ai']) + 1
        if runners < r['totalLap'] + 2:
            raise RecipeError('%s: %d runners, fewer than totalLap + 2' % (r['name'], runners))
        if runners > ROW_PATHS:
            raise RecipeError('%s: more runners than rank rows' % r['name'])
        rows = [[40, 'InGame/Ranks/Row%d/Name' % (i + 1)] for i in range(ROW_PATHS)]
        out = [{'id': 40, 'prefab': 'prefabs/level/race_screen'},
               {'id': 41, 'prefab': 'prefabs/level/bg'},
               {'id': 50, 'prefab': 'prefabs/level/rank_manager', 'overrides': {'RankManager': {
                   'levelCheckPointCount': r['levelCheckPointCount'], 'totalLap': r['totalLap'],
                   'rankText': rows}}}]
        for i, (deck, x) in enumerate(cps):
            if deck == 'lower':
                if not (xl + FINISH_IN < x < xr - BAR_IN - 2):
                    raise RecipeError('%s: lower checkpoint at %g off the run' % (r['name'], x))
                y, h = LOWER_TOP + 7, 14
            elif deck == 'upper':
                if not (upper_from + 2 < x < xr - UPPER_GAP):
                    raise RecipeError('%s: upper checkpoint at %g off the deck' % (r['name'], x))
                y, h = UPPER_TOP + 12, 24
            else:
                raise RecipeError('%s: a checkpoint is on "lower" or "upper"' % r['name'])
            out.append({'id': 51 + i, 'prefab': 'prefabs/level/check_point',
                        'name': 'CheckPoint%d' % (i + 1), 'parent': 50, 'layer': IGNORE_RAYS,
                        'position': r3([x, y, Z]),
                        'overrides': {'BoxCollider': {'size': [1, h, 2 * DEPTH]}}})
        out.append({'id': 49, 'prefab': 'prefabs/level/finish_point', 'layer': IGNORE_RAYS,
                    'position': r3([xl + FINISH_IN, LOWER_TOP, Z]), 'scale': [1, 1, 2]})
        return out

    def look(self, xl, xr):
        r = self.recipe
        bounds = (self.bounds[0], self.bounds[1], self.bounds[2], self.bounds[3], Z)
        look = level_look.league_look(self.league, level_number(r['name']), bounds,
                                      SCENERY_FIRST_ID)
        palette = look.get('palette', {})
        for kind, entry in self.pieces:
            if kind in palette:
                entry.setdefault('overrides', {})['MeshRenderer'] = {'color': palette[kind]}
        start = [xl + START_IN, LOWER_TOP + 1.1, Z]
        offset = [0, 4, -14]
        cam = {'id': 101, 'name': 'Camera', 'position': r3([start[i] + offset[i] for i in range(3)]),
               'rotation': [8, 0, 0], 'components': [
                   {'type': 'Camera', 'fields': look['camera']},
                   {'type': 'CamerController', 'fields': {'player': 100, 'offSet': offset}}]}
        light = {'id': 102, 'name': 'Lighting',
                 'components': [{'type': 'SceneLighting', 'fields': look['lighting']}]}
        return [cam, light] + list(look.get('objects', []))


def level_number(name):
    return int(name[1:])


def scene_text(objects):
    return '{"objects": [\n' + ',\n'.join(
        '  ' + json.dumps(o, ensure_ascii=False) for o in objects) + '\n]}\n'


def load_recipes():
    with open(os.path.join(RECIPES, 'sections.json'), encoding='utf-8') as f:
        sections = json.load(f)['sections']
    levels = []
    for league in range(1, 6):
        with open(os.path.join(RECIPES, 'league%d.json' % league), encoding='utf-8') as f:
            data = json.load(f)
        for recipe in data['levels']:
            levels.append((league, recipe))
    names = [r['name'] for _, r in levels]
    expected = ['N%d' % n for n in range(1, 51) if n != 14]
    if names != expected:
        raise RecipeError('the recipes give the levels %s, not N1..N13, N15..N50 in order' %
                          ', '.join(names))
    return sections, levels


def scene_list(levels):
    scenes = [{'name': 'Menu', 'file': 'menu.json'}]
    scenes += [{'name': r['name'], 'file': 'levels/%s.json' % r['name']} for _, r in levels]
    scenes += [{'name': 'Race', 'file': 'dev/race.json'},
               {'name': 'Playground', 'file': 'dev/playground.json'},
               {'name': 'Dev', 'file': 'dev/sample.json'},
               {'name': 'DevRun', 'file': 'dev/run.json'}]
    return '{\n  "scenes": [\n' + ',\n'.join(
        '    ' + json.dumps(s, ensure_ascii=False) for s in scenes) + '\n  ]\n}\n'


def probe_list(levels):
    scenes = [{'name': 'Menu', 'file': levels[0][1]['name'] + '.json'}]
    scenes += [{'name': r['name'], 'file': r['name'] + '.json'} for _, r in levels]
    return json.dumps({'scenes': scenes}, indent=1) + '\n'


def describe(error):
    if isinstance(error, KeyError):
        return 'a recipe or section lacks the key %s' % error
    if isinstance(error, TypeError):
        return 'a recipe or section holds a value of the wrong kind (%s)' % error
    return str(error)


def level_table(sections, levels):
    rows = ['| level | league | length | lower deck (run +x) | upper deck (run -x) | runners | '
            'checkpoints | `totalLap` |', '|---|---|---|---|---|---|---|---|']
    for league, r in levels:
        def pieces(placed):
            return ', '.join(name for name, _ in placed) or '-'
        ai = r['ai']
        named = [a for a in ai if a in ('Ghost', 'Spirit')]
        runners = '%d%s' % (len(ai) + 1, (' (%s)' % ', '.join(named)) if named else '')
        if r.get('aiSpeeds'):
            runners += ', own speeds'
        rows.append('| %s | %d | %g | %s | %s | %s | %d | %d |' % (
            r['name'], league, r['length'][1] - r['length'][0], pieces(r.get('lower', [])),
            pieces(r.get('upper', [])), runners, r['levelCheckPointCount'], r['totalLap']))
    return '\n'.join(rows)


def main(argv):
    check = '--check' in argv
    if '--table' in argv:
        try:
            print(level_table(*load_recipes()))
        except (RecipeError, KeyError, TypeError, ValueError, OSError) as e:
            print('make_levels: %s' % describe(e), file=sys.stderr)
            return 2
        return 0
    probe = None
    if '--probe' in argv:
        k = argv.index('--probe')
        if k + 1 >= len(argv):
            print('make_levels: --probe needs a folder', file=sys.stderr)
            return 2
        probe = argv[k + 1]
    try:
        sections, levels = load_recipes()
        outputs = {}
        folder = probe or OUT
        for league, recipe in levels:
            outputs[os.path.join(folder, recipe['name'] + '.json')] = scene_text(
                Level(recipe, league, sections, probe is not None).build())
        if probe:
            outputs[os.path.join(probe, 'scenes.json')] = probe_list(levels)
        else:
            outputs[SCENE_LIST] = scene_list(levels)
    except (RecipeError, KeyError, TypeError, ValueError, OSError) as e:
        print('make_levels: %s' % describe(e), file=sys.stderr)
        return 2
    stale = []
    for path, text in outputs.items():
        old = None
        if os.path.exists(path):
            with open(path, encoding='utf-8') as f:
                old = f.read()
        if old != text:
            stale.append(os.path.relpath(path, ROOT))
            if not check:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
    if check:
        for s in stale:
            print('make_levels: %s differs from its recipe' % s, file=sys.stderr)
        return 1 if stale else 0
    print('%d levels written (%d changed)' % (len(levels), len(stale)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
