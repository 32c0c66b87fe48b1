#!/usr/bin/env bash
# Builds everything and runs every test. Installs missing Debian packages first.
# Usage: scripts/test.sh [PRESET...]   (default: the presets CI runs)
#
# With no arguments, what CI runs: the default preset's whole suite, the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (asan), the worker pool, the scheduler and the
# parallel engines with their tests under ThreadSanitizer (tsan), and a short run of each libFuzzer
# target (fuzz). Any preset can also be named alone: asan, tsan and fuzz do the same as here.
# NUVATO_FUZZ_SECONDS sets how long each fuzz target runs (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
presets=("$@")
if [[ ${#presets[@]} -eq 0 ]]; then
  presets=(default asan tsan fuzz)
fi

# The tests of everything that runs on more than one thread: the pool, the scheduler and its
# pressure watch, the digest cache, hashing, the parallel engines (Scan & Organize, Delete
# Duplicates, and Merge through it), the Trash and the move, the races and the engine faults.
tsan_tests=(
  core_test_worker_pool core_test_scheduler core_test_hash_cache core_test_fingerprints
  core_test_read_ahead core_test_scan_organize core_test_fast_duplicates core_test_merge
  core_platform_test_trash core_platform_test_no_replace_move core_test_races
  core_test_engine_faults core_test_data_safety
)

fuzz_targets=(name_rules property_list)

full_suite() {
  local preset=$1
  echo "== ${preset}: configure and build" >&2
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  if [[ "${preset}" == default ]]; then
    echo "== default: qmllint over the window's QML" >&2
    cmake --build --preset default --target all_qmllint
  fi
  echo "== ${preset}: test" >&2
  ctest --preset "${preset}" -j "${jobs}"
  if [[ "${preset}" == default ]]; then
    echo "== default: Debian package" >&2
    (cd build/default && cpack -G DEB >/dev/null && ls nuvato-organize_*.deb)
  fi
}

thread_suite() {
  echo "== tsan: configure and build the threaded parts" >&2
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "${jobs}" --target "${tsan_tests[@]}"
  echo "== tsan: test" >&2
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  # Fewer random trees: the property itself is proven by the other presets, here it only has to
  # drive the engines' pools.
  export NUVATO_PROPERTY_TREES=5
  local failed=0
  for test in "${tsan_tests[@]}"; do
    if ! "build/tsan/tests/${test}" --gtest_brief=1; then
      echo "tsan: ${test} failed" >&2
      failed=1
    fi
  done
  unset NUVATO_PROPERTY_TREES
  return "${failed}"
}

fuzz_run() {
  local seconds=${NUVATO_FUZZ_SECONDS:-30}
  echo "== fuzz: configure and build" >&2
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "${jobs}"
  echo "== fuzz: ${seconds}s per target" >&2
  local pids=() target
  for target in "${fuzz_targets[@]}"; do
    # New inputs go to the build folder; the committed seeds stay as they are.
    mkdir -p "build/fuzz/corpus/${target}" build/fuzz/artifacts
    "build/fuzz/fuzz/fuzz_${target}" -max_total_time="${seconds}" -timeout=25 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/${target}-" \
      "build/fuzz/corpus/${target}" "fuzz/corpus/${target}" \
      >"build/fuzz/${target}.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    target=${fuzz_targets[$i]}
    if wait "${pids[$i]}"; then
      echo "fuzz: ${target}: $(grep -a -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' \
        "build/fuzz/${target}.log" || echo done)" >&2
    else
      echo "fuzz: ${target} found a failure; the input is in build/fuzz/artifacts:" >&2
      tail -n 60 "build/fuzz/${target}.log" >&2
      failed=1
    fi
  done
  return "${failed}"
}

for preset in "${presets[@]}"; do
  case "${preset}" in
    tsan) thread_suite ;;
    fuzz) fuzz_run ;;
    *) full_suite "${preset}" ;;
  esac
done
