#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the web client's checks and
# unit tests, the layout of the C++ sources, the native suites (under a
# virtual display when there is no real one), the sanitizer build of the
# context, a short libFuzzer run of every fuzz target, and the end-to-end
# suite.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long it took; the summary is printed at the end, also
# when a stage fails.
stage_names=()
stage_seconds=()
stage_started=0
current_stage=""
run_started=$SECONDS
begin_stage() {
  end_stage
  current_stage="$1"
  stage_started=$SECONDS
  echo "== $1"
}
end_stage() {
  [ -n "$current_stage" ] || return 0
  local took=$((SECONDS - stage_started))
  stage_names+=("$current_stage")
  stage_seconds+=("$took")
  echo "-- $current_stage: ${took} s"
  current_stage=""
}
print_stage_times() {
  local status=$?
  end_stage
  echo "== stage times"
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  printf '%6d s  total\n' "$((SECONDS - run_started))"
  exit "$status"
}
trap print_stage_times EXIT

begin_stage "setup"
scripts/setup-deps.sh

begin_stage "web client: types, lint, format, unit tests"
npm run typecheck
npm run lint
npm run format:check
npm test

begin_stage "C++ format"
# Every tracked C++ file as .clang-format lays it out (build trees are not
# tracked, so they stay out); `clang-format -i FILE` puts one right.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

begin_stage "build"
scripts/build.sh

with_display=()
if [ -z "${DISPLAY:-}" ]; then
  with_display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

begin_stage "native tests"
"${with_display[@]}" ctest --test-dir build --output-on-failure -j"$(nproc)"

begin_stage "context under AddressSanitizer and LeakSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_DESKTOP=OFF >/dev/null
asan_suites=(context_tests capability_tests context_failure_tests)
cmake --build build-asan -j"$(nproc)" --target "${asan_suites[@]}"
for suite in "${asan_suites[@]}"; do
  ASAN_OPTIONS=detect_leaks=1 "build-asan/src/tests/$suite" --gtest_brief=1
done

begin_stage "fuzz targets under libFuzzer"
# Each target fuzzed for 20 s, all at once, on a copy of its corpus: a
# promise that no longer holds fails here, not only in a long run by hand.
scripts/fuzz.sh 20

begin_stage "end-to-end: Chromium"
# The suites skip themselves when a piece is missing, which suits a partial
# local build; here everything was just built, so a missing piece is a fault.
for piece in dist/index.html build/standin/qv-standin build/src/qv-serve build/src/qv-serve-e2e \
  build/src/quorvandelle-automation /usr/bin/WebKitWebDriver; do
  [ -e "$piece" ] || { echo "missing $piece: the end-to-end suite cannot run"; exit 1; }
done
# Chromium, then the desktop program itself on WebKitGTK, which needs a display.
# A file that fails gets one more run of its own (scripts/e2e-run.mjs says
# which and why); a second failure fails the stage.
node scripts/e2e-run.mjs
begin_stage "end-to-end: WebKitGTK"
QV_E2E_ENGINE=webkit "${with_display[@]}" node scripts/e2e-run.mjs
