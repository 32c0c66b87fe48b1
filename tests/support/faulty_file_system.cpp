// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/faulty_file_system.h"

#include <algorithm>

namespace nuvato::test {
namespace {

// Passes file system calls on to a wrapped FileSystem, after letting tests count them, run code
// before them or replace them with an error. Apart from keepItem and announceWrite, the forwarded
// operations first go through enter(), and an error from it normally ends the call before the
// wrapped system is reached. Opened files and walks are wrapped too and call back into their
// owner, which must outlive them, so later reads and steps meet the same faults. Faults, hooks and
// counters share one mutex, released while hooks run.
class FaultyReadHandle final : public ReadHandle {
public:
    FaultyReadHandle(FaultyFileSystem& owner, Path path, std::unique_ptr<ReadHandle> inner)
        : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}

    std::error_code read(std::span<std::byte> buffer, std::size_t& bytesRead) override {
        // Set before the fault check, so a faulted read reports no bytes rather than the caller's
        // old value.
        bytesRead = 0;
        // Matched by the path used at opening. The passes of a fault are shared by all handles on
        // that path, not counted per handle.
        if (auto ec = owner_.enter(FaultyFileSystem::Op::read, path_)) {
            return ec;
        }
        return inner_->read(buffer, bytesRead);
    }

    std::error_code seek(std::uint64_t offset) override {
        // A faulted seek never reaches the inner handle, so its position stays where it was.
        if (auto ec = owner_.enter(FaultyFileSystem::Op::seek, path_)) {
            return ec;
        }
        return inner_->seek(offset);
    }

    [[nodiscard]] std::optional<ItemIdentity> openedIdentity() const override {
        return inner_->openedIdentity();
    }

private:
    FaultyFileSystem& owner_;
    Path path_;
    std::unique_ptr<ReadHandle> inner_;
};

// Adds faults to a running walk. A folder that cannot be entered is still returned as an entry;
// its error is held back and reported at the start of the following next(), unless the caller
// skips the folder first.
class FaultyWalk final : public DirectoryWalk {
public:
    FaultyWalk(FaultyFileSystem& owner, std::unique_ptr<DirectoryWalk> inner,
               std::function<void(const Path&, std::error_code)> onError)
        : owner_(owner), inner_(std::move(inner)), onError_(std::move(onError)) {}

    std::optional<WalkEntry> next() override {
        // The walk reports an unreadable folder when it would have entered it.
        if (unreadable_) {
            // Taken out before the callback runs, so a callback that comes back into the walk
            // finds no report pending.
            auto [path, error] = std::move(*unreadable_);
            unreadable_.reset();
            if (onError_) {
                onError_(path, error);
            }
        }
        std::optional<WalkEntry> entry = inner_->next();
        if (!entry) {
            return entry;
        }
        // The error itself is dropped and the entry just loses its values. It then no longer
        // counts as a directory below, so walkEnter is neither counted nor failed for it.
        if (owner_.enter(FaultyFileSystem::Op::walkValues, entry->path)) {
            entry->values.reset();
        }
        const bool isDirectory = entry->values && entry->values->isDirectory.value_or(false);
        if (isDirectory) {
            if (auto ec = owner_.enter(FaultyFileSystem::Op::walkEnter, entry->path)) {
                // Keeps the inner walk out of the folder, while the entry itself still goes to the
                // caller.
                inner_->skipDescendants();
                unreadable_.emplace(entry->path, ec);
            }
        }
        return entry;
    }

    void skipDescendants() override {
        unreadable_.reset(); // not entered, so never found unreadable
        inner_->skipDescendants();
    }

private:
    FaultyFileSystem& owner_;
    std::unique_ptr<DirectoryWalk> inner_;
    std::function<void(const Path&, std::error_code)> onError_;
    // Holds at most one report, for the entry returned last; next() or skipDescendants() empties
    // it.
    std::optional<std::pair<Path, std::error_code>> unreadable_;
};

} // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

// Faults add up rather than replace each other. Paths are compared as plain text, so two spellings
// of one location are different paths here.
void FaultyFileSystem::failOn(Op op, const Path& path, std::error_code error,
                              std::size_t afterCalls) {
    const std::lock_guard lock(mutex_);
    faults_.push_back(Fault{op, path.native(), false, error, afterCalls});
}

void FaultyFileSystem::failUnder(Op op, const Path& folder, std::errc error) {
    const std::lock_guard lock(mutex_);
    faults_.push_back(Fault{op, folder.native(), true, std::make_error_code(error), 0});
}

// The empty path is what makes matches() accept every call.
void FaultyFileSystem::failAll(Op op, std::errc error) {
    const std::lock_guard lock(mutex_);
    faults_.push_back(Fault{op, {}, true, std::make_error_code(error), 0});
}

// Hooks and call counts stay as they are.
void FaultyFileSystem::clearFaults() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

