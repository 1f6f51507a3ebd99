"""Writes the runner model: the controller anim/runner.json, its AI variant anim/runner_ai.json
and the prefab prefabs/runner/runner_model.json (poses as Euler degrees; see docs/anim.md).

Run from anywhere: python3 tools/make_runner.py
"""
import json
import os
import re

ASSETS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'assets')

RIG = {
 "Hips": "Hips",
 "Torso": "Hips/Torso",
 "Head": "Hips/Torso/Head",
 "LeftUpperArm": "Hips/Torso/LeftUpperArm",
 "LeftLowerArm": "Hips/Torso/LeftUpperArm/LeftLowerArm",
 "RightUpperArm": "Hips/Torso/RightUpperArm",
 "RightLowerArm": "Hips/Torso/RightUpperArm/RightLowerArm",
 "LeftUpperLeg": "Hips/LeftUpperLeg",
 "LeftLowerLeg": "Hips/LeftUpperLeg/LeftLowerLeg",
 "RightUpperLeg": "Hips/RightUpperLeg",
 "RightLowerLeg": "Hips/RightUpperLeg/RightLowerLeg",
}
HIPS_Y = -0.1

def pose(hipsY=HIPS_Y, hips=(0,0,0), T=(0,0,0), Hd=(0,0,0), LUA=(0,0,0), LLA=(0,0,0), RUA=(0,0,0), RLA=(0,0,0),
         LUL=(0,0,0), LLL=(0,0,0), RUL=(0,0,0), RLL=(0,0,0), hipsX=0.0, hipsZ=0.0):
    def v(a):
        if isinstance(a, (int, float)): a = (a, 0, 0)
        return [round(float(x), 3) for x in a]
    return {
      "Hips": {"rotation": v(hips), "position": [hipsX, hipsY, hipsZ]},
      "Torso": v(T), "Head": v(Hd),
      "LeftUpperArm": v(LUA), "LeftLowerArm": v(LLA),
      "RightUpperArm": v(RUA), "RightLowerArm": v(RLA),
      "LeftUpperLeg": v(LUL), "LeftLowerLeg": v(LLL),
      "RightUpperLeg": v(RUL), "RightLowerLeg": v(RLL),
    }

def keys(*pairs):
    return [{"time": t, "pose": p} for t, p in pairs]

def mirror(p):
    # Swaps left and right; yaw and roll change sign.
    q = {}
    def flip(r):
        return [r[0], -r[1], -r[2]]
    for name, val in p.items():
        other = name.replace("Left", "#").replace("Right", "Left").replace("#", "Right")
        if name == "Hips":
            q[name] = {"rotation": flip(val["rotation"]), "position": val["position"]}
        else:
            q[other] = flip(val)
    return q

clips = {}

# Running loop: left foot strikes at 0, right at 0.3; arms swing against the legs.
run0 = pose(hipsY=-0.12, hips=(0, 6, 0), T=(12, -4, 0), Hd=(-6, 4, 0),
            LUL=-38, LLL=12, RUL=28, RLL=65,
            LUA=(42, 0, -6), LLA=-55, RUA=(-48, 0, 6), RLA=-85)
run1 = pose(hipsY=-0.04, hips=(0, 0, 0), T=(14, 0, 0), Hd=(-6, 0, 0),
            LUL=6, LLL=25, RUL=-58, RLL=100,
            LUA=(10, 0, -6), LLA=-70, RUA=(-12, 0, 6), RLA=-80)
clips["Run"] = {"length": 0.6, "keys": keys((0.0, run0), (0.15, run1), (0.3, mirror(run0)), (0.45, mirror(run1))),
                "events": [{"time": 0.0, "call": "CheckGround"}, {"time": 0.3, "call": "CheckGround"}]}

