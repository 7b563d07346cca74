#!/usr/bin/env bash
# The desktop program's web process at rest on each screen, and the home
# page's memory after minutes at rest, each beside its floor
# (bench/desktop/desktop-idle.e2e.test.ts). Needs the build (scripts/build.sh).
# Holds ports 9527 and 8790 for about 2 × the last sample time and a few
# minutes more.
# Usage: scripts/bench-desktop-idle.sh [seconds per figure] [memory sample minutes]
#   e.g. scripts/bench-desktop-idle.sh 10 1,10 (the default); "" for no memory figures.
set -euo pipefail
cd "$(dirname "$0")/.."
export QV_E2E_ENGINE=webkit QV_BENCH_SECONDS="${1:-10}" QV_BENCH_MEMORY_MINUTES="${2-1,10}"
run=(npx vitest run -c bench/desktop/vitest.config.ts)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
fi
exec "${run[@]}"
