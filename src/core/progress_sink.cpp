#include "core/progress_sink.h"

namespace nuvato {

const char* stageName(ProgressStage stage) {
    switch (stage) {
    case ProgressStage::none:
        return "";
    case ProgressStage::walking:
        return "walking";
    case ProgressStage::sampling:
        return "sampling";
    case ProgressStage::hashing:
        return "hashing";
    case ProgressStage::deciding:
        return "deciding";
    case ProgressStage::appBuilds:
        return "application builds";
    case ProgressStage::folders:
        return "folders";
    case ProgressStage::files:
        return "files";
    case ProgressStage::organizing:
        return "organizing";
    }
    return "";
}

} // namespace nuvato
