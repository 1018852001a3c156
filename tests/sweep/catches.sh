#!/usr/bin/env bash
# The sweep must fail on a broken clean-up: a block freed twice, and a pool
# never destroyed (the stand-in breaks its own clean-up once on request);
# and an absorption holds only the faults its rule names.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while IFS='|' read -r expected fault request; do
  if bash "$here/sweep.sh" --absorbed "$fault" "$request"; then got=absorbed; else got=reported; fi
  if [ "$got" != "$expected" ]; then
    echo "'$request' meeting '$fault': $got, must be $expected"
    exit 1
  fi
done <<'CASES'
absorbed|cli ExecDirect DESCRIBE #30|append imp people bulk-people.csv BULKLOAD=YES
absorbed|cli ExecDirect DROP #31|create bulk people people.csv
absorbed|cli Fetch #32|create bulk people people.csv
reported|cli ExecDirect INSERT #33|append imp people bulk-people.csv BULKLOAD=YES
reported|cli ExecDirect LOAD #34|create bulk people people.csv
reported|cli ExecDirect CREATE #35|create imp people people.csv
reported|cli Execute #36|append imp people more-people.csv
CASES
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
