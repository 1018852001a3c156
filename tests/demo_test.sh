#!/usr/bin/env bash
# Runs the demo as `make demo` does and checks that each stage printed what
# the host's user should see.
set -euo pipefail
root=$1 build=$2
out=$(bash "$root/scripts/demo" "$build")
echo "$out"
for expected in "marker    ZAV_Image_Information=" "module    tarnwick" "create: 0" "driver name    sqlite3odbc.so" "DBMS name      Impala" \
                "odbcinfo: connected and disconnected" "assign imp: 0" "server version 2.12.0" "clear imp: 0" "destroy: 0"; do
  grep -qF -- "$expected" <<<"$out" || { echo "demo output lacks: $expected"; exit 1; }
done
