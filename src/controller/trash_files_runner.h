// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/library_walk.h"
#include "core/trash_chosen_files.h"

#include <QFuture>
#include <functional>
#include <string>
#include <vector>

namespace nuvato {

class FileScanner;

// Moves files the user picked from a list to the Trash as one operation of its own, "Move to
// Trash", in the frame every operation runs in: journaled, so History lists it and Undo brings the
// files back. `roots` are the chosen folders the files were listed from; `published` gets the
// engine's result on the interface thread before the completion entry is logged.
QFuture<void> moveChosenFilesToTrash(FileScanner& scanner, const OperationRoots& roots,
                                     std::vector<LibraryItem> files, std::string reason,
                                     std::function<void(const TrashChosenFilesResult&)> published);

} // namespace nuvato
