#!/bin/sh
# The asset server beside hostile local clients (see asset-server-flood.cpp):
# a page load of 44 files beside 1,000 clients that ask and never read, the
# first request after 1,000 that only open connections and 1,000 fetches at
# once, each beside its control in the same run ("stalled"); and page loads
# beside 300 and 1,000 clients that only open connections, reading each
# answer 64 KiB every 2 ms and at full speed ("openers"); and the page shell
# beside 4,200 clients that send a request head a line every 2 s ("tricklers").
#
#   bench/asset-server-flood.sh [build-dir] [web|synthetic] [rounds] [all|stalled|openers|tricklers]
#
# QV_BENCH_BUSY=N runs N busy loops beside the bench for its whole run (each
# ends with it, and after 20 minutes at most), to show the figures on a
# loaded machine.
set -eu

build=${1:-build}
catalogue=${2:-web}
rounds=${3:-44}
what=${4:-all}
busy=${QV_BENCH_BUSY:-0}

if ! cmake --build "$build" --target qv-asset-flood-bench >/dev/null; then
    echo "cannot build $build/bench/qv-asset-flood-bench" >&2
    exit 1
fi

loops=
cleanup() {
    for pid in $loops; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM
i=0
while [ "$i" -lt "$busy" ]; do
    timeout 1200 sh -c 'while :; do :; done' &
    loops="$loops $!"
    i=$((i + 1))
done
if [ "$busy" -gt 0 ]; then
    sleep 10
    echo "with $busy busy loops beside it: $(cut -d' ' -f1-3 /proc/loadavg) load"
fi
"$build/bench/qv-asset-flood-bench" "$catalogue" "$rounds" "$what"
if [ "$busy" -gt 0 ]; then
    echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
