#!/usr/bin/env bash
# Fails when a shipped module imports anything beyond pure memory and string
# routines, or exports more than its entry points.
set -euo pipefail
dir=$1
allowed='^(memcpy|memmove|memset|memcmp|memchr|strlen|strnlen|strcmp|strncmp|strchr|strrchr|__cxa_finalize|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable|__gmon_start__)$'
status=0
check() {
  local lib=$1; shift
  local exports_expected=$1
  [ -f "$lib" ] || { echo "missing module $lib"; status=1; return; }
  local bad
  bad=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | grep -Ev "$allowed" || true)
  if [ -n "$bad" ]; then echo "$(basename "$lib") imports: $bad"; status=1; fi
  local exported
  exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBRW]/ {print $3}' | sed 's/@.*//' | sort | tr '\n' ' ')
  if [ "$exported" != "$exports_expected" ]; then
    echo "$(basename "$lib") exports: '$exported', expected '$exports_expected'"; status=1
  fi
}
check "$dir/libtarnwick.so" "qel_main zqvercn1 "
for lang in en ja ko zt zh; do
  lib="$dir/liblumcat$lang.so"
  [ -f "$lib" ] && check "$lib" "$(printf '%s\n' lumcat$lang zqextent zqextver zqvercn1 | sort | tr '\n' ' ')"
done
exit $status
