#include "core/platform/no_replace_move.h"

#include "core/platform/unique_fd.h"

#include <fcntl.h>
#include <stdio.h>

namespace nuvato {

std::error_code moveWithoutReplacing(const Path& from, const Path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return lastSystemError();
    }
    return {};
}

} // namespace nuvato
