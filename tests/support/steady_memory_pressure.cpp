// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scheduler.h"

namespace nuvato::test {
namespace {
// Tests set the memory-pressure flag themselves and compare worker counts with it, so the
// machine's own memory stalls (a busy build host has them) must not flip it behind their back.
// Tests of the watch itself build their own.
const bool steadyAtLoad = (LightningScheduler::shared().stopWatchingMemoryPressure(), true);
} // namespace
} // namespace nuvato::test
