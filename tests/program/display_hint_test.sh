#!/usr/bin/env bash
# tidewell without any display (none set, or a local X display that does not exist) exits
# with status 1 and prints how to start it under a virtual display, before Qt aborts on its own.
set -uo pipefail
tidewell="$1"
failed=0
check() {  # DISPLAY value ("" for unset), expected reason
  local output status
  if [[ -z "$1" ]]; then
    output="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tidewell" 2>&1)"
  else
    output="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$1" "$tidewell" 2>&1)"
  fi
  status=$?
  local expected="tidewell: $2; start it under a virtual one with: xvfb-run -a $tidewell"
  if [[ $status != 1 || "$output" != "$expected" ]]; then
    printf 'DISPLAY=%s: status %s, printed:\n%s\nexpected status 1 and:\n%s\n' \
      "$1" "$status" "$output" "$expected"
    failed=1
  fi
}
check "" "no display found (DISPLAY and WAYLAND_DISPLAY are unset)"
check ":9731" "the display :9731 cannot be reached"
exit "$failed"