# Jump: crouch and spring, arms thrown up, knees tucked at the top, legs reach for the landing.
clips["Jump"] = {"length": 0.8, "keys": keys(
  (0.0, pose(hipsY=-0.18, T=22, Hd=-10, LUL=-45, LLL=70, RUL=-30, RLL=60, LUA=35, LLA=-25, RUA=35, RLA=-25)),
  (0.12, pose(hipsY=-0.04, T=-6, Hd=-12, LUL=-12, LLL=8, RUL=18, RLL=35, LUA=(-155, 0, -10), LLA=-10, RUA=(-155, 0, 10), RLA=-10)),
  (0.35, pose(hipsY=0.0, T=18, Hd=-8, LUL=-85, LLL=105, RUL=-65, RLL=110, LUA=(-120, 0, -25), LLA=-30, RUA=(-120, 0, 25), RLA=-30)),
  (0.8, pose(hipsY=-0.12, T=12, Hd=-6, LUL=-35, LLL=35, RUL=-20, RLL=45, LUA=(-45, 0, -20), LLA=-40, RUA=(-45, 0, 20), RLA=-40)))}

# Fall: leaning back, arms flung up and out, legs kicking in turn.
fall0 = pose(hipsY=-0.05, T=-14, Hd=-20, LUA=(-40, 0, -145), LLA=-25, RUA=(-20, 0, 160), RLA=-35,
             LUL=-45, LLL=60, RUL=10, RLL=45)
clips["Fall"] = {"length": 0.8, "keys": keys((0.0, fall0), (0.4, mirror(fall0)))}

# Slide: feet first, leaning back with the leading leg straight and the other tucked under.
slide = pose(hipsY=-0.8, hips=(0, 0, 0), T=-50, Hd=30, LUL=-86, LLL=4, RUL=-135, RLL=120,
             LUA=(35, 0, -40), LLA=-20, RUA=(35, 0, 40), RLA=-20)
clips["Slide"] = {"length": 0.6, "keys": keys(
  (0.0, pose(hipsY=-0.2, T=-10, LUL=-30, LLL=20, RUL=-10, RLL=40, LUA=20, RUA=20, LLA=-30, RLA=-30)),
  (0.25, slide), (0.6, slide))}

# Hand-holds and ropes: hanging from the hands overhead, reaching hand over hand, legs swinging.
hold0 = pose(hipsY=-0.12, hips=(-6, 0, 0), T=-4, Hd=-18, LUA=(-178, 0, -8), LLA=0, RUA=(-145, 0, 12), RLA=-25,
             LUL=-25, LLL=25, RUL=-12, RLL=35)
clips["Hold"] = {"length": 0.8, "keys": keys((0.0, hold0), (0.4, mirror(pose(hipsY=-0.12, hips=(8, 0, 0), T=-2, Hd=-18,
             LUA=(-178, 0, -8), LLA=0, RUA=(-145, 0, 12), RLA=-25, LUL=12, LLL=30, RUL=18, RLL=25))))}

# Climbing bar: climbing hand over hand with the knees drawn up in turn.
hang0 = pose(hipsY=-0.12, T=6, Hd=-22, LUA=(-172, 0, -6), LLA=-5, RUA=(-120, 0, 12), RLA=-60,
             LUL=-55, LLL=80, RUL=-15, RLL=30)
clips["Hang"] = {"length": 0.5, "keys": keys((0.0, hang0), (0.25, mirror(hang0)))}

# Roll: tucked into a ball that turns forward about the hips.
def tuck(angle):
    return pose(hipsY=-0.25, hips=(angle, 0, 0), T=80, Hd=50, LUL=-140, LLL=150, RUL=-140, RLL=150,
                LUA=(-40, 0, -10), LLA=-110, RUA=(-40, 0, 10), RLA=-110)
clips["Roll"] = {"length": 0.5, "keys": keys((0.0, tuck(0)), (0.5 / 3, tuck(120)), (1.0 / 3, tuck(240))),
                 "events": [{"time": 0.5, "call": "SetRunningAnimation"}]}

# Swim: lying in the water, front crawl with the arms half a stroke apart and fluttering legs.
def swim(l, r, kick):
    return pose(hipsY=-0.45, hips=(78, 0, 0), Hd=-35, LUA=(l, 0, -8), LLA=-15, RUA=(r, 0, 8), RLA=-15,
                LUL=kick, LLL=15, RUL=-kick, RLL=15)
clips["Swim"] = {"length": 1.0, "keys": keys((0.0, swim(-180, 0, -15)), (0.25, swim(-90, 90, 15)),
                                             (0.5, swim(0, 180, -15)), (0.75, swim(90, -90, 15)))}