void FaultyFileSystem::beforeCall(Op op, Hook hook) {
    const std::lock_guard lock(mutex_);
    // Several hooks may share an op; a multimap keeps equal keys in insertion order, so they run
    // as registered.
    hooks_.emplace(op, std::move(hook));
}

void FaultyFileSystem::beforeNextCall(Op op, const Path& path, std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    onceHooks_.push_back(OnceHook{op, path.native(), std::move(hook)});
}

std::size_t FaultyFileSystem::calls(Op op) const {
    const std::lock_guard lock(mutex_);
    const auto it = callsByOp_.find(op);
    return it == callsByOp_.end() ? 0 : it->second;
}

std::size_t FaultyFileSystem::calls(Op op, const Path& path) const {
    const std::lock_guard lock(mutex_);
    const auto it = callsByPath_.find({op, path.native()});
    return it == callsByPath_.end() ? 0 : it->second;
}

bool FaultyFileSystem::matches(const Fault& fault, const std::string& path) {
    // Has to come first: back() further down must not be called on an empty string.
    if (fault.path.empty()) {
        return true;
    }
    if (!fault.below) {
        return path == fault.path;
    }
    if (path.size() < fault.path.size() || path.compare(0, fault.path.size(), fault.path) != 0) {
        return false;
    }
    // The prefix must end at a path boundary. With the fault on "/a/b", "/a/b" matches by length
    // and "/a/b/c" by the slash at index 4, while "/a/bc" has a "c" there and does not. A fault
    // path ending in a slash already ends at a boundary.
    return path.size() == fault.path.size() || fault.path.back() == '/' ||
           path[fault.path.size()] == '/';
}

