#!/usr/bin/env bash
# tidewell, started under Xvfb with an empty configuration, shows its window; closed the way
# a window manager closes it, it exits with status 0 (what it printed is shown either way).
set -euo pipefail
tidewell="$1"
closer="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  timeout 120 "$1" 2>"$3/stderr" &
  program=$!
  closer=0
  timeout 90 "$2" Tidewell 60 || closer=$?
  if [[ $closer != 0 ]]; then
    kill "$program" 2>/dev/null || true
    wait "$program" || true
    if [[ $closer == 3 ]]; then echo "the window did not close"; else echo "the window was not shown"; fi
    cat "$3/stderr"; exit 1
  fi
  status=0
  wait "$program" || status=$?
  if [[ $status != 0 ]]; then
    echo "tidewell exited with status $status"; cat "$3/stderr"; exit 1
  fi
' bash "$tidewell" "$closer" "$scratch"
cat "$scratch/stderr"
echo "shown and closed cleanly"
