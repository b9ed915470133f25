#!/usr/bin/env bash
# The fuzz stage: builds every libFuzzer target with clang (address and
# undefined sanitizers) in build/fuzz, replays each target's seed corpus and
# kept regression inputs once, runs the scenario reader once on a few large
# generated inputs, then fuzzes all targets side by side for a bounded time.
# Any crash fails the stage; the input that crashed is copied to
# fuzz/regressions/<target>/, where every later run replays it.
#
# Usage: scripts/fuzz.sh [seconds per target]   (default 40, or $FUZZ_SECONDS)
# The targets run in parallel, so the stage takes about the build plus one
# target's time; it stays within five minutes on the CI machine.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-40}}"
build=build/fuzz
jobs="$(nproc)"

# clang (with its libFuzzer runtime) is what this stage needs beyond setup.sh.
scripts/setup.sh clang libclang-rt-dev

targets=()
for driver in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$driver" .cpp)")
done

echo "fuzz: building ${targets[*]}"
cmake --preset fuzz >/dev/null  # configures $build
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

stem() { echo "${1%_fuzz}"; }

# Replays: the seeds and every kept regression input, each run once.
failed=()
for target in "${targets[@]}"; do
  s="$(stem "$target")"
  inputs=("fuzz/corpus/$s")
  if [ -d "fuzz/regressions/$s" ] && [ -n "$(ls -A "fuzz/regressions/$s")" ]; then
    inputs+=("fuzz/regressions/$s")
  fi
  if ! "$build/fuzz/$target" -runs=0 "${inputs[@]}" >"$build/$target.replay.log" 2>&1; then
    echo "fuzz: $target fails on a kept input (see $build/$target.replay.log):"
    grep -m 3 -E 'ERROR|SUMMARY|fuzz check failed|Running:' "$build/$target.replay.log" || true
    failed+=("$target")
  fi
done

# Large inputs, each run once through the scenario reader: libFuzzer's slow
# growth of input length never reaches megabytes (scripts/large_scenarios.sh).
large="$build/large/scenario"
rm -rf "$large"
scripts/large_scenarios.sh "$large" >/dev/null
if ! "$build/fuzz/scenario_fuzz" -timeout=120 -rss_limit_mb=4096 "$large"/*.yaml \
  >"$build/scenario_fuzz.large.log" 2>&1; then
  echo "fuzz: scenario_fuzz fails on a large input (see $build/scenario_fuzz.large.log):"
  grep -m 3 -E 'ERROR|SUMMARY|fuzz check failed|Running:' "$build/scenario_fuzz.large.log" || true
  failed+=("scenario_fuzz (large inputs)")
else
  echo "fuzz: scenario_fuzz ok on $(ls "$large" | wc -l) large inputs"
fi

# Fuzzing: new inputs go to the build tree, never into the repository.
pids=()
for target in "${targets[@]}"; do
  s="$(stem "$target")"
  work="$build/work/$s"
  artifacts="$build/artifacts/$s"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$s" \
    >"$build/$target.log" 2>&1 &
  pids+=("$!")
done

for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  s="$(stem "$target")"
  if wait "${pids[$i]}"; then
    echo "fuzz: $target ok ($(grep -m 1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/$target.log" | grep -o '[0-9]*$' || echo '?') runs)"
    continue
  fi
  failed+=("$target")
  mkdir -p "fuzz/regressions/$s"
  for crash in "$build/artifacts/$s"/*; do
    [ -e "$crash" ] || continue
    cp "$crash" "fuzz/regressions/$s/"
    echo "fuzz: $target crashed; input kept as fuzz/regressions/$s/$(basename "$crash")"
  done
  grep -m 5 -E 'ERROR|SUMMARY|fuzz check failed|#[0-9]+ 0x' "$build/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a crash"
