// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/planning_file_system.h"

#include "core/folder_fingerprint.h"

#include <algorithm>
#include <utility>

namespace nuvato {
namespace {

// More links than this on the way to a folder is a loop, as the kernel's ELOOP says.
constexpr int maxLinksFollowed = 40;
// Ids of created folders live on a device no disk has.
constexpr std::uint64_t plannedFolderDevice = ~std::uint64_t{0};

// The ENOENT answer for a path that resolves to nothing in the planned view. The writes also give
// it when the source or target folder they looked at has changed by the time they hold the lock.
std::error_code noSuchItem() {
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

std::string_view parentOf(std::string_view key) {
    // "/a/b" gives "/a", while "/a" and "/" both give "/". The root is its own parent, so a loop
    // that climbs with this must stop at "/" itself. The result views the key's own text or a
    // literal, so the key must outlive it.
    const std::size_t slash = key.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                         : key.substr(0, slash);
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // The root already ends in a separator: "/" and "a" give "/a", "/x" and "a" give "/x/a". An
    // empty folder counts as the root.
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

// "folder/" with the root's single separator.
std::string prefixOf(std::string_view key) {
    // The closing slash bounds a search in the sorted entries: "/a/" matches "/a/b" but neither
    // "/a" itself nor its neighbour "/ab".
    return key == "/" ? std::string("/") : std::string(key) + '/';
}

bool isBelowKey(std::string_view key, std::string_view folder) {
    // The root needs its own case, as its key already ends in the slash looked for below. Every
    // longer key lies under it.
    if (folder == "/") {
        return key.size() > 1;
    }
    // Strictly below: a folder is not below itself. The slash is checked so that "/ab" does not
    // count as being in "/a".
    return key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/';
}

std::int64_t nanosecondsOf(Timestamp time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

} // namespace

// The same depth-first order as the disk's walk (a folder before its contents, each folder's
// names in the order the plan lists them), over the planned view. A folder the plan has not
// touched is handed to the disk's own walk.
class PlanningFileSystem::Walk final : public DirectoryWalk {
public:
    // The root's names come already listed, so a root that cannot be read is reported by walk()
    // and not in the middle of the walk. The root itself is not returned as an entry, only what is
    // in it.
    Walk(PlanningFileSystem& fs, WalkOptions options, Path root, std::vector<std::string> names)
        : fs_(fs), options_(std::move(options)) {
        frames_.push_back(Frame{std::move(root), std::move(names), 0, nullptr});
    }

    std::optional<WalkEntry> next() override {
        // The folder returned last is entered only now, one call late, so that the caller can
        // still decline it with skipDescendants() in between.
        enterPending();
        fromDisk_ = false;
        while (!frames_.empty()) {
            // The reference holds for the whole turn: frames are pushed only by enterPending(),
            // before this loop, and each pop is followed at once by a new turn.
            Frame& frame = frames_.back();
            // A frame with a disk walk yields that folder's whole subtree by itself. When it runs
            // out, the frame goes and the folder above continues at its next name.
            if (frame.disk) {
                if (auto entry = frame.disk->next()) {
                    fromDisk_ = true;
                    return entry;
                }
                frames_.pop_back();
                continue;
            }
            if (frame.nextIndex == frame.names.size()) {
                frames_.pop_back();
                continue;
            }
            // The index moves on before the name is judged, so that a `continue` below cannot come
            // back to the same name.
            const std::string& name = frame.names[frame.nextIndex++];
            if (options_.skipHidden && isHiddenName(name)) {
                continue;
            }
            WalkEntry entry{frame.path / name, std::nullopt};
            ResourceValues values;
            if (const std::error_code ec = fs_.resourceValues(entry.path, values)) {
                if (ec == std::errc::no_such_file_or_directory) {
                    continue; // gone since the folder was listed
                }
                // It is there but cannot be described: the caller gets the entry without values,
                // and it is not entered.
                return entry;
            }
            // A package is still returned as an entry when its descendants are to be skipped; only
            // its contents are left out.
            if (values.isDirectory.value_or(false) &&
                !(options_.skipPackageDescendants && values.isPackage.value_or(false))) {
                pending_ = entry.path;
            }
            entry.values = values;
            return entry;
        }
        return std::nullopt;
    }

    void skipDescendants() override {
        // Which walk must skip depends on where the last entry came from. next() returned straight
        // from the disk frame, so that frame is still the last one. After the end of the walk
        // `fromDisk_` is false, and the empty list of frames is not touched.
        if (fromDisk_) {
            frames_.back().disk->skipDescendants();
        }
        // For an entry from the planned view, forgetting the pending folder is all it takes: the
        // next call goes on with its sibling.
        pending_.reset();
    }

private:
    struct Frame {
        Path path;
        // Used only when `disk` is not set; a frame with a disk walk leaves the list empty.
        std::vector<std::string> names;
        std::size_t nextIndex = 0;
        std::unique_ptr<DirectoryWalk> disk; // set: the disk walks this folder
    };

    void enterPending() {
        if (!pending_) {
            return;
        }
        Path folder = std::move(*pending_);
        // Cleared before anything can fail, so that a folder that cannot be read is reported once
        // and the walk goes on with what follows it.
        pending_.reset();
        // Untouched means no planned change at, above or below the folder, so the disk's answer
        // for the whole subtree is the planned one. A folder inside a moved one counts as touched,
        // since its path here is not its path on the disk.
        if (!fs_.touches(folder)) {
            std::error_code ec;
            auto disk = fs_.disk_.walk(folder, options_, ec);
            if (!disk) {
                if (options_.onError) {
                    options_.onError(folder, ec);
                }
                return;
            }
            frames_.push_back(Frame{std::move(folder), {}, 0, std::move(disk)});
            return;
        }
        std::vector<std::string> names;
        if (const std::error_code ec = fs_.listNames(folder, names)) {
            if (options_.onError) {
                options_.onError(folder, ec);
            }
            return;
        }
        frames_.push_back(Frame{std::move(folder), std::move(names), 0, nullptr});
    }

    // Held by reference: the file system must outlive its walks.
    PlanningFileSystem& fs_;
    WalkOptions options_;
    std::vector<Frame> frames_;
    // The folder returned by the last next(), not yet entered. Empty after a file, after an entry
    // from a disk walk and after skipDescendants().
    std::optional<Path> pending_;
    bool fromDisk_ = false;
};

PlanningFileSystem::PlanningFileSystem(FileSystem& disk)
    : disk_(disk), createdAt_(std::chrono::system_clock::now()) {}

std::vector<Step> PlanningFileSystem::steps() const {
    // A copy of the steps still held here; those already given to a sink or taken with takeSteps()
    // are not among them.
    std::lock_guard lock(stepsMutex_);
    return {steps_.begin(), steps_.end()};
}

void PlanningFileSystem::handStepsTo(std::function<void(Step&&)> sink) {
    // What is waiting goes to the sink set before, if there is one. With none, the steps stay in
    // the queue, and the new sink gets them first at the next hand-over, so their order is kept.
    handOnPending(true);
    // Both locks are held, so the sink is not replaced while a thread is calling it, and record()
    // sees `handing_` change together with it. An empty function turns handing on off, and steps
    // collect here again.
    std::scoped_lock lock(sinkMutex_, stepsMutex_);
    handing_ = static_cast<bool>(sink);
    stepSink_ = std::move(sink);
}

void PlanningFileSystem::handOnPending(bool wait) {
    for (;;) {
        // `sinkMutex_` admits one thread at a time to the sink. Only its holder takes batches from
        // the queue, which is what keeps the steps in order although many threads record them.
        std::unique_lock hand(sinkMutex_, std::defer_lock);
        if (wait) {
            // The callers that wait need the queue dealt with before they go on: they are about to
            // change the sink or empty the queue.
            hand.lock();
        } else if (!hand.try_lock()) {
            return; // the thread handing on now takes this step too
        }
        if (!stepSink_) {
            return;
        }
        for (;;) {
            std::deque<Step> batch;
            {
                std::lock_guard lock(stepsMutex_);
                // The whole queue is taken in one swap under the short lock and the sink is called
                // without it, so other threads can record steps while a slow sink writes.
                batch.swap(steps_);
            }
            if (batch.empty()) {
                break;
            }
            for (Step& step : batch) {
                stepSink_(std::move(step));
            }
        }
        // The sink is let go before the queue is looked at again. A thread that records before
        // this look may have failed its try_lock, but its step is seen here; one that records
        // after it finds the mutex free. In the other order a step could fall between the two.
        hand.unlock();
        // A step recorded while this thread was letting go would otherwise wait for the next.
        std::lock_guard lock(stepsMutex_);
        if (steps_.empty()) {
            return;
        }
    }
}

std::vector<Step> PlanningFileSystem::takeSteps() {
    // With a sink set, the waiting steps go there, and only those recorded since then are
    // returned. Without one, this returns everything held. The numbering is not reset, so later
    // steps go on counting.
    handOnPending(true);
    std::lock_guard lock(stepsMutex_);
    std::vector<Step> taken;
    taken.reserve(steps_.size());
    // Each step leaves the deque as it joins the vector, so the two never both hold them all.
    while (!steps_.empty()) {
        taken.push_back(std::move(steps_.front()));
        steps_.pop_front();
    }
    return taken;
}

// --- Where a path leads ----------------------------------------------------------------------

std::string PlanningFileSystem::canonicalFolder(const Path& path) {
    std::string text = path.native();
    // A relative path is taken from the working directory at the time of the call, as keys are
    // absolute.
    if (text.empty() || text.front() != '/') {
        std::error_code ec;
        text = joined(std::filesystem::current_path(ec).native(), text);
    }
    return canonicalFolder(text, 0);
}

// The folder with "." and ".." taken as the kernel takes them and every link on the disk followed,
// so that two spellings of one folder (a root chosen through a link, say) share the plan's
// entries. Folders are few next to files, so each is resolved once.
std::string PlanningFileSystem::canonicalFolder(std::string_view path, int linksFollowed) {
    // "/a/" and "/a" must be one key in the cache and in the plan. The size check leaves the root
    // its only slash.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path.empty() || path == "/") {
        return "/";
    }
    if (const std::string* known = knownFolder(path)) {
        return *known;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1);
    // The parent is resolved first because ".." applies to where a link leads, not to how the path
    // is written. If "/a/l" links to "/c/d", then "/a/l/.." is "/c" and not "/a". Each parent
    // enters the cache on the way, so siblings are cheap afterwards.
    const std::string parent =
        canonicalFolder(slash == 0 ? std::string_view("/") : path.substr(0, slash), linksFollowed);
    std::string result;
    if (name.empty() || name == ".") {
        result = parent;
    } else if (name == "..") {
        result = std::string(parentOf(parent));
    } else {
        result = joined(parent, name);
        ItemStatus status;
        // Past the limit the link is left unfollowed and its own path becomes the key, which ends
        // a loop of links without an error. The same happens when the link cannot be read.
        if (linksFollowed < maxLinksFollowed && !disk_.status(result, status) &&
            status.type == ItemType::symlink) {
            std::error_code ec;
            const Path target = std::filesystem::read_symlink(result, ec);
            if (!ec && !target.empty()) {
                // A relative target starts from the folder the link is in: "/a/l" with the target
                // "../c" becomes "/a/../c" and then "/c". The target may hold further links, so it
                // goes through the same steps with the count raised by one.
                result = canonicalFolder(target.is_absolute() ? target.native()
                                                              : joined(parent, target.native()),
                                         linksFollowed + 1);
            }
        }
    }
    // Locked only for the insertion, as the recursion above takes the same lock itself. Two
    // threads may work out one folder at the same time; emplace() keeps the first result.
    std::unique_lock lock(canonicalMutex_);
    canonicalFolders_.emplace(std::string(path), result);
    return result;
}

const std::string* PlanningFileSystem::knownFolder(std::string_view path) {
    // The pointer is used after this lock is gone. That relies on entries never being erased or
    // changed once added, and on the map not moving them when it grows.
    std::shared_lock lock(canonicalMutex_);
    const auto it = canonicalFolders_.find(path);
    return it == canonicalFolders_.end() ? nullptr : &it->second;
}

// An item is not followed when it is a link itself, as lstat does not: only its folder is.
std::string PlanningFileSystem::canonicalItem(const Path& path) {
    // The common spelling, an absolute path to an item in a folder seen before, without a copy.
    const std::string_view given = path.native();
    // The short way needs an absolute path, a name after the last slash and a folder other than
    // the root. Anything else, such as "f", "/f" or "/a/f/", takes the longer way below.
    if (const std::size_t slash = given.rfind('/'); slash != std::string_view::npos && slash > 0 &&
                                                    slash + 1 < given.size() &&
                                                    given.front() == '/') {
        const std::string_view name = given.substr(slash + 1);
        if (name != "." && name != "..") {
            // If "/l" is known to lead to "/c", then "/l/f" gives "/c/f" with no look at the disk.
            // Whether "f" is itself a link is not asked.
            if (const std::string* folder = knownFolder(given.substr(0, slash))) {
                std::string key;
                key.reserve(folder->size() + 1 + name.size());
                key = *folder;
                if (key.back() != '/') {
                    key += '/';
                }
                key += name;
                return key;
            }
        }
    }
    std::string text = path.native();
    // Without this "/a/f/" would have an empty last name and be resolved as a folder, following a
    // link that "/a/f" does not follow.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text.empty() || text.front() != '/') {
        std::error_code ec;
        text = joined(std::filesystem::current_path(ec).native(), text);
    }
    const std::size_t slash = text.rfind('/');
    const std::string_view name = std::string_view(text).substr(slash + 1);
    // The root, "." and ".." name a folder by its position, not an item in a folder, so the whole
    // path is resolved.
    if (name.empty() || name == "." || name == "..") {
        return canonicalFolder(text, 0);
    }
    return joined(canonicalFolder(slash == 0 ? std::string_view("/")
                                             : std::string_view(text).substr(0, slash),
                                  0),
                  name);
}

PlanningFileSystem::Resolution PlanningFileSystem::resolveLocked(std::string_view key) const {
    Resolution r;
    // With nothing planned the key is its own place on the disk. `overlaid` stays false, which
    // lets diskPathFor() keep the caller's spelling.
    if (overlay_.empty()) {
        r.kind = Resolution::Kind::disk;
        r.diskPath = std::string(key);
        return r;
    }
    // Climbs from the key towards the root; the nearest entry decides, as it is the latest word on
    // that part of the tree. The caller holds `mutex_`, shared or exclusive.
    std::string_view at = key;
    for (;;) {
        if (const auto it = overlay_.find(at); it != overlay_.end()) {
            const Node& node = it->second;
            const std::string_view rest = key.substr(at.size());
            r.overlaid = true;
            switch (node.kind) {
            // A folder that is gone takes everything below it along, so this also answers for
            // paths that have no entry of their own.
            case Node::Kind::gone:
                return r;
            case Node::Kind::disk:
                r.kind = Resolution::Kind::disk;
                // The rest of the path is hung on the place where the item really is. With "/a"
                // moved to "/b", the key "/b/x/y" finds the entry "/b", keeps "/x/y" as the rest
                // and gives "/a/x/y".
                r.diskPath = node.diskPath;
                r.diskPath += rest;
                return r;
            case Node::Kind::folder:
                // A folder the plan made has nothing on the disk. Below it only items with their
                // own entry exist, and those would have been found before the climb came here.
                if (rest.empty()) {
                    r.kind = Resolution::Kind::folder;
                    r.folderId = node.folderId;
                }
                return r;
            }
        }
        // Must be tested before climbing on, since the parent of the root is the root.
        if (at == "/") {
            break;
        }
        at = parentOf(at);
    }
    r.kind = Resolution::Kind::disk;
    r.diskPath = std::string(key);
    return r;
}

PlanningFileSystem::Resolution PlanningFileSystem::resolve(const std::string& key) const {
    // The answer can be out of date as soon as the lock is released. The writes therefore keep it
    // and compare it with a second one made under the exclusive lock.
    std::shared_lock lock(mutex_);
    return resolveLocked(key);
}

PlanningFileSystem::Resolution PlanningFileSystem::resolveItem(const Path& path, bool full) {
    // Until the first write the plan is the disk, and no spelling needs to be worked out.
    if (!planned_.load(std::memory_order_acquire)) {
        Resolution r;
        r.kind = Resolution::Kind::disk;
        // No disk path is filled in: `overlaid` is false, so diskPathFor() uses the path as given.
        return r;
    }
    const std::string key = canonicalItem(path);
    if (full || overlay_.branches()) {
        std::shared_lock lock(mutex_);
        return resolveLocked(key);
    }
    // Only items that were no folders are planned (the usual case: files trashed), so an entry
    // can only be the item's own; what lies below a leaf is left to the disk, and askAgain()
    // catches the one answer that tells the two apart.
    Resolution r;
    // Marks an answer for which no entry above the item was looked up, so that a caller can tell
    // when it is worth asking in full.
    r.quick = true;
    const std::optional<Node> found = overlay_.peek(key);
    if (!found) {
        r.kind = Resolution::Kind::disk;
        return r;
    }
    const Node& node = *found;
    r.overlaid = true;
    switch (node.kind) {
    case Node::Kind::gone:
        break;
    case Node::Kind::disk:
        r.kind = Resolution::Kind::disk;
        r.diskPath = node.diskPath;
        break;
    case Node::Kind::folder:
        r.kind = Resolution::Kind::folder;
        r.folderId = node.folderId;
        break;
    }
    return r;
}

std::map<std::string, bool> PlanningFileSystem::childrenLocked(std::string_view key) const {
    // Maps the name of each direct child with an entry to whether it is there. Names the plan
    // knows nothing about are not in it, so the disk still has to be asked for those. The caller
    // holds `mutex_`.
    std::map<std::string, bool> children;
    const std::string prefix = prefixOf(key);
    for (auto it = overlay_.lower_bound(prefix);
         it != overlay_.end() && it->first.starts_with(prefix);) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            children.emplace(std::string(rest), it->second.kind != Node::Kind::gone);
            ++it;
            continue;
        }
        // Entries deeper down say nothing of whether the child itself is there; skip them all.
        std::string next = prefix;
        // From the entry "/a/b/c" under "/a/" this makes "/a/b0", which sorts right after
        // everything that starts with "/a/b/". One search then passes a subtree of whatever size.
        next += rest.substr(0, slash);
        next += '0'; // the character after '/'
        it = overlay_.lower_bound(next);
    }
    return children;
}

