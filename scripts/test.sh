#!/usr/bin/env bash
# Builds everything and runs every test. Installs missing Debian packages first.
# Usage: scripts/test.sh [PRESET...]   (default: the presets CI runs)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
presets=("$@")
if [[ ${#presets[@]} -eq 0 ]]; then
  presets=(default)
fi
for preset in "${presets[@]}"; do
  echo "== ${preset}: configure and build" >&2
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  echo "== ${preset}: test" >&2
  ctest --preset "${preset}" -j "${jobs}"
done
