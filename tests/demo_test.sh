#!/usr/bin/env bash
# Runs the demo as `make demo` does and checks that each stage printed what
# the host's user should see.
set -euo pipefail
root=$1 build=$2
# A UTF-8 locale gives a UTF-8 session, where character columns are wide.
out=$(LC_ALL=C.UTF-8 bash "$root/scripts/demo" "$build")
echo "$out"
for expected in "marker    ZAV_Image_Information=" "module    tarnwick" "create: 0" "session encoding   utf-8" "driver name    sqlite3odbc.so" "DBMS name      Impala" \
                "odbcinfo: connected and disconnected" "assign imp: 0" "server version 2.12.0" "info imp: 0" \
                "Client Name: libimpalastandin.so" "UID=demo;PWD=********;CATALOG=IMP)" "clear imp: 0" \
                "Data Source: [] choices: demo" "assign dlg: 0" "IMPALA_DSN=demo;CONOPTS=();UID=ann;PWD=********;" \
                "create imp people: 0 (2 rows written)" "append imp people: 0 (2 rows written)" \
                "  data file /tmp/bl_people_" ".dat, moved by LOAD DATA to /user/hive/warehouse/bl_people_" \
                "    5^ADara^A1979-08-30 00:00:00.000000000^A1.81^Aback\\\\slash, it's \"quoted\"^A" \
                "    6^AEmil^A\\N^A\\N^Atwo\\^Jlines^A" '5,Dara,1979-08-30 00:00:00,1.81,"back\slash, it'"'"'s ""quoted"""' \
                ",default,people,TABLE" "id,name,born,height,note" \
                '1,Ann,1990-05-17 00:00:00,1.68,"first, with a comma"' '3,Chloé,2001-02-28 00:00:00,1.74,"says ""hi"""' \
                "read imp people: 0 (6 rows)" "query imp: 0 (5 rows)" "catalog imp: 0 (1 row)" \
                "rename imp people people_2: 0" "exists imp people: no" "exists imp people_2: yes" \
                "read imp people_2: 0 (6 rows)" "drop imp people_2: 0" "destroy: 0" \
                "lookup imp people: 0 (0 rows)" "column,sql type,length" "name,WVARCHAR (-9),24" \
                "born,TIMESTAMP (93),16" "cm,DOUBLE (8),8" "describe imp: 0 (4 columns)" \
                "create imp order: 0 (2 rows written)" "drop imp order: 0"; do
  grep -qF -- "$expected" <<<"$out" || { echo "demo output lacks: $expected"; exit 1; }
done
# Each lookup's rows, right before its result line.
for rows in $'id,name,born,height,note\n2,Bob,1985-11-02 00:00:00,,\nlookup imp people: 0 (1 row)' \
            $'id,name,born,height,note\n3,Chloé,2001-02-28 00:00:00,1.74,"says ""hi"""\nlookup imp people: 0 (1 row)' \
            $'id,name,born,height,note\nlookup imp people: 0 (0 rows)'; do
  [[ $out == *"$rows"* ]] || { echo "demo output lacks the lookup: $rows"; exit 1; }
done
for secret in demo-secret ann-secret; do
  if grep -qF -- "$secret" <<<"$out"; then echo "demo output shows a password"; exit 1; fi
done