bool PlanningFileSystem::touchesLocked(std::string_view key) const {
    if (overlay_.empty()) {
        return false;
    }
    const std::string prefix = prefixOf(key);
    // The entries are sorted, so the first one not before the prefix settles whether there is any
    // below the folder.
    const auto below = overlay_.lower_bound(prefix);
    if (below != overlay_.end() && below->first.starts_with(prefix)) {
        return true;
    }
    // An entry above counts as well: it may have moved or removed the folder as part of a larger
    // one.
    for (std::string_view at = key;; at = parentOf(at)) {
        if (overlay_.find(at) != overlay_.end()) {
            return true;
        }
        if (at == "/") {
            return false;
        }
    }
}

bool PlanningFileSystem::touches(const Path& folder) {
    // The flag is set only after an entry is in place, so while it is false the disk alone answers
    // and neither the path nor the lock costs anything.
    if (!planned_.load(std::memory_order_acquire)) {
        return false;
    }
    const std::string key = canonicalFolder(folder);
    std::shared_lock lock(mutex_);
    return touchesLocked(key);
}

const Path& PlanningFileSystem::diskPathFor(const Resolution& r, const Path& given, Path& storage) {
    // An untouched item is asked for under the caller's own spelling. For a planned one the result
    // refers to `storage`, which must live as long as the path is used.
    if (!r.overlaid) {
        return given;
    }
    storage = r.diskPath;
    return storage;
}

