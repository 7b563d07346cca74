#!/usr/bin/env bash
# Runs every fuzz target of fuzz/CMakeLists.txt as a libFuzzer fuzzer, all
# at once, each against a copy of its seed corpus (the tree stays as it is),
# in a build of their own (build-fuzz: clang, -DQV_FUZZ=ON). Fails when any
# target crashes or breaks one of its promises; the input that did it is
# kept under build-fuzz/findings/ and its run's end is printed.
# Usage: scripts/fuzz.sh [seconds per target, 20 unless given]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

mapfile -t targets < <(sed -n 's/^qv_add_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
[ "${#targets[@]}" -gt 0 ] || { echo "fuzz: no targets in fuzz/CMakeLists.txt"; exit 1; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF \
  -DQV_BUILD_DESKTOP=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="build-fuzz/findings"
rm -rf "$findings"
mkdir -p "$findings"

pids=()
for name in "${targets[@]}"; do
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$work/$name/"
  fi
  # New inputs go to the copy; a crashing one to the findings.
  "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name-" "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=("$!")
done

failed=()
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$name.log" | tail -1 || true), no fault"
  else
    failed+=("$name")
    echo "fuzz $name: FAILED"
    grep -E 'broken promise|ERROR: |SUMMARY: |Test unit written' "$work/$name.log" || tail -n 20 "$work/$name.log"
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; the inputs are in $findings/"
  ls -l "$findings"
  exit 1
fi
