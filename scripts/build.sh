#!/usr/bin/env bash
# Builds the web client, then everything native against its output.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QV_BUILD_DIR:-build}"
build_type="${QV_BUILD_TYPE:-RelWithDebInfo}"

npm run build
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir" -j"$(nproc)"
