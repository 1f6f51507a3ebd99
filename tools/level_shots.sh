#!/usr/bin/env bash
# Takes one picture of a level per league, 6 s into its run (3 s of countdown, 3 s of race), for
# docs/levels.md: docs/levels/league1.png ... league5.png. The player's runner taps once, just
# before the first gap of the lower deck (the time comes from the level's recipe), so that the
# picture shows the race rather than the pit. Re-run it whenever the levels or their looks change.
# Usage: tools/level_shots.sh [lapdash executable]  (default: build/dev/src/app/lapdash)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lapdash="${1:-$root/build/dev/src/app/lapdash}"
mkdir -p "$root/docs/levels"
prefs="$(mktemp)"
trap 'rm -f "$prefs"' EXIT
echo '{"version": 1, "values": {"Nick": "You"}}' > "$prefs"
league=1
for level in N3 N13 N23 N33 N43; do
  # The game time at which the runner, at 17 units a second from its start place, is 6 units
  # short of the first gap's middle.
  tap="$(python3 - "$root" "$level" <<'PY'
import json, sys
root, name = sys.argv[1], sys.argv[2]
for league in range(1, 6):
    for r in json.load(open('%s/tools/levels/league%d.json' % (root, league)))['levels']:
        if r['name'] == name:
            n = len(r['ai']) + 1
            x0 = r['length'][0] + 20 + 4 * (n - 1 - r['playerSlot'])
            gap = min(x for s, x in r['lower'] if s == 'gap')
            print('%.2f' % max(0.05, (gap - 6 - x0) / 17.0))
PY
)"
  "$lapdash" shot "$level" --at 6 --size 540x960 --tap-at "$tap" --prefs "$prefs" \
    --out "$root/docs/levels/league$league.png"
  league=$((league + 1))
done