# Dance: bouncing on bent knees, hips swaying, arms pumping up in turn.
dance0 = pose(hipsY=-0.15, hips=(0, 15, 0), T=(8, -10, 0), Hd=(10, 20, 0), LUL=-30, LLL=50, RUL=-18, RLL=40,
              LUA=(-20, 0, -75), LLA=-95, RUA=(-165, 0, 20), RLA=-10)
dance1 = pose(hipsY=-0.09, hips=(0, 0, 0), T=(-4, 0, 0), Hd=(-8, 0, 0), LUL=-6, LLL=10, RUL=-6, RLL=10,
              LUA=(-60, 0, -40), LLA=-100, RUA=(-60, 0, 40), RLA=-100)
clips["Dance"] = {"length": 1.0, "keys": keys((0.0, dance0), (0.25, dance1), (0.5, mirror(dance0)), (0.75, dance1))}

# Defeated: sinking to the knees, shoulders slumped, head hung.
kneel = pose(hipsY=-0.37, T=32, Hd=42, LUL=-2, LLL=90, RUL=-2, RLL=90, LUA=(12, 0, -4), LLA=-12, RUA=(12, 0, 4), RLA=-12)
clips["Defeated"] = {"length": 1.2, "keys": keys(
  (0.0, pose(T=8, Hd=15, LUA=5, RUA=5)),
  (0.45, pose(hipsY=-0.33, T=30, Hd=30, LUL=-40, LLL=100, RUL=-10, RLL=90, LUA=(-10, 0, -6), LLA=-20, RUA=(-10, 0, 6), RLA=-20)),
  (0.8, kneel),
  (1.2, pose(hipsY=-0.37, T=38, Hd=50, LUL=-2, LLL=90, RUL=-2, RLL=90, LUA=(18, 0, -2), LLA=-10, RUA=(18, 0, 2), RLA=-10)))}

states = [
  {"name": "Kosma", "clip": "Run", "loop": True},
  {"name": "Jumping", "clip": "Jump", "loop": False},
  {"name": "Yenifalling", "clip": "Fall", "loop": True},
  {"name": "Sliding", "clip": "Slide", "loop": False},
  {"name": "HoldRope", "clip": "Hold", "loop": True},
  {"name": "Hanging", "clip": "Hang", "loop": True},
  {"name": "Rolling", "clip": "Roll", "loop": True},
  {"name": "Swimming", "clip": "Swim", "loop": True},
  {"name": "Dancing", "clip": "Dance", "loop": True},
  {"name": "Defeated", "clip": "Defeated", "loop": False},
]
triggers = ["Running", "Jumping", "Swining", "HipHopDance", "Defeated", "Roll", "Slide", "Hold", "Hang", "Falling"]
def any_(trigger, to, blend, **kw):
    d = {"from": "*", "trigger": trigger, "to": to, "blend": blend}
    d.update(kw)
    return d
transitions = [
  any_("Running", "Kosma", 0.15),
  any_("Jumping", "Jumping", 0.05, toSelf=True),
  any_("Falling", "Yenifalling", 0.2),
  any_("Slide", "Sliding", 0.1),
  any_("Hold", "HoldRope", 0.15),
  any_("Hang", "Hanging", 0.15),
  any_("Roll", "Rolling", 0.1),
  any_("Swining", "Swimming", 0.25),
  any_("HipHopDance", "Dancing", 0.3),
  any_("Defeated", "Defeated", 0.3),
  {"from": "Jumping", "onClipEnd": True, "to": "Kosma", "blend": 0.2},
]
controller = {"rig": RIG, "triggers": triggers, "entry": "Kosma", "clips": clips, "states": states,
              "transitions": transitions}

