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
  echo "No display found: starting the app under Xvfb on :99 (screenshot with: DISPLAY=:99 import -window root shot.png)."
  Xvfb :99 -screen 0 1920x1080x24 >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:99
  for _ in $(seq 100); do [ -S /tmp/.X11-unix/X99 ] && break; sleep 0.1; done
fi
build/src/quorvandelle
