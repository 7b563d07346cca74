#!/usr/bin/env bash
# Builds the web client and its end-to-end test build (dist-e2e/, with the
# page's test hooks), then everything native against their output.
#
# A web build is skipped when none of its inputs changed since the last one
# (a digest of the sources, lock file, build settings and VITE_* variables is
# kept beside its stamp), so a second start with nothing changed only asks
# the native build, which has nothing to do either.
# QV_WEB_TEST_BUILD=0 leaves the test build out (the app alone needs dist/).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QV_BUILD_DIR:-build}"
build_type="${QV_BUILD_TYPE:-RelWithDebInfo}"

# Prints a digest of everything a web build reads, or nothing when the tree
# is not a git checkout (then every build runs).
web_inputs_digest() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  {
    git ls-files -co --exclude-standard -z -- web tools/vite vite.config.ts package.json package-lock.json \
      tsconfig.json config '.env*' | sort -z | xargs -0 sha256sum
    env | grep '^VITE_' | sort || true
    node --version
  } | sha256sum | cut -d' ' -f1
}

# web_build NAME COMMAND...: runs the build of NAME/ unless its inputs are
# those of the build that produced the current NAME/.
web_build() {
  local name="$1"
  shift
  local digest
  digest="$(web_inputs_digest)"
  if [ -n "$digest" ] && [ -f "$name.stamp" ] && [ -d "$name" ] && [ "$(cat "$name.inputs" 2>/dev/null)" = "$digest" ]; then
    echo "$name/ is up to date"
    return
  fi
  rm -f "$name.inputs"
  "$@"
  [ -z "$digest" ] || echo "$digest" > "$name.inputs"
}

web_build dist npm run build
if [ "${QV_WEB_TEST_BUILD:-1}" != "0" ]; then
  web_build dist-e2e npm run build:e2e
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir" -j"$(nproc)"