ItemIdentity PlanningFileSystem::folderIdentity(const FileId& id) const {
    // Size and times are fixed and the id stays with the folder when it is moved, so its identity
    // is the same throughout the plan.
    return ItemIdentity{.fileSystemId = 0,
                        .device = id.device,
                        .inode = id.inode,
                        .size = 0,
                        .modifiedNanoseconds = nanosecondsOf(createdAt_),
                        .changedNanoseconds = nanosecondsOf(createdAt_)};
}

ItemStatus PlanningFileSystem::folderStatus(const FileId& id) const {
    ItemStatus status;
    status.type = ItemType::directory;
    status.modified = createdAt_;
    status.changed = createdAt_;
    // What an empty folder usually shows on Linux: its name and its own ".".
    status.linkCount = 2;
    status.id = id;
    return status;
}

// --- Reads -----------------------------------------------------------------------------------

std::error_code PlanningFileSystem::listNames(const Path& folder, std::vector<std::string>& names) {
    names.clear();
    const std::string key = canonicalFolder(folder);
    Resolution r;
    std::map<std::string, bool> children;
    {
        // The folder's place and its planned children are read under one lock, so they describe
        // the same moment. The disk is read afterwards without it.
        std::shared_lock lock(mutex_);
        r = resolveLocked(key);
        children = childrenLocked(key);
    }
    if (r.kind == Resolution::Kind::absent) {
        return noSuchItem();
    }
    if (r.kind == Resolution::Kind::disk) {
        Path storage;
        if (const std::error_code ec = disk_.listNames(diskPathFor(r, folder, storage), names)) {
            return ec;
        }
        if (children.empty()) {
            return {};
        }
        // Sets the disk's names against the plan's. With "a" and "b" on the disk and the plan
        // saying "b" is gone and "c" is there, "b" is removed here, "c" is left in `children`, and
        // the result is "a", "c".
        std::erase_if(names, [&](const std::string& name) {
            const auto it = children.find(name);
            if (it == children.end()) {
                return false;
            }
            const bool present = it->second;
            children.erase(it); // answered; not to be added again
            return !present;
        });
    }
    // What is left was not on the disk. In a folder the plan made, this is the whole listing; in
    // one from the disk, it is what was moved or created there, added after the disk's names.
    for (const auto& [name, present] : children) {
        if (present) {
            names.push_back(name);
        }
    }
    return {};
}