// Works in three steps: count the call and collect its hooks under the lock, run the hooks without
// it, then lock again to look for a fault. A fault that a hook adds or clears therefore already
// affects this same call.
std::error_code FaultyFileSystem::enter(Op op, const Path& path, const Path* otherPath) {
    // Local copies, so a hook may register further hooks or make file system calls without
    // deadlock or broken iterators.
    std::vector<Hook> hooks;
    std::vector<std::function<void()>> once;
    {
        const std::lock_guard lock(mutex_);
        ++callsByOp_[op];
        ++callsByPath_[{op, path.native()}];
        if (otherPath != nullptr) {
            // A move counts once for its op but under both of its paths.
            ++callsByPath_[{op, otherPath->native()}];
        }
        const auto [first, last] = hooks_.equal_range(op);
        for (auto it = first; it != last; ++it) {
            hooks.push_back(it->second);
        }
        for (auto it = onceHooks_.begin(); it != onceHooks_.end();) {
            // Compares the first path alone, so a move's destination does not trigger a one-time
            // hook.
            if (it->op == op && it->path == path.native()) {
                once.push_back(std::move(it->hook));
                // Erased under the lock, so of two calls at the same time just one gets the hook.
                // erase() returns the following element, hence no increment in this branch.
                it = onceHooks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Hook& hook : hooks) {
        hook(path);
    }
    for (const auto& hook : once) {
        hook();
    }
    // Locked again because hooks or other threads may have changed the faults, and passesLeft is
    // modified here.
    const std::lock_guard lock(mutex_);
    for (Fault& fault : faults_) {
        if (fault.op != op) {
            continue;
        }
        if (!matches(fault, path.native()) &&
            (otherPath == nullptr || !matches(fault, otherPath->native()))) {
            continue;
        }
        // With afterCalls 2, the first two matching calls take passesLeft from 2 to 0 and the
        // third and later ones fail. A call that passes here can still be failed by a fault added
        // later, as the search goes on.
        if (fault.passesLeft > 0) {
            --fault.passesLeft;
            continue;
        }
        return fault.error;
    }
    return {};
}

std::error_code FaultyFileSystem::listNames(const Path& folder, std::vector<std::string>& names) {
    if (auto ec = enter(Op::listNames, folder)) {
        // Cleared so that names from an earlier call do not stand beside the error.
        names.clear();
        return ec;
    }
    return inner_.listNames(folder, names);
}

std::error_code FaultyFileSystem::listEntries(const Path& folder, bool skipHidden,
                                              std::vector<WalkEntry>& entries) {
    if (auto ec = enter(Op::listEntries, folder)) {
        entries.clear();
        return ec;
    }
    return inner_.listEntries(folder, skipHidden, entries);
}

std::error_code FaultyFileSystem::status(const Path& path, ItemStatus& status) {
    if (auto ec = enter(Op::status, path)) {
        // Here the caller's status object is left untouched.
        return ec;
    }
    return inner_.status(path, status);
}

std::error_code FaultyFileSystem::resourceValues(const Path& path, ResourceValues& values) {
    if (auto ec = enter(Op::resourceValues, path)) {
        return ec;
    }
    return inner_.resourceValues(path, values);
}

bool FaultyFileSystem::exists(const Path& path) {
    if (enter(Op::exists, path)) {
        return false;
    }
    return inner_.exists(path);
}

std::unique_ptr<DirectoryWalk> FaultyFileSystem::walk(const Path& root, const WalkOptions& options,
                                                      std::error_code& ec) {
    // Assigned in either case, so an old error in the caller's variable does not survive.
    ec = enter(Op::walk, root);
    if (ec) {
        return nullptr;
    }
    auto inner = inner_.walk(root, options, ec);
    if (!inner) {
        return nullptr;
    }
    // The inner walk received the same options, so real errors and injected ones reach the same
    // callback.
    return std::make_unique<FaultyWalk>(*this, std::move(inner), options.onError);
}

std::error_code FaultyFileSystem::createFolder(const Path& folder, const StepNote& note) {
    if (auto ec = enter(Op::createFolder, folder)) {
        return ec;
    }
    return inner_.createFolder(folder, note);
}

std::error_code FaultyFileSystem::moveItem(const Path& from, const Path& to, const StepNote& note) {
    if (auto ec = enter(Op::moveItem, from, &to)) {
        return ec;
    }
    return inner_.moveItem(from, to, note);
}

std::unique_ptr<PlacementFolder> FaultyFileSystem::openPlacementFolder(const Path& root,
                                                                       const Path& relative,
                                                                       const StepNote& note,
                                                                       std::error_code& ec) {
    // Joined to the full path, so a fault set on the folder itself matches. The folder is returned
    // unwrapped; moves into it are caught in moveItemInto().
    if ((ec = enter(Op::createFolder, root / relative))) {
        return nullptr;
    }
    return inner_.openPlacementFolder(root, relative, note, ec);
}

std::error_code FaultyFileSystem::moveItemInto(const Path& from, PlacementFolder& folder,
                                               const std::string& name, const StepNote& note) {
    // Built for matching and counting; the inner call still gets the folder and the name
    // separately.
    const Path to = folder.path() / name;
    if (auto ec = enter(Op::moveItem, from, &to)) {
        return ec;
    }
    return inner_.moveItemInto(from, folder, name, note);
}

std::error_code FaultyFileSystem::trashItem(const Path& item, const StepNote& note,
                                            TrashedItem& where) {
    if (auto ec = enter(Op::trashItem, item)) {
        return ec;
    }
    return inner_.trashItem(item, note, where);
}

// Has no Op of its own, so it is not counted, hooked or failed.
void FaultyFileSystem::keepItem(const Path& item, const StepNote& note) {
    inner_.keepItem(item, note);
}

void FaultyFileSystem::announceWrite(const Path& item, const std::optional<ItemStatus>& known) {
    inner_.announceWrite(item, known);
}

std::error_code FaultyFileSystem::identity(const Path& path, ItemIdentity& identity) {
    if (auto ec = enter(Op::identity, path)) {
        return ec;
    }
    return inner_.identity(path, identity);
}

std::error_code FaultyFileSystem::restoreFromTrash(const TrashedItem& item, const Path& to) {
    if (auto ec = enter(Op::restoreFromTrash, item.file, &to)) {
        return ec;
    }
    return inner_.restoreFromTrash(item, to);
}

std::error_code FaultyFileSystem::removeEmptyFolder(const Path& folder) {
    if (auto ec = enter(Op::removeEmptyFolder, folder)) {
        return ec;
    }
    return inner_.removeEmptyFolder(folder);
}

std::unique_ptr<ReadHandle> FaultyFileSystem::openForReading(const Path& file,
                                                             std::error_code& ec) {
    ec = enter(Op::openForReading, file);
    if (ec) {
        return nullptr;
    }
    auto inner = inner_.openForReading(file, ec);
    if (!inner) {
        return nullptr;
    }
    // The handle keeps the path because read and seek calls carry none to match against.
    return std::make_unique<FaultyReadHandle>(*this, file, std::move(inner));
}

std::error_code FaultyFileSystem::readWholeFile(const Path& file, std::size_t maxBytes,
                                                std::string& contents) {
    if (auto ec = enter(Op::readWholeFile, file)) {
        contents.clear();
        return ec;
    }
    return inner_.readWholeFile(file, maxBytes, contents);
}

std::error_code FaultyFileSystem::readLinkTarget(const Path& link, std::string& target) {
    if (auto ec = enter(Op::readLinkTarget, link)) {
        target.clear();
        return ec;
    }
    return inner_.readLinkTarget(link, target);
}

std::error_code FaultyFileSystem::readPropertyList(const Path& file,
                                                   PropertyListDictionary& dictionary) {
    if (auto ec = enter(Op::readPropertyList, file)) {
        // Emptied as in the other faulted reads, so entries of a previously read file do not
        // remain.
        dictionary.clear();
        return ec;
    }
    return inner_.readPropertyList(file, dictionary);
}

} // namespace nuvato::test
