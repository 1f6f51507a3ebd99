#!/usr/bin/env python3
"""Writes the game's sounds, synthesised from oscillators, noise, envelopes and filters, as
16-bit mono PCM WAV files under assets/Resources/Sounds/ (22.05 kHz: small files, and nothing
here needs more).

    python3 tools/make_sounds.py [--out DIR] [--only NAME ...]

Effects end in silence with short fades at both ends; the music loops are rendered on a ring,
so every note's tail wraps round to the start and the loop point has no seam. Everything is
seeded: the same recipe gives the same bytes.
"""

import argparse
import math
import os
import random
import struct
import sys

RATE = 22050
TAU = 2.0 * math.pi

# ---- building blocks -----------------------------------------------------------------------


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(dest, src, at=0, gain=1.0, wrap=False):
    """Adds src into dest from sample at; on a ring (wrap) what runs past the end starts over."""
    n = len(dest)
    for i, v in enumerate(src):
        j = at + i
        if j >= n:
            if not wrap:
                break
            j %= n
        dest[j] += v * gain
    return dest


def envelope(n, attack, decay, sustain, release, hold=None):
    """ADSR gains for n samples; times in seconds; hold is when the release starts."""
    a = max(1, int(attack * RATE))
    d = max(1, int(decay * RATE))
    r = max(1, int(release * RATE))
    h = n - r if hold is None else min(n - r, int(hold * RATE))
    out = []
    for i in range(n):
        if i < a:
            g = i / a
        elif i < a + d:
            g = 1.0 - (1.0 - sustain) * (i - a) / d
        else:
            g = sustain
        if i >= h:
            g *= max(0.0, 1.0 - (i - h) / r)
        out.append(g)
    return out


def exp_decay(n, seconds):
    k = math.exp(-1.0 / max(1.0, seconds * RATE))
    g, out = 1.0, []
    for _ in range(n):
        out.append(g)
        g *= k
    return out


def poly_blep(t, dt):
    """Smooths a saw or pulse edge at phase t (0..1) for a phase step dt: no harsh aliasing."""
    if t < dt:
        t /= dt
        return t + t - t * t - 1.0
    if t > 1.0 - dt:
        t = (t - 1.0) / dt
        return t * t + t + t + 1.0
    return 0.0


def osc(kind, freq, seconds, phase=0.0, width=0.5):
    """An oscillator; freq is a number or a function of time in seconds."""
    n = int(seconds * RATE)
    out = []
    ph = phase
    for i in range(n):
        f = freq(i / RATE) if callable(freq) else freq
        dt = f / RATE
        if kind == "sine":
            v = math.sin(TAU * ph)
        elif kind == "tri":
            v = 4.0 * abs(ph - 0.5) - 1.0
        elif kind == "saw":
            v = 2.0 * ph - 1.0 - poly_blep(ph, dt)
        elif kind == "pulse":
            v = (1.0 if ph < width else -1.0) + poly_blep(ph, dt) - poly_blep((ph - width) % 1.0, dt)
        else:
            raise ValueError(kind)
        out.append(v)
        ph += dt
        ph -= math.floor(ph)
    return out


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(seconds * RATE))]


def lowpass(x, cutoff):
    """One-pole low-pass; cutoff a number or a function of the sample index."""
    y, out = 0.0, []
    for i, v in enumerate(x):
        c = cutoff(i) if callable(cutoff) else cutoff
        a = 1.0 - math.exp(-TAU * c / RATE)
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff):
    lp = lowpass(x, cutoff)
    return [a - b for a, b in zip(x, lp)]


def bandpass(x, centre, q=2.0):
    """State-variable band-pass; centre a number or a function of the sample index."""
    low = band = 0.0
    out = []
    damp = 1.0 / q
    for i, v in enumerate(x):
        c = centre(i) if callable(centre) else centre
        f = 2.0 * math.sin(math.pi * min(c, RATE / 6.0) / RATE)
        high = v - low - damp * band
        band += f * high
        low += f * band
        out.append(band)
    return out