def dump(obj):
    text = json.dumps(obj, indent=2)
    # Short lists of numbers on one line.
    text = re.sub(r'\[\s+([-0-9.,\s]+?)\s+\]', lambda m: '[' + ', '.join(x.strip() for x in m.group(1).split(',')) + ']', text)
    # Bone poses on one line each.
    text = re.sub(r'\{\s+"rotation": (\[[^\]]*\]),\s+"position": (\[[^\]]*\])\s+\}', r'{"rotation": \1, "position": \2}', text)
    text = re.sub(r'\{\s+"time": ([0-9.e-]+),\s+"call": ("[A-Za-z]+")\s+\}', r'{"time": \1, "call": \2}', text)
    text = re.sub(r'\{\s+("from": [^{}]*?)\s+\}', lambda m: '{' + re.sub(r',\s+', ', ', m.group(1)) + '}', text)
    text = re.sub(r'\{\s+("name": [^{}]*?)\s+\}', lambda m: '{' + re.sub(r',\s+', ', ', m.group(1)) + '}', text)
    return text + "\n"

open(os.path.join(ASSETS, 'anim', 'runner.json'), 'w').write(dump(controller))
ai = {"base": "anim/runner.json",
      "clipEvents": {"Run": [], "Roll": [], "Slide": [{"time": 0.3, "call": "FreezeAnimationSpeed"}]}}
open(os.path.join(ASSETS, 'anim', 'runner_ai.json'), 'w').write(dump(ai))

# ---- The prefab ----
SKIN = [0.96, 0.78, 0.62]
KIT = [0.2, 0.45, 0.9]
DARK = [0.12, 0.12, 0.15]
objects = []
ids = iter(range(1, 1000))
def obj(name, parent, position, components=None, scale=None):
    i = next(ids)
    o = {"id": i, "name": name}
    if parent is not None: o["parent"] = parent
    o["position"] = position
    if scale: o["scale"] = scale
    if components: o["components"] = components
    objects.append(o)
    return i
def mesh(kind, color):
    return [{"type": "MeshRenderer", "fields": {"mesh": kind, "color": color}}]
root = obj("RunnerModel", None, [0, 0, 0], [
    {"type": "Animator", "fields": {"controller": "anim/runner.json", "speed": 1}},
    {"type": "RunnerLook", "fields": {"color": KIT}}])
hips = obj("Hips", root, [0, HIPS_Y, 0])
obj("Mesh", hips, [0, 0.0, 0], mesh("Box", KIT), [0.34, 0.18, 0.21])
torso = obj("Torso", hips, [0, 0.06, 0])
obj("Mesh", torso, [0, 0.22, 0], mesh("Box", KIT), [0.38, 0.44, 0.22])
head = obj("Head", torso, [0, 0.46, 0])
obj("Mesh", head, [0, 0.19, 0], mesh("Sphere", SKIN), [0.3, 0.34, 0.3])
obj("Eyes", head, [0, 0.22, 0.13], mesh("Box", DARK), [0.2, 0.05, 0.06])
for side, x in (("Left", -0.25), ("Right", 0.25)):
    ua = obj(side + "UpperArm", torso, [x, 0.4, 0])
    obj("Mesh", ua, [0, -0.15, 0], mesh("Capsule", KIT), [0.11, 0.15, 0.11])
    la = obj(side + "LowerArm", ua, [0, -0.3, 0])
    obj("Mesh", la, [0, -0.14, 0], mesh("Capsule", SKIN), [0.095, 0.14, 0.095])
for side, x in (("Left", -0.1), ("Right", 0.1)):
    ul = obj(side + "UpperLeg", hips, [x, -0.02, 0])
    obj("Mesh", ul, [0, -0.22, 0], mesh("Capsule", KIT), [0.15, 0.22, 0.15])
    ll = obj(side + "LowerLeg", ul, [0, -0.44, 0])
    obj("Mesh", ll, [0, -0.2, 0], mesh("Capsule", KIT), [0.125, 0.2, 0.125])
    obj("Foot", ll, [0, -0.4, 0.05], mesh("Box", DARK), [0.13, 0.07, 0.26])

def dump_prefab(doc):
    lines = ['{"objects": [']
    for k, o in enumerate(doc["objects"]):
        s = json.dumps(o)
        lines.append('  ' + s + (',' if k + 1 < len(doc["objects"]) else ''))
    lines.append(']}')
    return '\n'.join(lines) + '\n'
open(os.path.join(ASSETS, 'prefabs', 'runner', 'runner_model.json'), 'w').write(dump_prefab({"objects": objects}))
