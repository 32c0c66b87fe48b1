#include "core/platform/trash.h"

namespace nuvato {

std::error_code moveToTrash(const Path&) {
    return std::make_error_code(std::errc::function_not_supported);
}

} // namespace nuvato