std::error_code PlanningFileSystem::listEntries(const Path& folder, bool skipHidden,
                                                std::vector<WalkEntry>& entries) {
    entries.clear();
    // An untouched folder goes straight to the disk; otherwise each name is looked up in the
    // planned view, one at a time.
    if (!touches(folder)) {
        return disk_.listEntries(folder, skipHidden, entries);
    }
    std::vector<std::string> names;
    if (const std::error_code ec = listNames(folder, names)) {
        return ec;
    }
    entries.reserve(names.size());
    for (const std::string& name : names) {
        if (skipHidden && isHiddenName(name)) {
            continue;
        }
        WalkEntry entry{folder / name, std::nullopt};
        ResourceValues values;
        // An item whose values cannot be had is still listed, without them, even if it has gone
        // since the names were read.
        if (!resourceValues(entry.path, values)) {
            entry.values = values;
        }
        entries.push_back(std::move(entry));
    }
    return {};
}

std::error_code PlanningFileSystem::status(const Path& path, ItemStatus& status) {
    // Takes the resolution as an argument, so the same answer can be worked out for a quick
    // resolution or a full one. When the item is absent, `status` is left as it was.
    const auto at = [&](const Resolution& r) -> std::error_code {
        switch (r.kind) {
        case Resolution::Kind::absent:
            return noSuchItem();
        case Resolution::Kind::folder:
            status = folderStatus(r.folderId);
            return {};
        case Resolution::Kind::disk:
            break;
        }
        Path storage;
        return disk_.status(diskPathFor(r, path, storage), status);
    };
    return answerAsPlanned(path, at);
}

