#!/usr/bin/env bash
# The desktop program's web process at rest on each screen, beside its floor
# (bench/desktop/desktop-idle.e2e.test.ts). Needs the build (scripts/build.sh).
# Usage: scripts/bench-desktop-idle.sh [seconds per figure]
set -euo pipefail
cd "$(dirname "$0")/.."
export QV_E2E_ENGINE=webkit QV_BENCH_SECONDS="${1:-10}"
run=(npx vitest run -c bench/desktop/vitest.config.ts)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
fi
exec "${run[@]}"
