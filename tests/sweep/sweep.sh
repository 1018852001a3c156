#!/usr/bin/env bash
# Fault sweep over whole zavhost roads: for each kind of fault (a pool
# allocation, a call-level-interface call, a host or support-module service)
# the road runs once per K with the K-th call of that kind failed, in a fresh
# setting each time (scripts/demo's folder, driver manager files and data).
# Each run must end without a crash or a sanitizer report and without the
# host seeing a misuse or anything left behind; the request that met the
# fault must fail with its status and its message, unless absorbed.txt
# lists the fault as one the engine absorbs; and once the road is done a
# fresh engine (fresh.zav, run after every road) must serve its requests.
#
#   sweep.sh ROOT BUILD
#
# SWEEP_STEP=N runs every N-th K from SWEEP_FIRST (default 1); 1 is the full
# sweep. SWEEP_ROADS and SWEEP_KINDS pick roads and kinds; SWEEP_JOBS runs
# that many roads at once. Each failure prints the K to rerun by hand:
#   STANDIN_FAULT=cli:17 bash scripts/demo BUILD ROAD.zav
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1 build=$2
step=${SWEEP_STEP:-${SWEEP_DEFAULT_STEP:-1}} first=${SWEEP_FIRST:-1} jobs=${SWEEP_JOBS:-$(nproc)}
kinds=${SWEEP_KINDS:-alloc cli service}
roads=${SWEEP_ROADS:-demo libraries}
work=$(mktemp -d /tmp/tarnwick-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Road name, its requests and the environment it runs in; the session's
# encoding follows the locale, UTF-8 unless a road asks for another.
declare -A road_script road_env
road_script[demo]="$root/scripts/demo.zav" road_env[demo]=""
road_script[libraries]="$here/libraries.zav" road_env[libraries]="ZAV_IMPALA_ENABLE_INTERRUPT=YES"

# A sanitizer report gets its own exit status (leak detection as the caller set it;
# pools, kernel objects and file objects left behind the host reports itself).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:exitcode=87:print_stacktrace=1"

run() {   # road fault -> $work/road.fault.{out,err,rc}
  local road=$1 fault=$2 base="$work/$1.${2/:/-}"
  env LC_ALL=C.UTF-8 ${road_env[$road]} STANDIN_FAULT="$fault" bash "$root/scripts/demo" "$build" "$work/$road.zav" \
    >"$base.out" 2>"$base.err"
  echo $? >"$base.rc"
}

# Judges one run; prints one line per fault found and answers 1 if any.
judge() {
  local road=$1 fault=$2 base="$work/$1.${2/:/-}" rc bad=0
  rc=$(cat "$base.rc")
  say() { echo "sweep $road STANDIN_FAULT=$fault: $*"; bad=1; }
  [ "$rc" = 0 ] || [ "$rc" = 1 ] || say "exit status $rc (crash or sanitizer report)"
  if grep -aqE "Sanitizer|runtime error:" "$base.err"; then
    say "sanitizer report:"; grep -aE -m3 "Sanitizer|runtime error:" "$base.err" | sed 's/^/    /'
  fi
  if grep -aq "^host: " "$base.out"; then
    say "the host saw:"; grep -a -m5 "^host: " "$base.out" | sed 's/^/    /'
  fi
  local fired line what request block
  fired=$(grep -a -m1 "^fault: .* in line [0-9]*$" "$base.out")
  if [ -z "$fired" ]; then
    [ "$rc" = 0 ] || say "no fault fired, yet the road failed"
    return $bad
  fi
  line=${fired##* in line } what=${fired#fault: }; what=${what% in line *}
  request=$(grep -a -m1 "^> $line " "$base.out"); request=${request#> $line }
  block=$(sed -n "/^> $line /,/^< $line /p" "$base.out")
  if grep -aq "^< $line failed" <<<"$block"; then
    [ "$rc" = 1 ] || say "request '$request' failed on $what, yet the exit status is $rc"
    grep -aqE ": 0x[0-9A-F]{8}( |$)|: failed$" <<<"$block" || say "request '$request' failed on $what without a status"
    # The engine's failures show their rendered message; odbcinfo, the host's
    # own use of the interface, shows the driver's diagnostic.
    grep -aqE "^  ERROR: |^odbcinfo: connect failed: [0-9A-Z]{5} |\([0-9A-Z]{5} .+\)$" <<<"$block" ||
      say "request '$request' failed on $what without a message"
  elif ! absorbed "$what" "$request"; then
    say "request '$request' succeeded although $what failed"
  fi
  # Everything from the fresh engine on must work when the fault came before it.
  if [ "$line" -lt "$fresh_line" ]; then
    local failed
    failed=$(awk -v from="$fresh_line" '$1 == "<" && $2 >= from && $3 == "failed" {print $2}' "$base.out")
    [ -z "$failed" ] || say "the fresh engine failed at line(s) $(echo $failed) after $what"
    grep -aq "^< $fresh_line " "$base.out" || say "the fresh engine was never created after $what"
  fi
  return $bad
}

# absorbed.txt: "FAULT-PATTERN REQUEST-PATTERN  why" (extended regular expressions).
absorbed() {
  local what=${1% #*} request=$2 pattern rpattern why
  while read -r pattern rpattern why; do
    [[ -z $pattern || $pattern == \#* ]] && continue
    [[ $what =~ $pattern && $request =~ $rpattern ]] && return 0
  done <"$here/absorbed.txt"
  return 1
}

# sweep.sh --absorbed FAULT REQUEST: whether absorbed.txt lets REQUEST
# succeed although FAULT (as zavhost names it) failed.
if [ "$root" = --absorbed ]; then absorbed "$build" "$3"; exit; fi

failures=0 runs=0
for road in $roads; do
  cat "${road_script[$road]}" "$here/fresh.zav" >"$work/$road.zav"
  fresh_line=$(($(grep -c '' "${road_script[$road]}") + $(grep -n -m1 '^create$' "$here/fresh.zav" | cut -d: -f1)))
  # The counting run: clean, and the number of calls of each kind.
  run "$road" alloc:0
  if ! judge "$road" alloc:0; then
    echo "sweep $road: the road does not run clean without a fault"; sed 's/^/    /' "$work/$road.alloc-0.out" | tail -20
    failures=$((failures + 1)); continue
  fi
  counted=$(grep -a "^fault: counted" "$work/$road.alloc-0.out")
  for kind in $kinds; do
    total=$(sed -E "s/.* $kind ([0-9]+).*/\1/" <<<"$counted")
    ks=$(seq "$first" "$step" "$total")
    export -f run; export work build root
    for k in $ks; do echo "$kind:$k"; done |
      xargs -P "$jobs" -I{} bash -c "$(declare -p road_env); $(declare -f run); run $road {}"
    for k in $ks; do
      runs=$((runs + 1))
      judge "$road" "$kind:$k" || failures=$((failures + 1))
    done
    echo "sweep $road $kind: $total calls, every $step-th from $first swept"
  done
done
echo "sweep: $runs runs, $failures with a fault"
[ "$failures" = 0 ]