std::error_code PlanningFileSystem::resourceValues(const Path& path, ResourceValues& values) {
    // Taken from the path asked about: the disk path of a moved item still ends in its old name.
    const bool package = isPackageName(path.filename().native());
    const auto at = [&](const Resolution& r) -> std::error_code {
        switch (r.kind) {
        case Resolution::Kind::absent:
            return noSuchItem();
        case Resolution::Kind::folder:
            values = ResourceValues{.isRegularFile = false,
                                    .isDirectory = true,
                                    .isSymbolicLink = false,
                                    .isPackage = package,
                                    .fileSize = 0,
                                    .contentModified = createdAt_,
                                    .id = r.folderId,
                                    .linkCount = 2};
            return {};
        case Resolution::Kind::disk:
            break;
        }
        Path storage;
        const std::error_code ec = disk_.resourceValues(diskPathFor(r, path, storage), values);
        if (!ec && r.overlaid) {
            // A package is told by its name, and the item may stand here under a new one.
            values.isPackage = values.isDirectory.value_or(false) && package;
        }
        return ec;
    };
    return answerAsPlanned(path, at);
}

std::error_code PlanningFileSystem::identity(const Path& path, ItemIdentity& identity) {
    const auto at = [&](const Resolution& r) -> std::error_code {
        switch (r.kind) {
        case Resolution::Kind::absent:
            return noSuchItem();
        case Resolution::Kind::folder:
            identity = folderIdentity(r.folderId);
            return {};
        case Resolution::Kind::disk:
            break;
        }
        Path storage;
        return disk_.identity(diskPathFor(r, path, storage), identity);
    };
    return answerAsPlanned(path, at);
}

std::error_code PlanningFileSystem::statusAndIdentity(const Path& path, ItemStatus& status,
                                                      ItemIdentity& identity) {
    // Both answers come from one resolution, so they describe the same item even if a worker moves
    // something meanwhile.
    const auto at = [&](const Resolution& r) -> std::error_code {
        switch (r.kind) {
        case Resolution::Kind::absent:
            return noSuchItem();
        case Resolution::Kind::folder:
            status = folderStatus(r.folderId);
            identity = folderIdentity(r.folderId);
            return {};
        case Resolution::Kind::disk:
            break;
        }
        Path storage;
        return disk_.statusAndIdentity(diskPathFor(r, path, storage), status, identity);
    };
    return answerAsPlanned(path, at);
}

bool PlanningFileSystem::exists(const Path& path) {
    const Resolution r = resolveItem(path);
    switch (r.kind) {
    case Resolution::Kind::absent:
        return false;
    case Resolution::Kind::folder:
        return true;
    case Resolution::Kind::disk:
        break;
    }
    Path storage;
    return disk_.exists(diskPathFor(r, path, storage));
}

std::unique_ptr<DirectoryWalk>
PlanningFileSystem::walk(const Path& root, const WalkOptions& options, std::error_code& ec) {
    // Where the plan has changed nothing the disk's own walk is the planned view, and faster.
    if (!touches(root)) {
        return disk_.walk(root, options, ec);
    }
    std::vector<std::string> names;
    ec = listNames(root, names);
    if (ec) {
        return nullptr;
    }
    // The walk reads through this object as it goes, so changes planned during the walk can show
    // in folders it has not entered yet.
    return std::make_unique<Walk>(*this, options, root, std::move(names));
}

