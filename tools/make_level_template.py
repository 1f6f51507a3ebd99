"""Writes the level template under assets/prefabs/level: the race screen (the overlay with the
"StartText" countdown, the rank rows and the pause control; the pause panel; the end panel with
its "Stage" strip, leaderboard and buttons; CanvasScript and MenuManager on it), the level's
"BG", the GameManager, the RankManager, a checkpoint volume and the finish line. A level scene
places these and sets what is its own (docs/race.md).

Layout: the canvas is 1080x1920 reference pixels at portrait and blends to 1920x1080 at
landscape, so the panels are kept inside 1000x1040 at the centre and the overlay hugs the edges.

Run from anywhere: python3 tools/make_level_template.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_scene import BLUE, GOLD, GREEN, GREY, NAVY, WHITE, Scene, centred, fill, image, rect, text, top  # noqa: E402,F401

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'prefabs', 'level')
ROWS = 8  # rank rows on the overlay and the leaderboard: the largest field of runners

def button(target, operation, argument=None):
    fields = {'onPressTarget': target, 'onPressComponent': 'CanvasScript',
              'onPressOperation': operation}
    if argument is not None:
        fields['onPressInt'] = argument
    return {'type': 'Button', 'fields': fields}


def add_button(p, name, parent, layout, color, label, operation, screen, active=True):
    b = p.add(name, parent, [layout, image('Ui/button', color), button(screen, operation)],
              active=active)
    p.add('Label', b, [rect([0, 0], [1, 1], [0.5, 0.5], [0, 6], [-24, -12]),
                       text(label, 52, bold=True)])
    return b


def rank_rows(p, parent, height, font, gap):
    """Rows of a place number and a name; answers the name labels' ids, first place first."""
    names = []
    for i in range(ROWS):
        row = p.add('Row%d' % (i + 1), parent,
                    [rect([0, 1], [1, 1], [0.5, 1], [0, -i * (height + gap)], [0, height]),
                     image('Ui/row', [0.04, 0.06, 0.14, 0.55], catches=False)])
        p.add('Place', row, [rect([0, 0], [0, 1], [0, 0.5], [14, 0], [60, 0]),
                             text(str(i + 1), font, bold=True, color=GOLD if i == 0 else WHITE)])
        label = p.add('Name', row, [rect([0, 0], [1, 1], [0, 0.5], [84, 0], [-100, 0]),
                                    text('', font, align='MiddleLeft')])
        names.append(label)
    return names


def race_screen():
    p = Scene()
    screen = p.add('RaceScreen')  # components filled in below, once the panels have ids

    # The overlay shown while racing.
    overlay = p.add('InGame', screen, [fill()])
    start = p.add('StartText', overlay, [centred([0, 260], [1040, 320]),
                                         text('', 220, bold=True)])
    ranks = p.add('Ranks', overlay, [rect([0, 1], [0, 1], [0, 1], [28, -28], [430, 0])])
    rank_labels = rank_rows(p, ranks, 48, 28, 6)
    p.add('Pause', overlay, [rect([1, 1], [1, 1], [1, 1], [-28, -28], [132, 132]),
                             image('Ui/pause'), button(screen, 'PauseGame')])

    # The pause panel: the game stands still behind a dimmed screen.
    paused = p.add('GamePaused', screen, [fill(), image('', [0.0, 0.02, 0.08, 0.6])], active=False)
    card = p.add('Card', paused, [centred([0, 0], [760, 800]), image('Ui/panel', NAVY)])
    p.add('Title', card, [top([0, -50], [700, 120]), text('Paused', 92, bold=True)])
    for k, (name, color, label, op) in enumerate((('Resume', GREEN, 'Resume', 'ResumeGame'),
                                                  ('Replay', BLUE, 'Replay', 'ReplayLevel'),
                                                  ('Menu', GREY, 'Menu', 'TurnMenuAsTester'))):
        add_button(p, name, card, top([0, -220 - k * 180], [560, 150]), color, label, op, screen)

    # The end panel: the stage strip (or the rewarded-video offer in its place), the final
    # order and the way on.
    end = p.add('EndGamePanel', screen, [fill(), image('', [0.0, 0.02, 0.08, 0.6])], active=False)
    # The race end finds "Stage" among the panel's own children, so everything sits directly on
    # the panel, placed from its centre over the card.
    p.add('Card', end, [centred([0, 0], [960, 1040]), image('Ui/panel', NAVY)])
    stage = p.add('Stage', end, [centred([0, 330], [900, 300])])
    for name, x in (('1', -300), ('2', 0), ('3', 300)):
        p.add(name, stage, [top([x, -10], [170, 170]),
                            image('Bolumler/Lig 1/Tamamlanmamis/' + name, catches=False)])
    for name, x in (('Transition1', -150), ('Transition2', 150)):
        p.add(name, stage, [top([x, -86], [120, 24]), image('Ui/link', catches=False)])
    p.add('Status', stage, [top([0, -200], [880, 100]), text('', 44, bold=True, wrap=True)])
    offer = add_button(p, 'FailRewardedVideo', end, centred([0, 385], [800, 170]), GOLD,
                       'Keep your wins: watch a video', 'HandleRewardedAd', screen, active=False)
    cont = add_button(p, 'RewardedContinue', end, centred([0, 385], [800, 170]), GREEN,
                      'Wins kept! Race again', 'ReplayLevel', screen, active=False)
    board = p.add('Board', end, [centred([0, -60], [700, ROWS * 54])])
    lb_labels = rank_rows(p, board, 48, 30, 6)
    buttons = p.add('Buttons', end, [centred([0, -395], [900, 150])])
    next_button = add_button(p, 'Next', buttons, centred([300, 0], [280, 140]), GREEN, 'Next',
                             'HandleNextLevel', screen, active=False)
    add_button(p, 'Replay', buttons, centred([0, 0], [280, 140]), BLUE, 'Replay', 'ReplayLevel',
               screen)
    add_button(p, 'Menu', buttons, centred([-300, 0], [280, 140]), GREY, 'Menu',
               'TurnMenuAsTester', screen)

    p.objects[0]['components'] = [
        {'type': 'Canvas', 'fields': {'referenceWidth': 1080, 'referenceHeight': 1920,
                                      'matchWidthOrHeight': 0.5, 'sortOrder': 10}},
        {'type': 'CanvasScript', 'fields': {'inGame': overlay, 'levelCompFail': end,
                                            'gamePaused': paused,
                                            'failRewardedVideoButton': offer,
                                            'rewardedContinueButton': cont}}]
    p.add('MenuManager', screen, [{'type': 'MenuManager', 'fields': {
        'endGamePanel': end, 'lbText': lb_labels, 'nextLevelButton': next_button}}])
    p.write(ROOT, 'race_screen')
    assert start  # the GameManager finds "StartText" by name
    return rank_labels


