#!/bin/sh
# Measures the local asset server over loopback: requests per second and
# p50/p99 latency for the page shell "/" and for the largest script of a
# catalogue, with and without keep-alive, beside the time to brotli-decode
# that script alone. The server answers one request at a time, so the
# script's figures are bounded by its decode time: the last lines give the
# time per answer of the script (1 and 8 keep-alive connections) as a ratio
# to that decode floor.
#
#   bench/asset-server.sh [build-dir] [seconds]
#
# Catalogues: "web" (the built dist/, or the placeholder page when the web
# client has not been built) and "synthetic" (a 4 MiB stand-in script).
set -eu

build=${1:-build}
seconds=${2:-3}
server="$build/bench/qv-asset-bench-server"
threads=2
connections=8

if ! cmake --build "$build" --target qv-asset-bench-server >/dev/null; then
    echo "cannot build $server" >&2
    exit 1
fi
if ! command -v wrk >/dev/null 2>&1; then
    echo "wrk is not installed" >&2
    exit 1
fi

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Prints "<requests/s> <p50> <p99>" from wrk's output with --latency.
measure() {
    url=$1
    shift
    run_wrk "$threads" "$connections" "$url" "$@"
    awk '
        /Requests\/sec:/ { rps = $2 }
        $1 == "50%" { p50 = $2 }
        $1 == "99%" { p99 = $2 }
        END { printf "%10s req/s  p50 %9s  p99 %9s\n", rps, p50, p99 }
    ' "$work/wrk.txt"
}

run_wrk() {
    t=$1
    c=$2
    url=$3
    shift 3
    wrk --latency -t"$t" -c"$c" -d"${seconds}s" "$@" "$url" >"$work/wrk.txt" 2>&1 || true
}

# Prints the time per answer with <connections> keep-alive connections and
# its ratio to the decode floor in milliseconds.
ratio() {
    c=$1
    url=$2
    floor=$3
    t=$((c < threads ? c : threads))
    run_wrk "$t" "$c" "$url"
    awk -v floor="$floor" -v c="$c" '
        /Requests\/sec:/ { rps = $2 }
        END {
            if (rps > 0) printf "  ratio to the decode floor, %d connection(s): %.3f ms per answer / %.3f ms = %.2fx\n", c, 1000 / rps, floor, 1000 / rps / floor
        }
    ' "$work/wrk.txt"
}

printf 'asset server on loopback, wrk -t%s -c%s -d%ss\n' "$threads" "$connections" "$seconds"
for catalogue in web synthetic; do
    "$server" serve "$catalogue" 0 >"$work/server.txt" &
    pid=$!
    for _ in $(seq 50); do
        [ -s "$work/server.txt" ] && break
        sleep 0.1
    done
    read -r _ port script <"$work/server.txt"

    echo
    decode=$("$server" decode "$catalogue")
    echo "catalogue $catalogue: $decode"
    floor=$(echo "$decode" | sed -n 's/.*decode_median_ms=\([0-9.]*\).*/\1/p')
    for target in / "$script"; do
        printf '  %-34s keep-alive  ' "$target"
        measure "http://127.0.0.1:$port$target"
        printf '  %-34s close       ' "$target"
        measure "http://127.0.0.1:$port$target" -H "Connection: close"
    done
    for c in 1 "$connections"; do
        ratio "$c" "http://127.0.0.1:$port$script" "$floor"
    done

    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
done
