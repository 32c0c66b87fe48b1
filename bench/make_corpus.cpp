// SPDX-License-Identifier: GPL-3.0-or-later
// The bench corpora from the command line, so that whole-process figures can be taken with any
// timer (GNU time, a shell loop) on the very trees the benchmark programs build:
//
//   make_corpus loose DIR COUNT [BYTES]   COUNT loose files of BYTES (default 64) directly in DIR
//   make_corpus duplicates DIR [ENTRIES]  the Delete Duplicates corpus (default 100,000 entries)
//   make_corpus growth DIR ENTRIES        the same recipe with small files (256 B to 16 KiB) and
//                                         no large ones, as the growth figures use
//   make_corpus pairs DIR COUNT           COUNT pairs of distinct 80-byte files, a/fN.txt older
//                                         than its copy b/fN.txt
//   make_corpus restore TRASH             every item in the Trash back where it came from
//   make_corpus unsort DIR                the files of DIR's sub-folders back into DIR, the
//                                         sub-folders gone (undoes Scan & Organize and
//                                         rename_loop)

#include "support/corpus.h"
#include "support/duplicate_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace nuvato::bench;

bool writePairs(const Path& root, std::size_t count) {
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    for (std::size_t i = 0; i < count; ++i) {
        char contents[81];
        std::snprintf(contents, sizeof contents, "%-79zu\n", i);
        const std::string name = "f" + std::to_string(i) + ".txt";
        for (const char* side : {"a", "b"}) {
            const Path file = root / side / name;
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, contents, 80) != 80) {
                return false;
            }
            ::close(fd);
        }
        // The copy in a/ is a day older, so b/ keeps its file.
        const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, (root / "a" / name).c_str(), times, 0);
    }
    return true;
}

void unsort(const Path& root) {
    std::error_code ec;
    std::vector<Path> sorted;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (entry.is_regular_file(ec) && entry.path().parent_path() != root) {
            sorted.push_back(entry.path());
        }
    }
    for (const Path& file : sorted) {
        std::filesystem::rename(file, root / file.filename(), ec);
    }
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        if (entry.is_directory(ec)) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: make_corpus loose|duplicates|growth|pairs|restore|unsort DIR ...\n");
        return 2;
    }
    const Path dir = argv[2];
    const auto number = [&](int index, std::size_t fallback) {
        return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
    };
    if (command == "loose" && argc > 3) {
        return writeLooseFiles(dir, number(3, 0), number(4, 64)) ? 0 : 1;
    }
    if (command == "duplicates" || (command == "growth" && argc > 3)) {
        DuplicateCorpusSpec spec;
        spec.entries = number(3, spec.entries);
        if (command == "growth") {
            spec = growthCorpusSpec(spec.entries);
        }
        const DuplicateCorpusStats stats = writeDuplicateCorpus(dir, spec);
        std::printf("%zu files, %zu copies, %llu bytes\n", stats.regularFiles, stats.copies,
                    static_cast<unsigned long long>(stats.bytes));
        return stats.ok ? 0 : 1;
    }
    if (command == "pairs" && argc > 3) {
        return writePairs(dir, number(3, 0)) ? 0 : 1;
    }
    if (command == "restore") {
        std::printf("%zu put back\n", restoreFromTrash(dir));
        return 0;
    }
    if (command == "unsort") {
        unsort(dir);
        return 0;
    }
    std::fprintf(stderr, "make_corpus: unknown command or missing argument\n");
    return 2;
}
