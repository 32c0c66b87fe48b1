// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/real_folder.h"

#include "core/platform/create_folder.h"
#include "core/platform/directory_listing.h"
#include "core/platform/no_replace_move.h"
#include "core/platform/unique_fd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <vector>

namespace nuvato {
namespace {

struct HeldFolder {
    std::string name; // empty for the root
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
};

class RealFolder final : public PlacementFolder {
public:
    RealFolder(Path path, Path root, std::vector<HeldFolder> chain)
        : PlacementFolder(std::move(path)), root_(std::move(root)), chain_(std::move(chain)) {}

    [[nodiscard]] int fd() const { return chain_.back().fd.get(); }

    // An item directly in the root is named relative to the root held open, which spares the
    // kernel looking the root's whole path up again for every move.
    [[nodiscard]] std::pair<int, const char*> source(const Path& from) const {
        const std::string& text = from.native();
        const std::string& root = root_.native();
        if (text.size() > root.size() + 1 && text.compare(0, root.size(), root) == 0 &&
            text[root.size()] == '/' && text.find('/', root.size() + 1) == std::string::npos) {
            return {chain_.front().fd.get(), text.c_str() + root.size() + 1};
        }
        return {AT_FDCWD, text.c_str()};
    }

    // Each folder below the root still is, under its name, the folder that was opened.
    [[nodiscard]] std::error_code stillInPlace() const {
        for (std::size_t i = 1; i < chain_.size(); ++i) {
            struct stat st {};
            if (::fstatat(chain_[i - 1].fd.get(), chain_[i].name.c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode) || st.st_dev != chain_[i].device ||
                st.st_ino != chain_[i].inode) {
                return PlacementRefusal::folderReplaced;
            }
        }
        return {};
    }

private:
    Path root_;
    std::vector<HeldFolder> chain_;
};

std::error_code hold(UniqueFd fd, std::string name, std::vector<HeldFolder>& chain) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return lastSystemError();
    }
    chain.push_back(HeldFolder{std::move(name), std::move(fd), st.st_dev, st.st_ino});
    return {};
}

// The folder `name` inside parentFd, made when missing; never through a link.
UniqueFd openOrMake(int parentFd, const std::string& name, std::error_code& ec) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd = openDirectory(parentFd, name.c_str(), false, ec);
        if (!ec) {
            return fd;
        }
        if (ec == std::errc::too_many_symbolic_link_levels) {
            ec = PlacementRefusal::linkInTheWay;
            return {};
        }
        if (ec == std::errc::not_a_directory) {
            struct stat st {};
            const bool isLink = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(st.st_mode);
            ec = isLink ? PlacementRefusal::linkInTheWay : PlacementRefusal::notAFolder;
            return {};
        }
        if (ec != std::errc::no_such_file_or_directory || attempt > 0) {
            return {};
        }
        // Another thread or program may make it first: then it is opened like any other.
        if (::mkdirat(parentFd, name.c_str(), 0777) == 0) {
            countFolderCreation();
        } else if (errno != EEXIST) {
            ec = lastSystemError();
            return {};
        }
    }
    return {};
}

} // namespace

std::unique_ptr<PlacementFolder> openRealFolder(const Path& root, const Path& relative,
                                                std::error_code& ec) {
    std::vector<HeldFolder> chain;
    UniqueFd rootFd = openDirectory(AT_FDCWD, root.c_str(), true, ec);
    if (ec) {
        return nullptr;
    }
    if ((ec = hold(std::move(rootFd), {}, chain))) {
        return nullptr;
    }
    Path path = root;
    for (const Path& component : relative) {
        std::string name = component.native();
        if (name.empty() || name == "." || name == "..") {
            ec = PlacementRefusal::notAFolder;
            return nullptr;
        }
        UniqueFd fd = openOrMake(chain.back().fd.get(), name, ec);
        if (ec) {
            return nullptr;
        }
        path /= component;
        if ((ec = hold(std::move(fd), std::move(name), chain))) {
            return nullptr;
        }
    }
    ec.clear();
    return std::make_unique<RealFolder>(std::move(path), root, std::move(chain));
}

std::error_code moveIntoRealFolder(const Path& from, PlacementFolder& folder,
                                   const std::string& name) {
    auto* real = dynamic_cast<RealFolder*>(&folder);
    if (real == nullptr) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (const std::error_code ec = real->stillInPlace()) {
        return ec;
    }
    const auto [fromFolder, fromName] = real->source(from);
    if (::renameat2(fromFolder, fromName, real->fd(), name.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int code = errno;
    if (code != EINVAL && code != EXDEV) {
        return systemError(code);
    }
    // No RENAME_NOREPLACE here, or another file system below the folder: the general move
    // does both, and through the descriptor's own name it still lands in the folder held open.
    const Path held = Path("/proc/self/fd") / std::to_string(real->fd()) / name;
    return moveWithoutReplacing(from, held);
}

} // namespace nuvato
