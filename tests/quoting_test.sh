#!/usr/bin/env bash
# zavhost's quoting switches on the demo's set-up: what the user sees and the
# statements the Impala stand-in was handed.
set -uo pipefail
root=$1 build=$2
log=$(mktemp /tmp/tarnwick-quoting-XXXXXX.log)
trap 'rm -f "$log"' EXIT
export IMPALA_STANDIN_LOG=$log
out=$(bash "$root/scripts/demo" "$build" "$root/tests/fixtures/quoting.zav")
status=$?
echo "$out"
[ $status -eq 1 ] || { echo "zavhost should report the refused requests (status $status)"; exit 1; }
for expected in "Encountered: ORDER" "quote tables: on" "quote columns: on" "create imp order: 0 (2 rows written)" \
                $'date,select\n1,one\n2,two\nread imp order: 0 (2 rows)' "drop imp order: 0" "destroy: 0"; do
  [[ $out == *"$expected"* ]] || { echo "zavhost output lacks: $expected"; exit 1; }
done
[ "$(grep -c '^read imp order: 0 ' <<<"$out")" -eq 1 ] || { echo "the unquoted read should fail"; exit 1; }
for statement in "CREATE TABLE default.order (date double,select VARCHAR(8))" \
                 'CREATE TABLE `default`.`order` (`date` double,`select` VARCHAR(8))' "SELECT * FROM default.order"; do
  grep -qxF -- "$statement" "$log" || { echo "the server was not handed: $statement"; cat "$log"; exit 1; }
done
