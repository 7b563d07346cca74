#!/usr/bin/env bash
# Builds the web client and its end-to-end test build (dist-e2e/, with the
# page's test hooks), then everything native against their output.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QV_BUILD_DIR:-build}"
build_type="${QV_BUILD_TYPE:-RelWithDebInfo}"

npm run build
npm run build:e2e
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir" -j"$(nproc)"
