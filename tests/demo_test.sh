#!/usr/bin/env bash
# Runs the demo as `make demo` does and checks that each stage printed what
# the host's user should see.
set -euo pipefail
root=$1 build=$2
out=$(bash "$root/scripts/demo" "$build")
echo "$out"
for expected in "marker    ZAV_Image_Information=" "module    tarnwick" "create: 0" "driver name    sqlite3odbc.so" "DBMS name      Impala" \
                "odbcinfo: connected and disconnected" "assign imp: 0" "server version 2.12.0" "info imp: 0" \
                "Client Name: libimpalastandin.so" "UID=demo;PWD=********;CATALOG=IMP)" "clear imp: 0" \
                "Data Source: [] choices: demo" "assign dlg: 0" "IMPALA_DSN=demo;CONOPTS=();UID=ann;PWD=********;" \
                "destroy: 0"; do
  grep -qF -- "$expected" <<<"$out" || { echo "demo output lacks: $expected"; exit 1; }
done
for secret in demo-secret ann-secret; do
  if grep -qF -- "$secret" <<<"$out"; then echo "demo output shows a password"; exit 1; fi
done
