"""The pieces the UI scene recipes are written with: a scene (or prefab) of object entries with
ids handed out in order, the anchored rectangles, images and labels of the UI, and the colours
the race screen and the menu share (docs/ui.md has the fields)."""
import json
import os

NAVY = [0.10, 0.14, 0.26, 0.97]
SKY = [0.16, 0.24, 0.42, 1]
GOLD = [1.0, 0.80, 0.25]
GREEN = [0.30, 0.80, 0.40]
BLUE = [0.30, 0.56, 0.95]
GREY = [0.55, 0.58, 0.66]
RED = [0.90, 0.35, 0.35]
WHITE = [1, 1, 1]
DIM = [0.0, 0.02, 0.08, 0.6]


class Scene:
    def __init__(self):
        self.objects = []
        self.next_id = 1

    def add(self, name, parent=None, components=(), active=True, **keys):
        entry = {'id': self.next_id, 'name': name}
        self.next_id += 1
        if parent is not None:
            entry['parent'] = parent
        if not active:
            entry['active'] = False
        entry.update(keys)
        if components:
            entry['components'] = list(components)
        self.objects.append(entry)
        return entry['id']

    def entry(self, object_id):
        return next(o for o in self.objects if o['id'] == object_id)

    def write(self, folder, name):
        """Writes folder/name.json, one object entry a line."""
        os.makedirs(folder, exist_ok=True)
        lines = ',\n'.join('  ' + json.dumps(o, ensure_ascii=False) for o in self.objects)
        path = os.path.join(folder, name + '.json')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('{"objects": [\n' + lines + '\n]}\n')
        print('%-24s %3d objects' % (name + '.json', len(self.objects)))


def rect(anchor_min, anchor_max, pivot, pos, size):
    return {'type': 'UiRect', 'fields': {'anchorMin': anchor_min, 'anchorMax': anchor_max,
                                         'pivot': pivot, 'anchoredPosition': pos,
                                         'sizeDelta': size}}


def centred(pos, size):
    return rect([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], pos, size)


def top(pos, size):
    """Placed from the top edge of its parent, centred across."""
    return rect([0.5, 1], [0.5, 1], [0.5, 1], pos, size)


def top_left(pos, size):
    return rect([0, 1], [0, 1], [0, 1], pos, size)


def top_right(pos, size):
    return rect([1, 1], [1, 1], [1, 1], pos, size)


def fill(inset=0):
    return rect([0, 0], [1, 1], [0.5, 0.5], [0, 0], [-inset, -inset])


def image(sprite='', color=WHITE, catches=True, keep_shape=False):
    fields = {'color': color}
    if sprite:
        fields['sprite'] = sprite
    if not catches:
        fields['raycastTarget'] = False
    if keep_shape:
        fields['preserveAspect'] = True
    return {'type': 'Image', 'fields': fields}


def text(value, size, align='MiddleCenter', bold=False, color=WHITE, wrap=False):
    fields = {'text': value, 'fontSize': size, 'alignment': align, 'color': color,
              'raycastTarget': False}
    if bold:
        fields['fontStyle'] = 'Bold'
    if wrap:
        fields['wordWrap'] = True
    return {'type': 'Text', 'fields': fields}
