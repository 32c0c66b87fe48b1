// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/chosen_folders.h"

namespace nuvato::cli {

// Builds one list with normal folders ahead of reference folders, each tagged with its role, then
// hands it to the scanner's model in one call, followed by the exclusion patterns.
void chooseFolders(FileScanner& scanner, const Invocation& invocation) {
    std::vector<ChosenFolder> chosen;
    for (const Path& folder : invocation.folders) {
        chosen.push_back({folder, FolderRole::normal});
    }
    for (const Path& folder : invocation.references) {
        chosen.push_back({folder, FolderRole::reference});
    }
    scanner.chosenFoldersModel()->setFolders(chosen);
    scanner.setExcluded(invocation.excluded);
}

} // namespace nuvato::cli
