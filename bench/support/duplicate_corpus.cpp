// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/duplicate_corpus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvato::bench {
namespace {

// Builds a reproducible tree for duplicate finders and can put trashed files back. plan() decides
// on one thread, from a seeded generator, what each index becomes; writeDuplicateCorpus() then
// makes the folders, adds up the statistics and lets workers write the entries. A path follows
// from the entry's index and the bytes from its content number, so the order in which workers
// finish does not change the tree. restoreFromTrash() needs no plan and works from the trash's
// info files alone.
enum class Kind : std::uint8_t { original, copy, nearMiss, empty, link };

struct Planned {
    Kind kind = Kind::original;
    std::uint8_t variant = 0;  // near misses: which of the pair (its middle byte differs)
    std::uint32_t content = 0; // whose bytes: the index of the original
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since 1970
};

constexpr std::array<const char*, 8> extensions = {".jpg", ".pdf", ".txt",  ".mp3",
                                                   ".dat", ".png", ".docx", ".zip"};

// Puts 64 leaf folders under each top folder. With 100 files per folder, index 12345 lies in
// folder 123, which is d001/s59 (123 / 64 = 1, 123 % 64 = 59). filesPerFolder must not be 0.
Path folderOf(const Path& root, std::size_t index, std::size_t filesPerFolder) {
    const std::size_t folder = index / filesPerFolder;
    char top[32];
    char sub[32];
    std::snprintf(top, sizeof top, "d%03zu", folder / 64);
    std::snprintf(sub, sizeof sub, "s%02zu", folder % 64);
    return root / top / sub;
}

Path pathOf(const Path& root, std::size_t index, std::size_t filesPerFolder) {
    char name[32];
    // The extension follows the index, not the content, so a copy may end differently from its
    // original.
    std::snprintf(name, sizeof name, "f%07zu%s", index, extensions[index % extensions.size()]);
    return folderOf(root, index, filesPerFolder) / name;
}

// Spreads neighbouring inputs far apart, so that content numbers 1 and 2 do not start similar byte
// streams.
std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::vector<Planned> plan(const DuplicateCorpusSpec& spec,
                          std::vector<std::uint32_t>& linkTargets) {
    // Every choice draws from this one generator in a fixed order. An added, dropped or moved draw
    // changes all entries after it, even with the same seed.
    std::mt19937_64 random(spec.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double logMin = std::log(static_cast<double>(spec.minSize));
    const double logMax = std::log(static_cast<double>(spec.maxSize));
    std::vector<Planned> entries(spec.entries);
    std::vector<std::uint32_t> originals;
    std::size_t largeCopied = 0;
    // Runs parallel to the entries; a value has meaning only where the entry is a link.
    linkTargets.assign(spec.entries, 0);
    const std::int64_t base = 1672531200; // 2023-01-01
    for (std::size_t i = 0; i < spec.entries; ++i) {
        Planned& p = entries[i];
        p.modified = base + static_cast<std::int64_t>(random() % (365 * 86400));
        const double r = unit(random);
        double edge = spec.emptyShare;
        if (i < spec.largeFiles) {
            // 8 plus 0 to 24, shifted to MiB. Large files take the first indices and are always
            // originals, which the choice of copy sources below relies on.
            p.size = (8ULL + random() % 25) << 20;
        } else if (r < edge) {
            p.kind = Kind::empty;
            continue;
        } else if (r < (edge += spec.linkShare) && !originals.empty()) {
            p.kind = Kind::link;
            linkTargets[i] = originals[random() % originals.size()];
            continue;
        } else if (r < (edge += spec.nearMissShare) && i + 1 < spec.entries) {
            // At least 20000 bytes keep the differing middle byte, at 10000 or later, well outside
            // the first and last 4 KiB.
            const std::uint64_t size =
                std::max<std::uint64_t>(20000, spec.minSize + random() % spec.maxSize);
            p = Planned{Kind::nearMiss, 0, static_cast<std::uint32_t>(i), size, p.modified};
            // The partner takes the next slot with the same content number and size, which is why
            // the test above needs i + 1 to exist and the index is advanced past it. Neither one
            // joins the originals, so no copy or link refers to a near miss.
            entries[i + 1] =
                Planned{Kind::nearMiss, 1, static_cast<std::uint32_t>(i), size, p.modified + 60};
            ++i;
            continue;
        } else if (r < edge + spec.copyShare && !originals.empty()) {
            // Half of the large originals get one copy each, spread over the tree.
            std::uint32_t source = originals[random() % originals.size()];
            if (largeCopied < spec.largeFiles / 2 && i % 997 == 0) {
                // With 8 large files this names sources 0, 2, 4 and 6 in turn. It applies only
                // when a copy falls on a multiple of 997, so a small corpus may get fewer; the
                // random draw above can also pick a large file.
                source = static_cast<std::uint32_t>(2 * largeCopied++);
            }
            p.kind = Kind::copy;
            p.content = entries[source].content;
            p.size = entries[source].size;
            continue;
        } else {
            // Even steps in the logarithm make small files as likely per doubling as big ones:
            // from 512 to 163840 bytes, a draw of 0.5 gives 9158. minSize must be above 0 for its
            // logarithm to be finite.
            p.size =
                static_cast<std::uint64_t>(std::exp(logMin + unit(random) * (logMax - logMin)));
        }
        p.content = static_cast<std::uint32_t>(i);
        originals.push_back(static_cast<std::uint32_t>(i));
    }
    return entries;
}

bool writeFile(const Path& path, const Planned& p, std::vector<std::uint64_t>& buffer) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    // The generator below would stay at zero if it started there; the mixed value of a 32-bit
    // content number is never zero.
    std::uint64_t state = splitMix(p.content + 1);
    const std::uint64_t middle = p.size / 2;
    for (std::uint64_t written = 0; written < p.size && ok;) {
        const std::uint64_t piece = std::min<std::uint64_t>(p.size - written, buffer.size() * 8);
        // Rounded up to whole words. Only the last piece can end inside a word, so the stream does
        // not depend on where pieces are cut.
        for (std::size_t w = 0; w < (piece + 7) / 8; ++w) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            buffer[w] = state;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        // The middle lies in exactly one piece. The flip touches the buffer and not the
        // generator's state, so all other bytes stay equal to the partner's.
        if (p.kind == Kind::nearMiss && p.variant == 1 && middle >= written &&
            middle < written + piece) {
            bytes[middle - written] ^= 0xFF;
        }
        // write() may take fewer bytes than offered, so the rest is offered again.
        for (std::uint64_t done = 0; done < piece;) {
            const ssize_t n = ::write(fd, bytes + done, piece - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::uint64_t>(n);
        }
        written += piece;
    }
    // Set after the last write, which would otherwise move the modification time to now.
    const timespec times[2] = {{p.modified, 0}, {p.modified, 0}};
    // The call stands before "&& ok" so that it runs even after a failure; the same order below
    // makes sure the descriptor is closed.
    ok = ::futimens(fd, times) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

} // namespace

DuplicateCorpusSpec growthCorpusSpec(std::size_t entries) {
    DuplicateCorpusSpec spec;
    spec.entries = entries;
    spec.minSize = 256;
    spec.maxSize = 16 * 1024;
    spec.largeFiles = 0;
    return spec;
}

DuplicateCorpusStats writeDuplicateCorpus(const Path& root, const DuplicateCorpusSpec& spec,
                                          unsigned threads) {
    std::vector<std::uint32_t> linkTargets;
    const std::vector<Planned> entries = plan(spec, linkTargets);
    DuplicateCorpusStats stats;
    std::error_code ec;
    // Rounded up: 250 entries at 100 per folder need 3 folders.
    const std::size_t folders = (spec.entries + spec.filesPerFolder - 1) / spec.filesPerFolder;
    for (std::size_t f = 0; f < folders; ++f) {
        std::filesystem::create_directories(
            folderOf(root, f * spec.filesPerFolder, spec.filesPerFolder), ec);
        if (ec) {
            stats.ok = false;
            return stats;
        }
    }
    // Adds the top folders to the leaves: 130 leaves need 3 tops, 133 in all.
    stats.folders = folders + (folders + 63) / 64;
    for (const Planned& p : entries) {
        if (p.kind == Kind::link) {
            ++stats.links;
            continue;
        }
        ++stats.regularFiles;
        stats.bytes += p.size;
        stats.copies += p.kind == Kind::copy ? 1 : 0;
        stats.emptyFiles += p.kind == Kind::empty ? 1 : 0;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(threads, 1U); ++t) {
        workers.emplace_back([&] {
            std::vector<std::uint64_t> buffer(1 << 17); // 1 MiB
            for (;;) {
                // The atomic step hands each block of 256 entries to one worker only; a worker
                // that gets a start past the end is done.
                const std::size_t begin = next.fetch_add(256);
                if (begin >= entries.size()) {
                    return;
                }
                const std::size_t end = std::min(begin + 256, entries.size());
                for (std::size_t i = begin; i < end; ++i) {
                    const Path path = pathOf(root, i, spec.filesPerFolder);
                    bool done = true;
                    if (entries[i].kind == Kind::link) {
                        const Path target = pathOf(root, linkTargets[i], spec.filesPerFolder);
                        // The target may not be written yet, which symlink() does not mind.
                        done = ::symlink(target.c_str(), path.c_str()) == 0;
                    } else {
                        done = writeFile(path, entries[i], buffer);
                    }
                    if (!done) {
                        ok = false;
                    }
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    stats.ok = ok;
    return stats;
}

namespace {

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound lets an escape stand at the very end of the text: "a%20" becomes "a" and a
        // blank. A "%" with fewer than two characters after it is kept as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::size_t restoreFromTrash(const Path& trash) {
    std::size_t restored = 0;
    std::error_code ec;
    for (const auto& info : std::filesystem::directory_iterator(trash / "info", ec)) {
        std::ifstream in(info.path());
        std::string line;
        std::string original;
        while (std::getline(in, line)) {
            if (line.starts_with("Path=")) {
                original = percentDecoded(std::string_view(line).substr(5));
            }
        }
        // stem() drops only the last suffix, so "a.jpg.trashinfo" leads to "files/a.jpg".
        const Path item = trash / "files" / info.path().stem();
        if (!original.empty() && ::rename(item.c_str(), original.c_str()) == 0) {
            ++restored;
        }
        ::unlink(info.path().c_str());
    }
    return restored;
}

} // namespace nuvato::bench
