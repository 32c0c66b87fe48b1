// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/progress_sink.h"

namespace nuvato {

// Gives the display text of a stage as a string literal, so the pointer stays valid for the whole
// run and is not to be freed.
const char* stageName(ProgressStage stage) {
    switch (stage) {
    case ProgressStage::none:
        return "";
    case ProgressStage::walking:
        return "listing folders";
    case ProgressStage::sampling:
        return "comparing samples";
    case ProgressStage::hashing:
        return "comparing contents";
    case ProgressStage::deciding:
        return "moving to the Trash";
    case ProgressStage::appBuilds:
        return "comparing application builds";
    case ProgressStage::folders:
        return "comparing folders";
    case ProgressStage::files:
        return "comparing files";
    case ProgressStage::organizing:
        return "moving into folders";
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn of a
    // stage lacking its case.
    return "";
}

} // namespace nuvato
