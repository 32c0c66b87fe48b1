// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_file_system.h"

namespace nuvato::test {

// Trashing and keeping go to the wrapped file system first and are noted afterwards under the
// mutex, which the two readers also take so that they return a complete copy while other threads
// append.
std::vector<NotedItem> RecordingFileSystem::trashed() const {
    const std::lock_guard lock(mutex_);
    return trashed_;
}

std::vector<NotedItem> RecordingFileSystem::kept() const {
    const std::lock_guard lock(mutex_);
    return kept_;
}

std::error_code RecordingFileSystem::trashItem(const Path& item, const StepNote& note,
                                               TrashedItem& where) {
    const std::error_code ec = inner_.trashItem(item, note, where);
    // A failed move leaves no entry, so a test never reads a note for an item that stayed in
    // place.
    if (!ec) {
        const std::lock_guard lock(mutex_);
        trashed_.push_back(NotedItem{item, note});
    }
    return ec;
}

void RecordingFileSystem::keepItem(const Path& item, const StepNote& note) {
    inner_.keepItem(item, note);
    const std::lock_guard lock(mutex_);
    kept_.push_back(NotedItem{item, note});
}

} // namespace nuvato::test
