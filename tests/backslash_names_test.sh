#!/usr/bin/env bash
# zavhost with the host's quoting switches on: a column or a table whose name
# holds a backslash is refused with a message, and the Impala stand-in's own
# statement log shows that no statement ever carried the name.
set -uo pipefail
root=$1 build=$2
dir=$(mktemp -d /tmp/tarnwick-names-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export IMPALA_STANDIN_LOG=$dir/statements.log
printf 'id:num(5),a\\:char(4)\n1,x\n' > "$dir/column.csv"
printf 'id:num(5)\n1\n' > "$dir/plain.csv"
cat > "$dir/names.zav" <<ZAV
load
create
assign imp SERVER=impala.example.com PORT=21050 SCHEMA=default USER=demo PWD=demo-secret
quote tables on
quote columns on
create imp t $dir/column.csv
create imp t\\ $dir/plain.csv
create imp plain $dir/plain.csv
drop imp plain
clear imp
destroy
ZAV
out=$(bash "$root/scripts/demo" "$build" "$dir/names.zav")
status=$?
echo "$out"
[ $status -eq 1 ] || { echo "zavhost should report the refused requests (status $status)"; exit 1; }
refusal=$'0x80201824\n  ERROR: Invalid CLI function request or invalid parameters'
for expected in "create imp t: $refusal" "create imp t\\: $refusal" "create imp plain: 0 (1 row written)" \
                "drop imp plain: 0"; do
  [[ $out == *"$expected"* ]] || { echo "zavhost output lacks: $expected"; exit 1; }
done
# The quoted road ran, and nothing the server saw holds a backslash.
grep -qxF 'CREATE TABLE `default`.`plain` (`id` integer)' "$dir/statements.log" ||
  { echo "the server was not handed the quoted CREATE TABLE"; cat "$dir/statements.log"; exit 1; }
if grep -qF '\' "$dir/statements.log"; then echo "a name with a backslash reached the server"; cat "$dir/statements.log"; exit 1; fi
