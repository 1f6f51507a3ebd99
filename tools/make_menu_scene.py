"""Writes the menu scene, assets/scenes/menu.json (scene index 0, "Menu"): the main menu with
its MenuScript, the daily reward's DateManager, the cloud records' FBDatabaseManager, the
AdManager, and every panel: the sign-in panel, the connecting message and the connection-problem
panel; the main menu (the nickname field, play, the coin display with its plus icon, the daily
reward, the coin video, the shop with its coming-soon notice, the options button and panel);
the league list with its five entries "1" to "5" (banner, "Episodes", "Reward", "Title",
"lock"); the level buttons of a league; and the rating prompt. The pictures are those of
tools/make_menu_pictures.py (YeniLig/) and tools/make_ui_pictures.py (Ui/), the race screen's
style (docs/menu.md).

Layout: the canvas is 1080x1920 reference pixels at portrait and blends to 1920x1080 at
landscape, so the cards stay inside 1000x1040 at the centre and the top bar hugs the top edge.

The sign-in component (FBAuthManager) is written, with its fields and bindings, only while
WITH_SIGN_IN_COMPONENT is True; until then the scene shows the main menu directly.

Run from anywhere: python3 tools/make_menu_scene.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_scene import (BLUE, DIM, GOLD, GREEN, GREY, NAVY, RED, SKY, WHITE, Scene, centred,  # noqa: E402
                      fill, image, rect, text, top, top_left, top_right)

WITH_SIGN_IN_COMPONENT = True

ROOT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets',
                    'scenes')
LEAGUES = 5
LEVEL_BUTTONS = 10

def button(target=None, component=None, operation=None, number=None, obj=None):
    """A button bound to target's operation (none: the button only switches panels)."""
    fields = {}
    if target is not None:
        fields.update({'onPressTarget': target, 'onPressComponent': component,
                       'onPressOperation': operation})
        if number is not None:
            fields['onPressInt'] = number
        if obj is not None:
            fields['onPressObject'] = obj
    return {'type': 'Button', 'fields': fields}


def switch(show=(), hide=()):
    return {'type': 'MenuPanelSwitch', 'fields': {'show': list(show), 'hide': list(hide)}}


def label(s, parent, value, size, layout=None, **style):
    return s.add('Label', parent, [layout or fill(24), text(value, size, **style)])


def pill_button(s, name, parent, layout, color, value, binding, size=52, extra=(), active=True,
                label_color=WHITE):
    b = s.add(name, parent, [layout, image('Ui/button', color), binding] + list(extra),
              active=active)
    s.add('Label', b, [rect([0, 0], [1, 1], [0.5, 0.5], [0, 6], [-24, -12]),
                       text(value, size, bold=True, color=label_color)])
    return b


def card(s, name, parent, size, pos=(0, 0), active=True, dim=True):
    """A dimmed screen with a navy card at the centre; answers (screen, card)."""
    screen = s.add(name, parent, [fill(), image('', DIM if dim else [0, 0, 0, 0])],
                   active=active)
    body = s.add('Card', screen, [centred(list(pos), size), image('Ui/panel', NAVY)])
    return screen, body


