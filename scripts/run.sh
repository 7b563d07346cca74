#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything, starts the stand-in back
# end with a demo account and then the desktop app. Without a display the
# app runs under a virtual one (Xvfb), so it can be used through screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
# The app needs only the client's own build, not its end-to-end test build.
QV_WEB_TEST_BUILD=0 scripts/build.sh

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/quorvandelle-standin"
mkdir -p "$data_dir"
password_file="$data_dir/demo-password"
if [ -z "${QV_DEMO_PASSWORD:-}" ]; then
  if [ ! -s "$password_file" ]; then
    (umask 077; head -c 12 /dev/urandom | base64 | tr -d '/+=' > "$password_file")
  fi
  QV_DEMO_PASSWORD="$(cat "$password_file")"
fi
export QV_DEMO_PASSWORD

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -x build/standin/qv-standin ]; then
  build/standin/qv-standin --seed-demo &
  pids+=($!)
  echo "Stand-in back end on http://127.0.0.1:8790"
  echo "Demo account: demo@quorvandelle.test, password: $QV_DEMO_PASSWORD (kept in $password_file)"
fi

if [ ! -x build/src/quorvandelle ]; then
  echo "The desktop program was not built on this machine."
  exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a display no other server holds and writes its number once it
  # takes clients; the read below ends then, or when Xvfb ends without one.
  xvfb_dir="$(mktemp -d)"
  cleanup_xvfb_dir() { rm -rf "$xvfb_dir"; cleanup; }
  trap cleanup_xvfb_dir EXIT
  mkfifo "$xvfb_dir/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 3>"$xvfb_dir/display" >/dev/null 2>"$xvfb_dir/log" &
  pids+=($!)
  display_number=""
  read -r display_number <"$xvfb_dir/display" || true
  if ! [[ $display_number =~ ^[0-9]+$ ]]; then
    echo "No display found, and Xvfb could not start a virtual one:" >&2
    cat "$xvfb_dir/log" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  echo "No display found: the app runs under Xvfb on $DISPLAY (screenshot with: DISPLAY=$DISPLAY import -window root shot.png)."
fi
build/src/quorvandelle