std::unique_ptr<ReadHandle> PlanningFileSystem::openForReading(const Path& file,
                                                               std::error_code& ec) {
    const auto at = [&](const Resolution& r) -> std::unique_ptr<ReadHandle> {
        if (r.kind != Resolution::Kind::disk) {
            // A folder the plan made exists but has no bytes to read, so it gets another error
            // than a missing item.
            ec = r.kind == Resolution::Kind::folder
                     ? std::make_error_code(std::errc::is_a_directory)
                     : noSuchItem();
            return nullptr;
        }
        Path storage;
        return disk_.openForReading(diskPathFor(r, file, storage), ec);
    };
    const Resolution r = resolveItem(file);
    auto handle = at(r);
    // The quick answer stands unless askAgain() finds that it may have missed an entry above the
    // file; then the path is resolved in full and the file is opened from there.
    return askAgain(r, ec) ? at(resolveItem(file, true)) : std::move(handle);
}

std::error_code PlanningFileSystem::readWholeFile(const Path& file, std::size_t maxBytes,
                                                  std::string& contents) {
    const auto at = [&](const Resolution& r) -> std::error_code {
        if (r.kind != Resolution::Kind::disk) {
            return r.kind == Resolution::Kind::folder
                       ? std::make_error_code(std::errc::is_a_directory)
                       : noSuchItem();
        }
        Path storage;
        return disk_.readWholeFile(diskPathFor(r, file, storage), maxBytes, contents);
    };
    const Resolution r = resolveItem(file);
    const std::error_code ec = at(r);
    // The same two stages as in openForReading(): a quick look first, and a full one only when its
    // result calls for it.
    return askAgain(r, ec) ? at(resolveItem(file, true)) : ec;
}

std::error_code PlanningFileSystem::readPropertyList(const Path& file,
                                                     PropertyListDictionary& dictionary) {
    const auto at = [&](const Resolution& r) -> std::error_code {
        if (r.kind != Resolution::Kind::disk) {
            return r.kind == Resolution::Kind::folder
                       ? std::make_error_code(std::errc::is_a_directory)
                       : noSuchItem();
        }
        Path storage;
        return disk_.readPropertyList(diskPathFor(r, file, storage), dictionary);
    };
    const Resolution r = resolveItem(file);
    const std::error_code ec = at(r);
    return askAgain(r, ec) ? at(resolveItem(file, true)) : ec;
}

std::error_code PlanningFileSystem::readLinkTarget(const Path& link, std::string& target) {
    const auto at = [&](const Resolution& r) -> std::error_code {
        // Cleared on every run, so an answer the plan gives itself never leaves an old target
        // behind.
        target.clear();
        if (r.kind != Resolution::Kind::disk) {
            // A folder the plan made is no link, as readlink says of any folder.
            return r.kind == Resolution::Kind::folder
                       ? std::make_error_code(std::errc::invalid_argument)
                       : noSuchItem();
        }
        Path storage;
        return disk_.readLinkTarget(diskPathFor(r, link, storage), target);
    };
    const Resolution r = resolveItem(link);
    const std::error_code ec = at(r);
    return askAgain(r, ec) ? at(resolveItem(link, true)) : ec;
}

// --- Writes, recorded ------------------------------------------------------------------------

std::int64_t PlanningFileSystem::sizeBelow(const Path& folder) {
    WalkOptions everything;
    // The size is to cover everything that goes with the folder, so hidden files and the contents
    // of packages count too.
    everything.skipHidden = false;
    everything.skipPackageDescendants = false;
    std::error_code ec;
    // Walks the planned view and not the disk: what was trashed earlier no longer counts, and what
    // was moved in does. A folder that cannot be listed gives no walk and a size of 0.
    auto walk = this->walk(folder, everything, ec);
    std::int64_t total = 0;
    while (walk) {
        auto entry = walk->next();
        if (!entry) {
            break;
        }
        // Only regular files with known values add to the sum. A file with several hard links
        // counts once for each name met.
        if (entry->values && entry->values->isRegularFile.value_or(false)) {
            total += entry->values->fileSize.value_or(0);
        }
    }
    return total;
}

PlanningFileSystem::ItemFacts PlanningFileSystem::factsOf(const Path& path, bool withFingerprint) {
    ItemFacts facts;
    ItemStatus status;
    ItemIdentity identity;
    // These reads take `mutex_` themselves, so this must be called before the exclusive lock is
    // taken, as moveItem() and trashItem() do.
    if (this->statusAndIdentity(path, status, identity)) {
        // As before the one look: the status may be there without the identity.
        if (this->status(path, status)) {
            return facts;
        }
    } else {
        facts.identity = identity;
    }
    // Anything but a directory is a leaf, a link to a folder included.
    facts.leaf = status.type != ItemType::directory;
    if (status.type != ItemType::directory) {
        facts.size = status.size;
        return facts;
    }
    facts.size = sizeBelow(path);
    if (withFingerprint) {
        // Reads the folder's whole contents, so it is done only on request. If they could not be
        // collected completely, no fingerprint is given, rather than one that describes a part of
        // the folder.
        if (auto contents = collectFolderContents(path, *this); contents && contents->complete) {
            facts.fingerprint = folderFingerprint(std::move(contents->entries), *this);
        }
    }
    return facts;
}

Step PlanningFileSystem::stepOf(StepAction action, const Path& source, const StepNote& note) {
    Step step;
    step.action = action;
    step.source = source;
    step.note = note;
    return step;
}

void PlanningFileSystem::record(Step step) {
    bool handed = false;
    {
        std::lock_guard lock(stepsMutex_);
        // The number is given under the lock that also guards the queue, so the order in the queue
        // is the order of the numbers, starting at 1.
        step.number = ++stepCount_;
        steps_.push_back(std::move(step));
        handed = handing_;
    }
    if (handed) {
        // Handed on outside the lock that orders the steps, by one thread at a time, so that the
        // others go on making theirs meanwhile.
        handOnPending(false);
    }
}

