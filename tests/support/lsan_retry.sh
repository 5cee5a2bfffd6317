#!/bin/sh
# Runs a test program. LeakSanitizer's stop-the-world tracer sometimes crashes at the
# program's exit ("Tracer caught signal 11", a fault of the sanitizer runtime under
# load, not a leak report): a run that ends that way runs again, at most twice more.
# Any other failure is the test's own and is passed on at once.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
attempt=1
while :; do
  "$@" >"$out" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q "Tracer caught signal" "$out" &&
     grep -q "LeakSanitizer has encountered a fatal error" "$out"; then
    echo "lsan_retry: LeakSanitizer's tracer crashed at exit (attempt $attempt); running again" >&2
    attempt=$((attempt + 1))
    continue
  fi
  cat "$out"
  exit "$rc"
done