def menu_scene():
    s = Scene()
    canvas = s.add('MenuCanvas', components=[
        {'type': 'Canvas', 'fields': {'referenceWidth': 1080, 'referenceHeight': 1920,
                                      'matchWidthOrHeight': 0.5}}])
    s.add('Backdrop', canvas, [fill(), image('', SKY, catches=False)])
    # Filled in once every panel has an id.
    menu_script = s.add('MenuScript')
    date_manager = s.add('DateManager')
    records = s.add('FBDatabaseManager', components=[
        {'type': 'FBDatabaseManager', 'fields': {'UserData': {'coin': 0, 'rD': ''}}}])
    s.add('AdManager', components=[
        {'type': 'AdManager', 'fields': {'testModu': False, 'bannerPozisyonu': 'Bottom'}}])

    # ---- The main menu ----
    main = s.add('MainMenu', canvas, [fill()], active=not WITH_SIGN_IN_COMPONENT)
    bar = s.add('TopBar', main, [rect([0, 1], [1, 1], [0.5, 1], [0, -28], [-56, 132])])
    coins = s.add('Coins', bar, [top_left([0, 0], [440, 120]),
                                 image('Ui/row', [0.04, 0.06, 0.14, 0.7], catches=False)])
    s.add('CoinIcon', coins, [rect([0, 0.5], [0, 0.5], [0, 0.5], [18, 4], [84, 84]),
                              text('\u25cf', 76, color=GOLD)])
    coin_text = s.add('CoinText', coins, [rect([0, 0], [1, 1], [0, 0.5], [116, 0], [-216, 0]),
                                          text('0', 56, align='MiddleLeft', bold=True,
                                               color=GOLD)])
    pill_button(s, 'Plus', coins, rect([1, 0.5], [1, 0.5], [1, 0.5], [-12, 0], [96, 96]),
                GREEN, '+', button(menu_script, 'MenuScript', 'PlusIconClicked'), size=64)
    # White: the options toggle tints its image (white open, faded closed).
    options = pill_button(s, 'Options', bar, top_right([0, 0], [250, 120]), WHITE, 'Options',
                          button(menu_script, 'MenuScript', 'HandleOptionsButton'), size=44,
                          label_color=[0.10, 0.14, 0.26])
    pill_button(s, 'Shop', bar, top_right([-270, 0], [200, 120]), BLUE, 'Shop',
                button(menu_script, 'MenuScript', 'ShopButtonPressed'), size=44)

    home = s.add('Home', main, [centred([0, -20], [960, 900]), image('Ui/panel', NAVY)])
    s.add('Title', home, [top([0, -40], [900, 140]), text('lapdash', 120, bold=True,
                                                            color=GOLD)])
    s.add('NickLabel', home, [top([0, -200], [760, 60]),
                              text('Your runner name', 40, color=[0.8, 0.85, 1])])
    nick = s.add('Nick', home, [top([0, -270], [760, 120]), image('Ui/row', [1, 1, 1, 0.16]),
                                {'type': 'InputField', 'fields': {'characterLimit': 16}}])
    s.add('Placeholder', nick, [fill(40), text('Your name', 52, color=[1, 1, 1, 0.45])])
    s.add('Text', nick, [fill(40), text('', 56, bold=True)])
    pill_button(s, 'Play', home, top([0, -430], [620, 170]), GREEN, 'PLAY',
                button(menu_script, 'MenuScript', 'Play'), size=80)
    leagues_button = pill_button(s, 'LeaguesButton', home, top([0, -630], [620, 120]), BLUE,
                                 'Leagues & levels', button(menu_script, 'MenuScript',
                                                            'SetLeagueProperties'), size=48)
    daily = pill_button(s, 'DailyReward', home, top([-190, -780], [360, 100]), GOLD,
                        'Daily reward', button(date_manager, 'DateManager',
                                               'HandleGetDailyReward'), size=40, active=False)
    pill_button(s, 'CoinVideo', home, top([190, -780], [360, 100]), [0.70, 0.45, 0.95],
                'Free coins', button(menu_script, 'MenuScript', 'HandleRewardedAd'), size=40)

    store_notice = s.add('StoreComingSoon', main, [top([0, -180], [700, 110]),
                                                  image('Ui/row', [0.04, 0.06, 0.14, 0.9])],
                         active=False)
    label(s, store_notice, 'The shop is coming soon!', 44, bold=True, color=GOLD)

    options_panel = s.add('OptionsPanel', main, [top_right([-28, -176], [520, 740]),
                                                  image('Ui/panel', NAVY)], active=False)
    s.add('Title', options_panel, [top([0, -24], [480, 80]), text('Options', 56, bold=True)])
    pill_button(s, 'PrivacyPolicy', options_panel, top([0, -120], [440, 100]), BLUE,
                'Privacy policy', button(menu_script, 'MenuScript', 'HandlePrivacyPolicyButton'),
                size=40)
    sign_out = pill_button(s, 'SignOut', options_panel, top([0, -240], [440, 100]), GREY,
                           'Sign out', button(), size=40)
    pill_button(s, 'ResetLevels', options_panel, top([0, -360], [440, 100]), RED,
                'Reset levels', button(menu_script, 'MenuScript', 'ResetLevels'), size=40)
    # Sound: the mute toggle, and the volume's minus and plus with the value between them. The
    # labels are the buttons' first children; SoundOptions writes them.
    sound = s.add('Sound', options_panel, [top([0, -480], [440, 220])])
    sound_options = sound
    mute = pill_button(s, 'Mute', sound, top([0, 0], [440, 100]), GREEN, 'Sound: on',
                       button(sound_options, 'SoundOptions', 'ToggleMute'), size=40)
    minus = pill_button(s, 'VolumeDown', sound, top_left([0, -120], [100, 100]), BLUE, '-',
                        button(sound_options, 'SoundOptions', 'VolumeDown'), size=56)
    volume = s.add('Volume', sound, [top([0, -120], [220, 100]), text('Volume 80%', 30, bold=True)])
    plus = pill_button(s, 'VolumeUp', sound, top_right([0, -120], [100, 100]), BLUE, '+',
                       button(sound_options, 'SoundOptions', 'VolumeUp'), size=56)
    assert minus and plus
    s.entry(sound)['components'].append({'type': 'SoundOptions', 'fields': {
        'muteLabel': mute + 1, 'volumeLabel': volume, 'muteImage': mute,
        'onColor': GREEN + [1], 'offColor': GREY + [1]}})

    # ---- The league list ----
    league_panel, league_card = card(s, 'LeaguePanel', canvas, [1000, 1040], active=False)
    s.add('Title', league_card, [top([60, -20], [700, 100]), text('Leagues', 64, bold=True)])
    back_to_menu = pill_button(s, 'Back', league_card, top_left([24, -24], [180, 90]), GREY,
                               'Back', button(), size=40)
    parent = s.add('Leagues', league_card, [top([0, -140], [940, 880])])
    entries = []
    for n in range(1, LEAGUES + 1):
        y = -(n - 1) * 178
        entry = s.add(str(n), parent, [top([-110, y], [495, 165]),
                                       image('YeniLig/Pasif/Lig-1', keep_shape=True)])
        s.add('Title', entry, [rect([0, 0], [1, 1], [0, 0.5], [36, 0], [-200, 0]),
                               text('League %d\nfrom level %d' % (n, 10 * n - 9), 36,
                                    align='MiddleLeft', bold=True)])
        lock = s.add('lock', entry, [rect([1, 0.5], [1, 0.5], [1, 0.5], [-20, 0], [150, 52]),
                                     image('Ui/row', [0.04, 0.06, 0.14, 0.85], catches=False)])
        s.add('Label', lock, [fill(8), text('LOCKED', 30, bold=True, color=GOLD)])
        s.add('Episodes', entry, [rect([1, 0.5], [1, 0.5], [0, 0.5], [18, 42], [210, 78]),
                                  image('YeniLig/Pasif/Episodes', keep_shape=True),
                                  button(menu_script, 'MenuScript', 'LoadLeagueProperty',
                                         number=n)])
        s.add('Reward', entry, [rect([1, 0.5], [1, 0.5], [0, 0.5], [18, -42], [210, 78]),
                                image('YeniLig/Pasif/CollectPrize', keep_shape=True),
                                button(menu_script, 'MenuScript', 'GetCoinReward', number=n)])
        entries.append(entry)

    # ---- The level buttons of a league ----
    level_panel, level_card = card(s, 'LevelPanel', canvas, [1000, 760], active=False)
    s.add('Title', level_card, [top([60, -20], [700, 100]), text('Levels', 64, bold=True)])
    back_to_leagues = pill_button(s, 'Back', level_card, top_left([24, -24], [180, 90]), GREY,
                                  'Back', button(), size=40)
    grid = s.add('Levels', level_card, [top([0, -170], [900, 400])])
    level_buttons = []
    for i in range(LEVEL_BUTTONS):
        x = -360 + (i % 5) * 180
        y = -(i // 5) * 200
        b = s.add(str(i + 1), grid, [top([x, y], [160, 160]),
                                     image('YeniLig/Bolumler/%d' % (i + 1))])
        s.entry(b)['components'].append(button(menu_script, 'MenuScript', 'LoadLeagueScene',
                                               obj=b))
        level_buttons.append(b)
    s.add('Hint', level_card, [top([0, -600], [900, 80]),
                               text('Win a level three times in a row to pass it', 36,
                                    color=[0.8, 0.85, 1])])

    # The way through the panels.
    s.entry(leagues_button)['components'].append(switch(show=[league_panel]))
    s.entry(back_to_menu)['components'].append(switch(hide=[league_panel]))
    for entry in entries:
        episodes = next(o for o in s.objects if o.get('parent') == entry and
                        o['name'] == 'Episodes')
        episodes['components'].append(switch(show=[level_panel], hide=[league_panel]))
    s.entry(back_to_leagues)['components'].append(switch(show=[league_panel],
                                                         hide=[level_panel]))

    # ---- The rating prompt ----
    rate_panel, rate_card = card(s, 'RateUsPanel', canvas, [900, 640], active=False)
    s.add('Title', rate_card, [top([0, -50], [820, 110]), text('Enjoying lapdash?', 64,
                                                                 bold=True, color=GOLD)])
    s.add('Message', rate_card, [top([0, -170], [780, 140]),
                                 text('A rating helps other runners find the game.', 42,
                                      wrap=True)])
    pill_button(s, 'Rate', rate_card, top([0, -330], [560, 130]), GOLD, 'Rate us',
                button(menu_script, 'MenuScript', 'HandleGooglePlayRateButton'))
    pill_button(s, 'NotNow', rate_card, top([0, -480], [560, 110]), GREY, 'Not now',
                button(menu_script, 'MenuScript', 'CloseRateUsPanel'), size=44)

    # ---- Signing in ----
    login, login_card = card(s, 'LoginPanel', canvas, [900, 700], active=False, dim=False)
    s.entry(login)['components'][1] = image('', SKY)
    s.add('Title', login_card, [top([0, -60], [820, 140]), text('lapdash', 120, bold=True,
                                                                  color=GOLD)])
    s.add('Message', login_card, [top([0, -230], [780, 140]),
                                  text('Sign in to keep your coins and daily rewards.', 42,
                                       wrap=True)])
    sign_in = pill_button(s, 'GoogleLogin', login_card, top([0, -440], [640, 150]), BLUE,
                          'Sign in with Google', button(), size=50)
    connecting = s.add('ConnectingText', canvas, [centred([0, -420], [900, 100]),
                                                   text('Connecting...', 52, bold=True)],
                       active=False)
    problem, problem_card = card(s, 'CheckConnectionPanel', canvas, [860, 520], active=False)
    s.add('Title', problem_card, [top([0, -50], [780, 100]),
                                  text('No connection', 64, bold=True, color=GOLD)])
    s.add('Message', problem_card, [top([0, -170], [760, 140]),
                                    text('Check your internet connection and try again.', 42,
                                         wrap=True)])
    close_problem = pill_button(s, 'Close', problem_card, top([0, -360], [420, 120]), GREY,
                                'OK', button(), size=48)
    s.entry(close_problem)['components'].append(switch(hide=[problem]))

    if WITH_SIGN_IN_COMPONENT:
        auth = s.add('FBAuthManager', components=[
            {'type': 'FBAuthManager', 'fields': {'menu': main, 'loginPanel': login,
                                                 'connectingText': connecting,
                                                 'CheckConnectionPanel': problem}}])
        s.entry(sign_in)['components'][2] = button(auth, 'FBAuthManager', 'HandleGoogleLogin')
        s.entry(sign_out)['components'][2] = button(auth, 'FBAuthManager', 'HandleSignOut')

    s.entry(menu_script)['components'] = [{'type': 'MenuScript', 'fields': {
        'storeComingSoonPanel': store_notice, 'coinText': coin_text, 'playerNick': nick,
        'leagueListParent': parent, 'leagueList': entries,
        'leagueLevelButtonsList': level_buttons, 'optionsButton': options,
        'optionsPanel': options_panel, 'rateUsPanel': rate_panel}}]
    s.entry(date_manager)['components'] = [{'type': 'DateManager', 'fields': {
        'dailyRewardbutton': daily}}]
    assert records
    s.write(ROOT, 'menu')


def scene_list():
    path = os.path.join(ROOT, 'scenes.json')
    with open(path, encoding='utf-8') as f:
        scenes = json.load(f)['scenes']
    # The menu is scene 0; the levels and the dev scenes after it are tools/make_levels.py's.
    scenes = [sc for sc in scenes if sc['name'] != 'Menu']
    scenes = [{'name': 'Menu', 'file': 'menu.json'}] + scenes
    lines = ',\n'.join('    ' + json.dumps(sc, ensure_ascii=False) for sc in scenes)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('{\n  "scenes": [\n' + lines + '\n  ]\n}\n')
    print('scenes.json: ' + ', '.join(sc['name'] for sc in scenes))


if __name__ == '__main__':
    menu_scene()
    scene_list()
