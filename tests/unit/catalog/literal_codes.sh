#!/usr/bin/env bash
# Fails when a StatusCode of message set 1027 (bits 21-11 = 1027, with or
# without the read bit 23) is written as a literal in the engine's sources:
# such codes come from the generated frame/statuscodes.h only.
set -euo pipefail
src=$1
pattern='0[xX][0-9a-fA-F]{2}[2aA]01[89a-fA-F][0-9a-fA-F]{2}'
hits=$(grep -rEn --include='*.h' --include='*.cpp' --include='*.inc' "$pattern" "$src" || true)
if [ -n "$hits" ]; then
  echo "literal set-1027 StatusCodes (use frame/statuscodes.h):"
  echo "$hits"
  exit 1
fi