def small_prefabs():
    p = Scene()
    p.add('BG', components=[{'type': 'SpriteRenderer', 'fields': {
        'sprite': 'Arkaplan/Arkaplan/1', 'drawMode': 'Tiled', 'size': [27.72924, 29.5342]}}],
        position=[-5.47, 63.45, 0], rotation=[0, 0, 90], scale=[10, 10, 10])
    p.write(ROOT, 'bg')

    p = Scene()
    p.add('GameManager', components=[{'type': 'GameManager'}])
    p.write(ROOT, 'game_manager')

    p = Scene()
    p.add('RankManager', components=[{'type': 'RankManager'}])
    p.write(ROOT, 'rank_manager')

    p = Scene()
    p.add('CheckPoint', components=[{'type': 'BoxCollider', 'fields': {'isTrigger': True,
                                                                      'size': [1, 6, 8]}},
                                    {'type': 'CheckPoint'}])
    p.write(ROOT, 'check_point')

    # The finish line: the trigger volume, a chequered strip across the track and a gate.
    p = Scene()
    finish = p.add('FinishPoint', components=[
        {'type': 'BoxCollider', 'fields': {'isTrigger': True, 'size': [1, 6, 8]}},
        {'type': 'FinishPoint'}])
    for row in range(2):
        for k in range(8):
            shade = 0.95 if (row + k) % 2 == 0 else 0.08
            p.add('Check', finish, [{'type': 'MeshRenderer', 'fields': {
                'mesh': 'Box', 'color': [shade, shade, shade]}}],
                position=[-0.25 + row * 0.5, 0.01, -1.75 + k * 0.5], scale=[0.5, 0.02, 0.5])
    for z in (-2.3, 2.3):
        p.add('Post', finish, [{'type': 'MeshRenderer', 'fields': {
            'mesh': 'Cylinder', 'color': [0.92, 0.92, 0.95]}}],
            position=[0, 2.5, z], scale=[0.25, 2.5, 0.25])
    p.add('Banner', finish, [{'type': 'MeshRenderer', 'fields': {
        'mesh': 'Box', 'color': [0.95, 0.25, 0.3]}}], position=[0, 5.1, 0], scale=[0.3, 0.7, 4.9])
    p.write(ROOT, 'finish_point')


def main():
    labels = race_screen()
    small_prefabs()
    print('rank labels of the overlay, for a level\'s RankManager: ' +
          ', '.join('[SCREEN, "InGame/Ranks/Row%d/Name"]' % (i + 1) for i in range(len(labels))))


if __name__ == '__main__':
    main()
