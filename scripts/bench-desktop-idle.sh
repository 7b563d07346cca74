#!/usr/bin/env bash
# The shipped desktop program at rest on each screen of the demo account,
# and the home page's memory after minutes at rest, each beside its floor
# (bench/desktop/desktop-idle.e2e.test.ts). Runs the shipped program with
# automation allowed (build target quorvandelle-automation-shipped; needs
# the build, scripts/build.sh) beside a bare WebKitGTK window, its floor
# (bench/desktop/bare_window.cpp, built here). Holds ports 9527 and 8790
# while it runs: two figures a screen, and 2 × the last memory sample time.
# Usage: scripts/bench-desktop-idle.sh [seconds per figure] [memory sample minutes]
#   e.g. scripts/bench-desktop-idle.sh 120 1,10 (the default); "" for no memory figures.
#   QV_BENCH_SIZE=1280x800 for another window size (1440x900 unless set).
#   QV_BENCH_BUSY=40 when run beside 40 busy loops (scripts/busy.sh 40 ...),
#   for the goal the figures are held to.
set -euo pipefail
cd "$(dirname "$0")/.."
export QV_E2E_ENGINE=webkit QV_BENCH_SECONDS="${1:-120}" QV_BENCH_MEMORY_MINUTES="${2-1,10}"
export QV_AUTOMATION_BINARY="${QV_AUTOMATION_BINARY:-$PWD/build/src/quorvandelle-automation-shipped}"
build_dir="${QV_BUILD_DIR:-build}"
cmake --build "$build_dir" --target qv-bare-window >/dev/null
export QV_BARE_WINDOW="${QV_BARE_WINDOW:-$PWD/$build_dir/bench/qv-bare-window}"
run=(npx vitest run -c bench/desktop/vitest.config.ts)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
fi
exec "${run[@]}"
