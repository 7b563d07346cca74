#!/usr/bin/env bash
# Runs a command beside N busy loops, each keeping one core busy, as on a
# machine shared with other work: `scripts/busy.sh 24 scripts/test.sh`
# (three loops per core of an 8-core machine). The loops stop when the
# command ends, however it ends; its exit status is this script's.
set -euo pipefail

if [[ $# -lt 2 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/busy.sh N COMMAND [ARG...]" >&2
  exit 2
fi
count=$1
shift

loops=()
stop_loops() {
  if ((${#loops[@]})); then
    kill "${loops[@]}" 2>/dev/null || true
    wait "${loops[@]}" 2>/dev/null || true
  fi
}
trap stop_loops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for ((i = 0; i < count; i++)); do
  (while :; do :; done) &
  loops+=("$!")
done

"$@"
