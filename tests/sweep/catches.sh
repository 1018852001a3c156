#!/usr/bin/env bash
# The sweep must fail on a broken clean-up: a block freed twice, and a pool
# never destroyed (the stand-in breaks its own clean-up once on request).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for broken in "free-twice:mpFree of a block freed before" "keep-pool:left behind: pool #"; do
  how=${broken%%:*} expected=${broken#*:}
  out=$(STANDIN_BREAK=$how SWEEP_ROADS=demo SWEEP_KINDS=cli SWEEP_STEP=1000 bash "$here/sweep.sh" "$@" 2>&1)
  rc=$?
  if [ "$rc" = 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "STANDIN_BREAK=$how: the sweep did not fail with \"$expected\" (status $rc):"
    echo "$out" | tail -20
    exit 1
  fi
  echo "STANDIN_BREAK=$how: the sweep failed as it must"
done