void PlanningFileSystem::moveEntriesLocked(const std::string& fromKey, const std::string& toKey,
                                           Node node) {
    // The item is at its new place before it leaves the old one, and a folder's entries count as
    // ones with items below them all along: a read that takes no lock never finds it nowhere.
    const bool leaf = node.leaf;
    overlay_.set(toKey, std::move(node));
    const std::string toPrefix = prefixOf(toKey);
    // What was below a place that is free now describes nothing any more.
    for (auto it = overlay_.lower_bound(toPrefix);
         it != overlay_.end() && it->first.starts_with(toPrefix);) {
        it = overlay_.erase(it);
    }
    const std::string fromPrefix = prefixOf(fromKey);
    std::vector<std::pair<std::string, Node>> carried;
    for (auto it = overlay_.lower_bound(fromPrefix);
         it != overlay_.end() && it->first.starts_with(fromPrefix);) {
        // Changes planned inside the folder move with it. If "/a/x" was trashed and "/a" goes to
        // "/b", the entry "/a/x" becomes "/b/x"; without it "/b/x" would resolve to the file still
        // on the disk at "/a/x" and be back.
        carried.emplace_back(toPrefix + it->first.substr(fromPrefix.size()), std::move(it->second));
        it = overlay_.erase(it);
    }
    // The disk still has the item at its old place, so an entry must say that it is gone; just
    // removing the old one would bring it back into view.
    overlay_.set(fromKey, Node::goneItem(leaf));
    for (auto& [key, carriedNode] : carried) {
        overlay_.set(key, std::move(carriedNode));
    }
    // Set last, with release order: a reader that sees the flag also sees the entries written
    // before it.
    planned_.store(true, std::memory_order_release);
}

std::error_code PlanningFileSystem::createFolder(const Path& folder, const StepNote& note) {
    if (folder.empty()) {
        return noSuchItem();
    }
    // As the disk does it: climb to the nearest folder that is there, then create downwards.
    std::vector<Path> missing;
    Path current = folder.lexically_normal();
    // "/a/b/" has an empty last name and its parent is "/a/b", the same folder again, so it would
    // be listed as missing twice.
    if (!current.has_filename() && current.has_parent_path()) {
        current = current.parent_path();
    }
    for (;;) {
        ItemStatus status;
        const std::error_code ec = this->status(current, status);
        if (!ec) {
            if (status.type == ItemType::directory) {
                break;
            }
            if (status.type == ItemType::symlink) {
                // A link to a folder serves as that folder.
                const Resolution r = resolve(canonicalFolder(current));
                ItemStatus target;
                if (r.kind == Resolution::Kind::folder ||
                    (r.kind == Resolution::Kind::disk && !disk_.status(r.diskPath, target) &&
                     target.type == ItemType::directory)) {
                    break;
                }
            }
            return std::make_error_code(std::errc::file_exists);
        }
        // The deepest folder comes first: for "/a/b/c" with only "/a" there, the list is "/a/b/c",
        // "/a/b".
        missing.push_back(current);
        const Path parent = current.parent_path();
        if (parent == current) {
            break;
        }
        current = parent;
    }
    std::vector<std::string> keys;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Keys are worked out before the exclusive lock, as this may ask the disk about links.
        // They run from the top down, the reverse of `missing`.
        keys.push_back(canonicalItem(*it));
    }
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Pairs the key with its path from the reversed list: with two missing folders, key 0
        // belongs to path 1 and key 1 to path 0.
        const Path& made = missing[missing.size() - 1 - i];
        // Only the plan can have changed since the disk was asked: a worker made the folder
        // meanwhile, or moved something to its place.
        const Resolution r = resolveLocked(keys[i]);
        if (r.kind == Resolution::Kind::folder) {
            // Another worker planned this folder first. That is no error, and no second step is
            // recorded for it.
            continue;
        }
        if (r.overlaid && r.kind == Resolution::Kind::disk) {
            return std::make_error_code(std::errc::file_exists);
        }
        Node node;
        node.kind = Node::Kind::folder;
        // The counter rises under the exclusive lock, so no two planned folders share an id.
        node.folderId = FileId{plannedFolderDevice, nextFolderInode_++};
        overlay_.set(keys[i], node);
        planned_.store(true, std::memory_order_release);
        // Recorded parent before child and under the lock, so the steps can be carried out in the
        // order of their numbers.
        record(stepOf(StepAction::createFolder, made, note));
    }
    return {};
}

