#!/usr/bin/env bash
# Runs one test of the sanitizer build. LeakSanitizer's own stop-the-world
# tracer now and then crashes at exit ("Tracer caught signal 11"): a fault of
# the checker, after the test itself has passed. In that case only, the test
# runs once more. A leak report, a sanitizer error or a failed test stands.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -ne 0 ] &&
  grep -q '^Tracer caught signal' "$log" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
  grep -q '^\[  PASSED  \]' "$log" &&
  ! grep -q '^\[  FAILED  \]\|ERROR: \(Leak\|Address\|UndefinedBehavior\)Sanitizer\|runtime error:' "$log"; then
  echo "== LeakSanitizer's tracer crashed after the test had passed; running it once more" >&2
  "$@"
  status=$?
fi
exit "$status"
