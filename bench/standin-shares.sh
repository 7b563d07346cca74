#!/bin/sh
# Builds and runs the stand-in's admission bench: memory under floods of
# bodies and connections, large calls beside holders, a signed-in call
# beside held requests and bad sign-ins (loopback only, bounded in count
# and time: about four minutes). Run it in a network namespace of its own.
# Usage: bench/standin-shares.sh
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
cmake --build "$build" --target qv_standin_shares_bench qv-standin >/dev/null
"$build/bench/qv_standin_shares_bench" "$build/standin/qv-standin"
