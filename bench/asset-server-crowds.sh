#!/bin/sh
# The page's first load beside crowds one local process can hold on the
# asset server (4,200 silent connections, 4,096 kept-alive idle ones, 1,000
# HEAD pipeliners), each beside the load alone in the same run; the server's
# memory beside each; the answering thread's CPU per request for the largest
# script beside the decode of its first piece (see asset-server-crowds.cpp).
# Run it inside a network namespace of its own:
#
#   unshare -n sh -c 'ip link set lo up; bench/asset-server-crowds.sh [build-dir] [rounds] [server binary]'
#
# The server binary defaults to the build's qv-asset-bench-server; give
# another build's to measure other code beside the same crowds.
set -eu

build=${1:-build}
rounds=${2:-1}
server=${3:-$build/bench/qv-asset-bench-server}

if ! cmake --build "$build" --target qv-asset-crowd-bench qv-asset-bench-server >/dev/null; then
    echo "cannot build the crowd bench in $build" >&2
    exit 1
fi
# Each crowd ends with the bench; none outlives 10 minutes.
exec timeout 600 "$build/bench/qv-asset-crowd-bench" "$(realpath "$server")" "$rounds"
