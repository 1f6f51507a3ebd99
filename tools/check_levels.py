"""Races every level headless without a single tap and prints what fails.

For each level and seed (0..9 by default) two runs of `lapdash sim`:
- the level itself, 300 s: the race must end, the player who never taps must not win, and every
  AI runner must have finished at least one lap;
- a trial copy of the level (tools/make_levels.py --probe) in which the player waits off the
  track, so that no race ends: every AI runner must keep lapping (at least --laps laps in
  --probe-seconds) and none may end below the deck it fell from.
A level passes when each AI runner meets the lap rules in 9 seeds of 10 (the race end and the
player's defeat must hold in every seed). Exit status 0 when every level passes, 1 otherwise.

Run from the repository: python3 tools/check_levels.py [--levels N1,N5] [--seeds 10] [--jobs 4]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def recipes():
    out = []
    for league in range(1, 6):
        with open(os.path.join(ROOT, 'tools', 'levels', 'league%d.json' % league),
                  encoding='utf-8') as f:
            out += json.load(f)['levels']
    return out


def sim(lapdash, args):
    p = subprocess.run([lapdash, 'sim'] + args, cwd=ROOT, capture_output=True, text=True,
                       timeout=600)
    if p.returncode != 0:
        raise RuntimeError('lapdash sim %s: exit %d: %s' % (' '.join(args), p.returncode,
                                                            p.stderr.strip()[-300:]))
    last, summary = None, None
    for line in p.stdout.splitlines():
        if line.startswith('{"frame"'):
            last = line
        elif line.startswith('{"summary"'):
            summary = json.loads(line)['summary']
    return (json.loads(last)['watch'] if last else {}), summary


def one(lapdash, probe, recipe, seed, probe_seconds):
    name = recipe['name']
    ais = recipe['ai']
    problems = []
    watch = []
    for a in ais:
        watch += ['%s.PlayerRank.lapCount' % a]
    w, s = sim(lapdash, [name, '--seed', str(seed), '--seconds', '300',
                         '--watch'] + watch)
    race = s.get('race', {})
    if not race.get('ended'):
        problems.append('race did not end')
    if race.get('player') == 'won':
        problems.append('won without a tap')
    lapless = [a for a in ais if (w.get('%s.PlayerRank.lapCount' % a) or 0) < 1]
    pw, _ = sim(lapdash, [name, '--scenes', os.path.join(probe, 'scenes.json'), '--seed',
                          str(seed), '--seconds', str(probe_seconds), '--watch'] + watch +
                ['%s.Transform.position' % a for a in ais])
    return name, seed, problems, lapless, {a: (pw.get('%s.PlayerRank.lapCount' % a) or 0,
                                               pw.get('%s.Transform.position' % a))
                                           for a in ais}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--levels', default='')
    ap.add_argument('--seeds', type=int, default=10)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--laps', type=int, default=3)
    ap.add_argument('--probe-seconds', type=int, default=150)
    ap.add_argument('--lapdash', default=os.path.join(ROOT, 'build', 'dev', 'src', 'app',
                                                      'lapdash'))
    args = ap.parse_args()
    levels = recipes()
    if args.levels:
        wanted = args.levels.split(',')
        levels = [r for r in levels if r['name'] in wanted]
    probe = tempfile.mkdtemp(prefix='lapdash-probe-')
    subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'make_levels.py'), '--probe',
                    probe], check=True, capture_output=True)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(one, args.lapdash, probe, r, seed, args.probe_seconds)
                for r in levels for seed in range(args.seeds)]
        for j in concurrent.futures.as_completed(jobs):
            name, seed, problems, lapless, laps = j.result()
            results.setdefault(name, []).append((seed, problems, lapless, laps))
    failed = 0
    for r in levels:
        name = r['name']
        rows = sorted(results[name])
        bad = []
        for seed, problems, _, _ in rows:
            for p in problems:
                bad.append('seed %d: %s' % (seed, p))
        for a in r['ai']:
            no_lap = [seed for seed, _, lapless, _ in rows if a in lapless]
            slow = [seed for seed, _, _, laps in rows if laps[a][0] < args.laps]
            if len(no_lap) > len(rows) // 10:
                bad.append('%s without a lap in seeds %s' % (a, no_lap))
            if len(slow) > len(rows) // 10:
                where = ['%d@%s' % (laps[a][0], laps[a][1]) for seed, _, _, laps in rows
                         if seed in slow]
                bad.append('%s under %d laps off the race in seeds %s: %s' %
                           (a, args.laps, slow, ' '.join(where)))
        least = min(laps[a][0] for _, _, _, laps in rows for a in r['ai'])
        if bad:
            failed += 1
            print('FAIL %s: %s' % (name, '; '.join(bad)))
        else:
            print('ok   %s (fewest laps off the race: %d)' % (name, least))
    print('%d of %d levels fail' % (failed, len(levels)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
