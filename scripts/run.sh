#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and starts the window. Installs missing Debian packages first.
# Arguments are passed to nuvato-organize.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [[ -x build/default/src/app/nuvato-organize ]]; then
  exec build/default/src/app/nuvato-organize "$@"
fi
exec build/default/src/cli/nuvato --help
