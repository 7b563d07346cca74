#!/bin/sh
# Page loads of the asset server beside 300 and 1,000 clients that only
# open connections (each one the server closes to make room is opened
# again), reading each answer 64 KiB every 2 ms and at full speed: how many
# answers come whole, how many are cut partway, and the script's fetch
# times beside the same loads without openers.
#
#   bench/asset-server-flood.sh [build-dir] [web|synthetic] [rounds]
set -eu

build=${1:-build}
catalogue=${2:-web}
rounds=${3:-44}

if ! cmake --build "$build" --target qv-asset-flood-bench >/dev/null; then
    echo "cannot build $build/bench/qv-asset-flood-bench" >&2
    exit 1
fi
exec "$build/bench/qv-asset-flood-bench" "$catalogue" "$rounds"