std::error_code PlanningFileSystem::moveItem(const Path& from, const Path& to,
                                             const StepNote& note) {
    const std::string fromKey = canonicalItem(from);
    const std::string toKey = canonicalItem(to);
    const std::string parentKey = canonicalFolder(to.parent_path());
    // Kept to be compared under the lock further down, where a difference means that another
    // worker got to the item first.
    const Resolution source = resolve(fromKey);
    if (source.kind == Resolution::Kind::absent) {
        return noSuchItem();
    }
    // Moving "/a" to "/a/b" would put a folder inside itself. It is refused with the error
    // rename() gives for it.
    if (fromKey == toKey || isBelowKey(toKey, fromKey)) {
        return fromKey == toKey ? std::make_error_code(std::errc::file_exists)
                                : std::make_error_code(std::errc::invalid_argument);
    }
    // The disk is asked before the lock is taken; under it only the plan's own view is checked
    // again, so a worker that raced for the same name loses as it would on the disk.
    const Resolution parent = resolve(parentKey);
    if (parent.kind == Resolution::Kind::absent) {
        return noSuchItem();
    }
    if (parent.kind == Resolution::Kind::disk) {
        ItemStatus folderStatus;
        if (const std::error_code ec = disk_.status(parent.diskPath, folderStatus)) {
            return ec;
        }
        // Links in the target's folder were already followed for its key, so only a directory will
        // do here.
        if (folderStatus.type != ItemType::directory) {
            return std::make_error_code(std::errc::not_a_directory);
        }
    }
    if (exists(to)) {
        return std::make_error_code(std::errc::file_exists);
    }
    // Gathered before the lock, because it reads through the planned view and may walk a whole
    // folder. No fingerprint is asked for, since a move records only size and identity.
    const ItemFacts facts = factsOf(from, false);
    Step step = stepOf(StepAction::move, from, note);
    step.destination = to;
    step.size = facts.size;
    step.sourceIdentity = facts.identity;

    std::unique_lock lock(mutex_);
    // The item no longer resolves as it did: another worker moved or trashed it, and the facts
    // gathered above no longer belong to this path.
    if (!(resolveLocked(fromKey) == source)) {
        return noSuchItem();
    }
    if (const Resolution now = resolveLocked(toKey); now.kind != Resolution::Kind::absent) {
        // Taken since it was looked at, unless only the disk was asked and nothing changed there.
        if (now.overlaid || now.kind == Resolution::Kind::folder) {
            return std::make_error_code(std::errc::file_exists);
        }
    }
    // The target's folder may have been moved or trashed meanwhile; the new entry would then sit
    // below a folder that is not there.
    if (!(resolveLocked(parentKey) == parent)) {
        return noSuchItem();
    }
    Node node;
    if (source.kind == Resolution::Kind::folder) {
        node.kind = Node::Kind::folder;
        // The id goes along, so a folder the plan made is recognised as the same one after a move.
        node.folderId = source.folderId;
    } else {
        node.kind = Node::Kind::disk;
        // Always the item's real place on the disk, however often it is moved: after "/a" to "/b"
        // and "/b" to "/c", the entry for "/c" still says "/a".
        node.diskPath = source.diskPath;
        node.leaf = facts.leaf;
    }
    moveEntriesLocked(fromKey, toKey, std::move(node));
    // Recorded before the lock is released, so the order of the steps is the order in which the
    // view changed.
    record(std::move(step));
    return {};
}

std::error_code PlanningFileSystem::trashItem(const Path& item, const StepNote& note,
                                              TrashedItem& where) {
    where = {};
    const std::string key = canonicalItem(item);
    const std::string name = item.filename().native();
    // "/a/b/" is refused as well: its last name is empty.
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const Resolution source = resolve(key);
    if (source.kind == Resolution::Kind::absent) {
        return noSuchItem();
    }
    // Taken while the item is still in view; once its entry says it is gone, nothing more can be
    // read through this path. Size and fingerprint cover what earlier steps have left in the
    // folder.
    const ItemFacts facts = factsOf(item, true);
    ItemFacts kept;
    if (!note.keptItem.empty()) {
        // The item kept in place of this one is described as the plan has it at this point, after
        // the earlier steps.
        kept = factsOf(note.keptItem, true);
    }
    Step step = stepOf(StepAction::moveToTrash, item, note);
    step.size = facts.size;
    step.sourceIdentity = facts.identity;
    step.sourceFingerprint = facts.fingerprint;
    step.keptIdentity = kept.identity;
    step.keptFingerprint = kept.fingerprint;

    std::unique_lock lock(mutex_);
    // Of two workers trashing the same item, the second finds it changed here and records no step.
    if (!(resolveLocked(key) == source)) {
        return noSuchItem();
    }
    const std::string prefix = prefixOf(key);
    for (auto it = overlay_.lower_bound(prefix);
         it != overlay_.end() && it->first.starts_with(prefix);) {
        // The entry for the item itself now answers for everything below it, so the ones below are
        // dropped. If one stayed, resolveLocked() would meet it first and show something inside a
        // folder that is gone.
        it = overlay_.erase(it);
    }
    overlay_.set(key, Node::goneItem(facts.leaf));
    planned_.store(true, std::memory_order_release);
    record(std::move(step));
    // `where` stays empty, as nothing has been moved and there is no place in the trash to name.
    return {};
}

void PlanningFileSystem::keepItem(const Path& item, const StepNote& note) {
    // An item that is not in the planned view gets no step, and the caller is not told.
    if (resolveItem(item).kind == Resolution::Kind::absent) {
        return;
    }
    const ItemFacts facts = factsOf(item, true);
    Step step = stepOf(StepAction::moveToTrash, item, note);
    step.size = facts.size;
    step.sourceIdentity = facts.identity;
    step.sourceFingerprint = facts.fingerprint;
    // The step describes a removal like the one from trashItem(), but unchecked, and the item
    // stays in view, so later steps still find it and count its size.
    step.checked = false;
    // Nothing of the plan's view changes: the step needs no place among the changes.
    record(std::move(step));
}

std::error_code PlanningFileSystem::restoreFromTrash(const TrashedItem& /*item*/,
                                                     const Path& /*to*/) {
    // A plan only goes forward: nothing was put in the trash that could be brought back. The view
    // and the steps stay as they are.
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code PlanningFileSystem::removeEmptyFolder(const Path& /*folder*/) {
    // Refused before anything is looked up, so no step is recorded and the folder stays in the
    // planned view, empty or not.
    return std::make_error_code(std::errc::operation_not_supported);
}

} // namespace nuvato