def times(a, b):
    return [x * y for x, y in zip(a, b)]


def add(*parts):
    n = max(len(p) for p in parts)
    out = [0.0] * n
    for p in parts:
        for i, v in enumerate(p):
            out[i] += v
    return out


def scale(x, g):
    return [v * g for v in x]


def pluck(freq, seconds, rng, damping=0.996, bright=0.5):
    """Karplus-Strong string: a burst of noise in a delay line that loses its highs."""
    period = max(2, int(RATE / freq))
    line = lowpass([rng.uniform(-1, 1) for _ in range(period)], 2000 + 6000 * bright)
    out = []
    for i in range(int(seconds * RATE)):
        j = i % period
        v = line[j]
        line[j] = damping * 0.5 * (v + line[(j + 1) % period])
        out.append(v)
    return out


def note_hz(name):
    """'A4', 'C#5', 'Bb3' -> Hz."""
    names = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    semis = names[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        semis += 1
        rest = rest[1:]
    elif rest[0] == "b":
        semis -= 1
        rest = rest[1:]
    midi = 12 * (int(rest) + 1) + semis
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def finish(x, peak, fade_in=0.003, fade_out=0.02):
    """Fades both ends, removes any offset and scales to the peak: a clean one-shot."""
    mean = sum(x) / len(x)
    x = [v - mean for v in x]
    fi, fo = max(1, int(fade_in * RATE)), max(1, int(fade_out * RATE))
    for i in range(min(fi, len(x))):
        x[i] *= i / fi
    for i in range(min(fo, len(x))):
        x[-1 - i] *= i / fo
    top = max(abs(v) for v in x) or 1.0
    return [v * peak / top for v in x]


def normalise_loop(x, peak):
    mean = sum(x) / len(x)
    x = [v - mean for v in x]
    top = max(abs(v) for v in x) or 1.0
    return [v * peak / top for v in x]


# ---- the effects ---------------------------------------------------------------------------


def jump(rng):
    d = 0.2
    sweep = lambda t: 280 + 620 * (t / d) ** 0.7
    tone = add(scale(osc("pulse", sweep, d, width=0.3), 0.6), osc("sine", sweep, d))
    tone = lowpass(tone, 3500)
    return finish(times(tone, envelope(len(tone), 0.004, 0.05, 0.6, 0.1)), 0.6)


def double_jump(rng):
    d = 0.24
    sweep = lambda t: 520 + 900 * (t / d) ** 0.6
    tone = add(scale(osc("pulse", sweep, d, width=0.25), 0.5), osc("sine", lambda t: 2 * sweep(t), d))
    tone = times(lowpass(tone, 4500), envelope(len(tone), 0.003, 0.06, 0.55, 0.12))
    # A sparkle on top: two short high blips.
    out = silence(0.3)
    mix_into(out, tone)
    for at, f in ((0.05, 1760.0), (0.12, 2349.0)):
        blip = osc("sine", f, 0.08)
        mix_into(out, times(blip, exp_decay(len(blip), 0.02)), int(at * RATE), 0.3)
    return finish(out, 0.6)


def wall_jump(rng):
    thump = lowpass(noise(0.06, rng), 900)
    thump = times(thump, exp_decay(len(thump), 0.015))
    d = 0.18
    tone = osc("saw", lambda t: 220 + 500 * t / d, d)
    tone = times(lowpass(tone, 2200), envelope(len(tone), 0.004, 0.05, 0.5, 0.09))
    out = silence(0.22)
    mix_into(out, thump, 0, 1.4)
    mix_into(out, tone, int(0.015 * RATE), 0.7)
    return finish(out, 0.6)


def land(rng):
    d = 0.16
    body = osc("sine", lambda t: 140 * math.exp(-t * 14) + 45, d)
    body = times(body, exp_decay(len(body), 0.04))
    puff = lowpass(noise(d, rng), 700)
    puff = times(puff, exp_decay(len(puff), 0.025))
    return finish(add(body, scale(puff, 1.5)), 0.7, fade_out=0.03)


def splash(rng):
    d = 0.7
    wash = bandpass(noise(d, rng), lambda i: 2500 - 1500 * i / (d * RATE), q=1.2)
    wash = times(wash, envelope(len(wash), 0.005, 0.1, 0.4, 0.45))
    out = silence(d)
    mix_into(out, wash)
    # Bubbles: short sine blips whose pitch rises.
    for _ in range(9):
        at = rng.uniform(0.05, 0.5)
        f0 = rng.uniform(500, 1100)
        b = osc("sine", lambda t, f0=f0: f0 * (1 + 6 * t), 0.05)
        mix_into(out, times(b, envelope(len(b), 0.002, 0.01, 0.7, 0.03)), int(at * RATE), 0.25)
    return finish(out, 0.75, fade_out=0.05)


def slide(rng):
    d = 0.55
    swoosh = bandpass(noise(d, rng), lambda i: 2200 - 1400 * i / (d * RATE), q=3.0)
    swoosh = times(swoosh, envelope(len(swoosh), 0.08, 0.1, 0.8, 0.3))
    return finish(swoosh, 0.65, fade_out=0.05)


def rope(rng):
    whoosh = bandpass(noise(0.15, rng), lambda i: 600 + 8 * i, q=2.0)
    whoosh = times(whoosh, envelope(len(whoosh), 0.03, 0.05, 0.6, 0.07))
    string = pluck(98.0, 0.45, rng, damping=0.993, bright=0.3)
    out = silence(0.5)
    mix_into(out, whoosh, 0, 0.8)
    mix_into(out, string, int(0.07 * RATE), 0.9)
    return finish(out, 0.75, fade_out=0.06)


def bar(rng):
    # A struck metal bar: inharmonic partials of a free bar, the high ones dying first.
    d = 0.6
    out = silence(d)
    for ratio, gain, decay in ((1.0, 1.0, 0.18), (2.756, 0.5, 0.09), (5.404, 0.25, 0.05)):
        p = osc("sine", 640 * ratio, d)
        mix_into(out, times(p, exp_decay(len(p), decay)), 0, gain)
    knock = times(highpass(noise(0.02, rng), 2000), exp_decay(int(0.02 * RATE), 0.004))
    mix_into(out, knock, 0, 0.6)
    return finish(out, 0.7, fade_out=0.05)


def pad(rng):
    d = 0.45
    boing = lambda t: (180 + 800 * (t / d) ** 0.8) * (1 + 0.06 * math.sin(TAU * 28 * t))
    tone = add(osc("sine", boing, d), scale(osc("tri", lambda t: 2 * boing(t), d), 0.25))
    tone = times(tone, envelope(len(tone), 0.004, 0.08, 0.7, 0.2))
    thump = times(osc("sine", lambda t: 90 * math.exp(-t * 20) + 40, 0.08), exp_decay(int(0.08 * RATE), 0.02))
    out = silence(0.5)
    mix_into(out, thump, 0, 0.8)
    mix_into(out, tone, 0, 0.8)
    return finish(out, 0.6)


def zip_line(rng):
    d = 0.9
    whir = lambda t: 240 + 500 * t / d
    tone = lowpass(osc("saw", whir, d), 1800)
    trem = [0.7 + 0.3 * math.sin(TAU * 22 * i / RATE) for i in range(len(tone))]
    hiss = bandpass(noise(d, rng), lambda i: 3000 + 2500 * i / (d * RATE), q=2.5)
    body = add(times(tone, trem), scale(hiss, 0.6))
    return finish(times(body, envelope(len(body), 0.06, 0.1, 0.8, 0.35)), 0.6, fade_out=0.05)


def beep(freq, seconds, gain=1.0):
    tone = add(osc("sine", freq, seconds), scale(osc("tri", 2 * freq, seconds), 0.2))
    return scale(times(tone, envelope(len(tone), 0.004, 0.06, 0.5, 0.12)), gain)


def count(freq):
    return lambda rng: finish(beep(freq, 0.28), 0.55)


def go(rng):
    out = silence(0.85)
    for f in (note_hz("D6"), note_hz("F#5"), note_hz("A5")):
        tone = add(osc("pulse", f, 0.8, width=0.35), scale(osc("sine", f, 0.8), 1.5))
        tone = lowpass(tone, 5000)
        mix_into(out, times(tone, envelope(len(tone), 0.005, 0.15, 0.55, 0.4)), 0, 0.4)
    return finish(out, 0.65, fade_out=0.05)


def brass(freq, seconds, cutoff=2500, vibrato=0.0):
    f = (lambda t: freq * (1 + vibrato * math.sin(TAU * 5.5 * t))) if vibrato else freq
    tone = lowpass(add(osc("saw", f, seconds), scale(osc("pulse", f, seconds, width=0.4), 0.5)), cutoff)
    return times(tone, envelope(len(tone), 0.02, 0.08, 0.75, min(0.15, seconds / 3)))


def eliminated(rng):
    out = silence(0.75)
    mix_into(out, brass(note_hz("G4"), 0.25, 1800), 0, 0.6)
    d = 0.45
    wah = brass(note_hz("Db4"), d, 1600, vibrato=0.012)
    mix_into(out, wah, int(0.27 * RATE), 0.6)
    return finish(out, 0.55, fade_out=0.05)


def win(rng):
    out = silence(1.6)
    notes = [("C5", 0.0), ("E5", 0.12), ("G5", 0.24), ("C6", 0.36)]
    for name, at in notes:
        mix_into(out, brass(note_hz(name), 0.14, 3500), int(at * RATE), 0.45)
    for name in ("C5", "E5", "G5", "C6"):
        mix_into(out, brass(note_hz(name), 1.1, 3000, vibrato=0.004), int(0.5 * RATE), 0.22)
    for at in (0.5, 0.62, 0.74):
        b = osc("sine", note_hz("G6"), 0.1)
        mix_into(out, times(b, exp_decay(len(b), 0.03)), int(at * RATE), 0.15)
    return finish(out, 0.65, fade_out=0.08)


def lose(rng):
    out = silence(1.6)
    for i, name in enumerate(("G4", "F#4", "F4")):
        mix_into(out, brass(note_hz(name), 0.28, 1500), int(i * 0.3 * RATE), 0.5)
    mix_into(out, brass(note_hz("E4"), 0.7, 1300, vibrato=0.02), int(0.9 * RATE), 0.5)
    return finish(out, 0.55, fade_out=0.1)


def coins(rng):
    out = silence(0.5)
    for name, at, d in (("B5", 0.0, 0.08), ("E6", 0.07, 0.35)):
        f = note_hz(name)
        tone = add(scale(osc("pulse", f, d, width=0.5), 0.5), osc("sine", f, d))
        tone = lowpass(tone, 6000)
        mix_into(out, times(tone, envelope(len(tone), 0.002, 0.03, 0.6, min(0.25, d * 0.7))), int(at * RATE), 0.5)
    return finish(out, 0.5, fade_out=0.05)


def click(rng):
    d = 0.045
    tick = osc("sine", lambda t: 1800 - 6000 * t, d)
    tick = times(tick, exp_decay(len(tick), 0.008))
    snap = times(highpass(noise(0.01, rng), 3000), exp_decay(int(0.01 * RATE), 0.002))
    out = silence(0.05)
    mix_into(out, tick)
    mix_into(out, snap, 0, 0.4)
    return finish(out, 0.4, fade_in=0.001, fade_out=0.01)


# ---- the music -----------------------------------------------------------------------------


def chord(root, kind):
    """The notes of a triad as Hz from a root name."""
    r = note_hz(root)
    third = 3 if kind == "m" else 4
    return [r, r * 2 ** (third / 12.0), r * 2 ** (7 / 12.0)]


def kick(rng, gain=1.0):
    d = 0.22
    body = osc("sine", lambda t: 55 + 120 * math.exp(-t * 30), d)
    return scale(times(body, exp_decay(len(body), 0.07)), gain)


def snare(rng, gain=1.0):
    d = 0.18
    rattle = times(bandpass(noise(d, rng), 2500, q=0.8), exp_decay(int(d * RATE), 0.045))
    body = times(osc("sine", 190, d), exp_decay(int(d * RATE), 0.03))
    return scale(add(rattle, scale(body, 0.5)), gain)


def hat(rng, gain=1.0, d=0.05):
    return scale(times(highpass(noise(d, rng), 6000), exp_decay(int(d * RATE), d / 4)), gain)


def song(bpm, bars, progression, melody, style, rng):
    """A loop of bars bars; progression is one (root, kind) a bar, melody (beat, note, beats)."""
    beat = 60.0 / bpm
    total = bars * 4 * beat
    n = int(round(total * RATE))
    out = [0.0] * n
    b = lambda beats: int(round(beats * beat * RATE))
    for bar_index in range(bars):
        root, kind = progression[bar_index % len(progression)]
        start = bar_index * 4
        notes = chord(root + "4", kind)
        # Chord pad: soft saws, low-passed, held the whole bar.
        for f in notes:
            for detune in (0.997, 1.003):
                p = lowpass(osc("saw", f * detune, 4 * beat, phase=rng.random()), 1200 if style == "menu" else 1600)
                p = times(p, envelope(len(p), 0.25 * beat, beat, 0.8, 0.6 * beat))
                mix_into(out, p, b(start), 0.045, wrap=True)
        # Bass.
        bass_f = note_hz(root + "2")
        if style == "menu":
            pattern = [(0, 1.5, bass_f), (1.5, 0.5, bass_f), (2, 1.5, bass_f * 1.5), (3.5, 0.5, bass_f * 2)]
        else:
            pattern = [(i * 0.5, 0.45, bass_f * (2 if i % 4 == 3 else 1)) for i in range(8)]
        for at, length, f in pattern:
            tone = add(osc("sine", f, length * beat), scale(lowpass(osc("saw", f, length * beat), 500), 0.5))
            tone = times(tone, envelope(len(tone), 0.005, 0.1, 0.7, 0.05))
            mix_into(out, tone, b(start + at), 0.28, wrap=True)
        # Arpeggio bells over the chord.
        arp = notes + [notes[0] * 2]
        steps = 8 if style == "menu" else 16
        for i in range(steps):
            f = arp[i % 4] * 2
            length = 4.0 / steps
            tone = osc("sine", f, length * beat * 1.6)
            tone = times(tone, exp_decay(len(tone), 0.12 if style == "menu" else 0.06))
            mix_into(out, tone, b(start + i * length), 0.05 if style == "menu" else 0.04, wrap=True)
        # Drums.
        for q in range(4):
            if style == "menu":
                if q in (0, 2):
                    mix_into(out, kick(rng, 0.35), b(start + q), wrap=True)
                mix_into(out, hat(rng, 0.05), b(start + q + 0.5), wrap=True)
            else:
                mix_into(out, kick(rng, 0.45), b(start + q), wrap=True)
                if q in (1, 3):
                    mix_into(out, snare(rng, 0.22), b(start + q), wrap=True)
                for e in (0.0, 0.5):
                    mix_into(out, hat(rng, 0.06 if e else 0.035), b(start + q + e), wrap=True)
    # Lead with a soft echo (on the ring too).
    lead = [0.0] * n
    for at, name, length in melody:
        f = note_hz(name)
        vib = lambda t, f=f: f * (1 + 0.005 * math.sin(TAU * 5.0 * t) * min(1.0, t * 4))
        width = 0.5 if style == "menu" else 0.3
        tone = lowpass(add(osc("pulse", vib, length * beat, width=width), scale(osc("sine", vib, length * beat), 0.8)), 2800)
        tone = times(tone, envelope(len(tone), 0.01, 0.08, 0.7, min(0.12, length * beat / 3)))
        mix_into(lead, tone, b(at), 0.12, wrap=True)
    echo = b(0.75)
    for i in range(n):
        out[i] += lead[i] + 0.3 * lead[(i - echo) % n]
    return normalise_loop(out, 0.7)


def music_menu(rng):
    prog = [("C", ""), ("A", "m"), ("F", ""), ("G", "")]
    mel = []
    phrase1 = [(0, "E5", 1), (1, "G5", 1), (2, "C6", 1.5), (3.5, "B5", 0.5),
               (4, "A5", 1.5), (5.5, "G5", 0.5), (6, "E5", 2),
               (8, "F5", 1), (9, "A5", 1), (10, "C6", 1), (11, "A5", 1),
               (12, "G5", 1.5), (13.5, "F5", 0.5), (14, "D5", 2)]
    phrase2 = [(0, "E5", 0.5), (0.5, "G5", 0.5), (1, "C6", 1), (2, "D6", 1), (3, "E6", 1),
               (4, "C6", 1.5), (5.5, "A5", 0.5), (6, "E5", 2),
               (8, "F5", 1), (9, "G5", 1), (10, "A5", 1), (11, "C6", 1),
               (12, "B5", 2), (14, "G5", 2)]
    mel += phrase1 + [(16 + a, nm, l) for a, nm, l in phrase2]
    return song(100, 8, prog, mel, "menu", rng)


def music_race(rng):
    prog = [("A", "m"), ("F", ""), ("C", ""), ("G", "")]
    mel = []
    riff = [(0, "A5", 0.5), (0.5, "C6", 0.5), (1, "E6", 1), (2, "D6", 0.5), (2.5, "C6", 0.5), (3, "A5", 1),
            (4, "F5", 0.5), (4.5, "A5", 0.5), (5, "C6", 1), (6, "A5", 0.5), (6.5, "G5", 0.5), (7, "F5", 1),
            (8, "E5", 0.5), (8.5, "G5", 0.5), (9, "C6", 1), (10, "E6", 0.5), (10.5, "D6", 0.5), (11, "C6", 1),
            (12, "D6", 1.5), (13.5, "B5", 0.5), (14, "G5", 1), (15, "B5", 1)]
    answer = [(0, "E6", 1), (1, "D6", 0.5), (1.5, "C6", 0.5), (2, "A5", 2),
              (4, "C6", 1), (5, "A5", 0.5), (5.5, "F5", 0.5), (6, "A5", 2),
              (8, "G5", 0.5), (8.5, "C6", 0.5), (9, "E6", 1), (10, "G6", 1), (11, "E6", 1),
              (12, "D6", 1), (13, "B5", 1), (14, "D6", 1), (15, "E6", 1)]
    mel += riff + [(16 + a, nm, l) for a, nm, l in answer]
    return song(120, 8, prog, mel, "race", rng)


SOUNDS = {
    "jump": jump,
    "double_jump": double_jump,
    "wall_jump": wall_jump,
    "land": land,
    "splash": splash,
    "slide": slide,
    "rope": rope,
    "bar": bar,
    "pad": pad,
    "zip_line": zip_line,
    "count_3": count(note_hz("D5")),
    "count_2": count(note_hz("D5")),
    "count_1": count(note_hz("D5")),
    "go": go,
    "eliminated": eliminated,
    "win": win,
    "lose": lose,
    "coins": coins,
    "click": click,
    "music_menu": music_menu,
    "music_race": music_race,
}


def write_wav(path, samples):
    frames = bytearray()
    for v in samples:
        frames += struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(frames))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + frames)
    os.replace(tmp, path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "assets", "Resources", "Sounds"))
    parser.add_argument("--only", nargs="*", default=None, help="names to write (all by default)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    names = args.only or list(SOUNDS)
    for name in names:
        if name not in SOUNDS:
            sys.exit(f"make_sounds: unknown sound {name!r}")
        # Each sound has its own seed, so writing one does not change another.
        rng = random.Random(name)
        samples = SOUNDS[name](rng)
        write_wav(os.path.join(args.out, name + ".wav"), samples)
        print(f"{name}: {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main()
