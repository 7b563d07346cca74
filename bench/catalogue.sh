#!/usr/bin/env bash
# What compiling a web build into the host costs: the generator's time to
# compress a several-megabyte folder, and the compiler's time for the sources
# it writes. Prints figures; asserts nothing.
#   bench/catalogue.sh [build-dir] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
megabytes="${2:-12}"
generator="$build_dir/tools/gen/qv-gen"
[ -x "$generator" ] || { echo "build the generator first (cmake --build $build_dir --target qv-gen)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dist/assets"
[ -d dist ] && cp -r dist/. "$work/dist/"

# Synthetic modules that compress about as well as minified bundles do.
node -e '
const fs = require("fs");
const target = Number(process.argv[2]) * 1024 * 1024;
let size = 0, n = 0;
while (size < target) {
  let text = "";
  for (let i = 0; i < 20000; i++) {
    const a = (n * 7919 + i * 104729) % 1000003;
    text += `function f${n}_${i}(a${a % 97},b){return a${a % 97}*${a}+b.k${a % 31}||"${a.toString(36)}"}`;
  }
  fs.writeFileSync(`${process.argv[1]}/assets/chunk-${n}.js`, text);
  size += text.length; n++;
}' "$work/dist" "$megabytes"

raw=$(du -sb "$work/dist" | cut -f1)
files=$(find "$work/dist" -type f | wc -l)
start=$(date +%s.%N)
"$generator" catalogue --dist "$work/dist" --out-dir "$work/out" --namespace bench::catalogue >/dev/null
generated=$(date +%s.%N)
c++ -std=c++20 -O2 -Isrc/lib -c "$work/out/catalogue.cpp" -o "$work/out/catalogue.o"
compiled_cpp=$(date +%s.%N)
c++ -c "$work/out/catalogue.S" -o "$work/out/catalogue_blob.o"
compiled_asm=$(date +%s.%N)
compressed=$(stat -c %s "$work/out/catalogue.bin")

awk -v raw="$raw" -v files="$files" -v comp="$compressed" -v s="$start" -v g="$generated" \
    -v c="$compiled_cpp" -v a="$compiled_asm" -v cores="$(nproc)" 'BEGIN {
  printf "catalogue input        %d files, %.1f MB\n", files, raw / 1048576
  printf "compressed streams     %.1f MB (%.0f%%)\n", comp / 1048576, 100 * comp / raw
  printf "generate (brotli 11)   %.2f s on %d cores\n", g - s, cores
  printf "compile table (.cpp)   %.2f s\n", c - g
  printf "assemble blob (.S)     %.2f s\n", a - c
}'
