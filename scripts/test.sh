#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test. Installs missing Debian packages first.
# Usage: scripts/test.sh [PRESET...]   (default: the presets CI runs)
#
# With no arguments, what CI runs: the default preset's format check and whole suite with qmllint
# and clang-tidy, the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (asan), the tests labelled "threads" under ThreadSanitizer (tsan), and a short run of each
# libFuzzer target (fuzz). Any preset can also be named alone: asan, tsan and fuzz do the same as
# here.
# NUVATO_FUZZ_SECONDS sets how long each fuzz target runs (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
presets=("$@")
if [[ ${#presets[@]} -eq 0 ]]; then
  presets=(default asan tsan fuzz)
fi

fuzz_targets=(name_rules property_list)

# The tree's C++ as the root .clang-format writes it.
format_check() {
  echo "== format: clang-format over the tree" >&2
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
}

# The root .clang-tidy's checks, with the default build's compile commands. Over the whole tree
# they take far longer than the rest of the suite on two cores, so by default they run over the
# C++ files this branch changed against main, or the platform layer when there are none (on main
# itself); NUVATO_TIDY_ALL=1 runs them over every source of src, tests and bench.
tidy_check() {
  local log=build/default/clang-tidy.log files=()
  if [[ "${NUVATO_TIDY_ALL:-}" == 1 ]]; then
    files=("^$(pwd)/(src|tests|bench)/")
  else
    local base
    base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
    mapfile -t files < <(git diff --name-only --diff-filter=d "${base}" -- \
      'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' | sed "s|^|^$(pwd)/|; s|\$|\$|")
    if [[ ${#files[@]} -eq 0 ]]; then
      files=("^$(pwd)/src/core/platform/")
    fi
  fi
  echo "== default: clang-tidy over ${#files[@]} selection(s)" >&2
  if ! run-clang-tidy-14 -p build/default -j "${jobs}" -quiet "${files[@]}" >"${log}" 2>&1; then
    grep -E "(warning|error):" "${log}" | sort -u >&2
    echo "clang-tidy found problems; the whole output is in ${log}" >&2
    return 1
  fi
}

full_suite() {
  local preset=$1
  if [[ "${preset}" == default ]]; then
    format_check
  fi
  echo "== ${preset}: configure and build" >&2
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  if [[ "${preset}" == default ]]; then
    echo "== default: qmllint over the window's QML" >&2
    cmake --build --preset default --target all_qmllint
    tidy_check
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
  cmake --build --preset tsan -j "${jobs}" --target nuvato_threaded_tests
  echo "== tsan: test" >&2
  # Fewer random trees: the property itself is proven by the other presets, here it only has to
  # drive the engines' pools.
  NUVATO_PROPERTY_TREES=5 ctest --preset tsan -j "${jobs}" -L threads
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
