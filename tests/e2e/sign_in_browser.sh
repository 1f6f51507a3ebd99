#!/bin/sh
# The player's web browser in the end-to-end run: the game starts $BROWSER with the sign-in
# page's address as the last argument; this runs headless Chromium on it (through
# tests/browser/sign_in_page.mjs) and adds the account NAME EMAIL.
#   BROWSER="sign_in_browser.sh NAME EMAIL" lapdash play
# Its lines go to $LAPDASH_E2E_BROWSER_LOG when set.
set -eu
name=$1
email=$2
url=$3
here=$(cd "$(dirname "$0")" && pwd)
log=${LAPDASH_E2E_BROWSER_LOG:-/dev/null}
echo "sign-in page opened" >>"$log"
if node "$here/../browser/sign_in_page.mjs" add "$url" "$name" "$email" >>"$log" 2>&1; then
  echo "sign-in page done" >>"$log"
else
  echo "sign-in page failed" >>"$log"
  exit 1
fi
