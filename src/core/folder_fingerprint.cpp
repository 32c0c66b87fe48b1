// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/folder_fingerprint.h"

#include "core/fingerprints.h"
#include "core/localized_order.h"
#include "core/platform/trash_matcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <openssl/evp.h>

namespace nuvato {
namespace {

// Walks a folder into a flat list of entries, then answers two separate questions from that list:
// how many bytes its removal frees and which SHA-256 stands for it. The byte count needs nothing
// but the list, while a fingerprint by contents goes back to the files for their digests. The
// fingerprint receives the entries without the `complete` flag, so a caller has to check that flag
// first: a partial list hashes without complaint. The small helpers fix the byte layout that is
// hashed, and changing one changes the resulting fingerprints.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Shifting takes the lowest byte first whatever the machine's own byte order: 258 (0x0102) becomes
// 02 01 00 00 00 00 00 00.
std::array<unsigned char, 8> littleEndian(std::uint64_t value) {
    std::array<unsigned char, 8> bytes{};
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

void feed(EVP_MD_CTX* context, std::uint64_t value) {
    const auto bytes = littleEndian(value);
    EVP_DigestUpdate(context, bytes.data(), bytes.size());
}

// Length first, so that no two entries can run into each other's bytes.
void feedText(EVP_MD_CTX* context, std::string_view text) {
    // The count is in bytes and always takes 8 of them, so "ab" then "c" differs from "a" then
    // "bc".
    feed(context, text.size());
    EVP_DigestUpdate(context, text.data(), text.size());
}

// The tag is hashed, so an empty file and an empty folder of the same name still differ. Values
// without a case of their own end up as 'o'.
unsigned char typeTag(ItemType type) {
    switch (type) {
    case ItemType::regular:
        return 'f';
    case ItemType::directory:
        return 'd';
    case ItemType::symlink:
        return 'l';
    case ItemType::other:
        break;
    }
    return 'o';
}

// The link test comes first, so an item flagged both as link and as directory counts as a link. A
// missing flag counts as false; with none set the item is `other`.
ItemType typeOf(const ResourceValues& values) {
    if (values.isSymbolicLink.value_or(false)) {
        return ItemType::symlink;
    }
    if (values.isDirectory.value_or(false)) {
        return ItemType::directory;
    }
    if (values.isRegularFile.value_or(false)) {
        return ItemType::regular;
    }
    return ItemType::other;
}

} // namespace

// An item that fails once the walk is under way does not end it: the item is left out or its
// insides are missing, `complete` turns false, and the rest is still collected.
std::optional<FolderContents> collectFolderContents(const Path& folder, FileSystem& fs,
                                                    std::error_code* why,
                                                    const TrashMatcher* neverWalked) {
    FolderContents contents;
    const auto incomplete = [&contents](const Path& path, std::error_code ec) {
        // Later failures leave the first path and reason in place. An empty error code becomes
        // io_error, so an incomplete result never carries a code that means success.
        if (contents.complete) {
            contents.problemPath = path;
            contents.problem = ec ? ec : std::make_error_code(std::errc::io_error);
        }
        contents.complete = false;
    };
    // Everything that would go along with the folder.
    WalkOptions options;
    options.skipHidden = false;
    options.skipPackageDescendants = false;
    options.onError = incomplete;
    std::error_code ec;
    auto walk = fs.walk(folder, options, ec);
    if (!walk) {
        if (why != nullptr) {
            *why = ec ? ec : std::make_error_code(std::errc::io_error);
        }
        return std::nullopt;
    }
    const std::string prefix = folder.native() + "/";
    while (auto entry = walk->next()) {
        if (!entry->values) {
            incomplete(entry->path, std::make_error_code(std::errc::io_error));
            continue;
        }
        const ResourceValues& values = *entry->values;
        // Without an id the folder cannot be matched and is walked like others. A match gets no
        // entry of its own, and its descendants must be skipped before the next call to next().
        if (neverWalked != nullptr && values.isDirectory.value_or(false) && values.id &&
            neverWalked->isNeverWalk(*values.id)) {
            contents.holdsNeverWalked = true;
            walk->skipDescendants();
            continue;
        }
        std::string rel = entry->path.native();
        // For the folder "/a/b", "/a/b/c/d.txt" becomes "c/d.txt", which keeps the folder's own
        // place out of the fingerprint.
        if (rel.starts_with(prefix)) {
            rel.erase(0, prefix.size());
        }
        // The path is moved out of the walk entry here, so the code below uses item.fullURL. A
        // missing link count becomes 1, which bytesFreedWithFolder takes as a file with no other
        // name.
        FolderFileEntry item{.rel = std::move(rel),
                             .type = typeOf(values),
                             .size = values.fileSize.value_or(0),
                             .mtime = values.contentModified.value_or(distantPast()),
                             .fullURL = std::move(entry->path),
                             .linkTarget = {},
                             .id = values.id,
                             .linkCount = values.linkCount.value_or(1)};
        if (item.type == ItemType::symlink) {
            if (const std::error_code linkError =
                    fs.readLinkTarget(item.fullURL, item.linkTarget)) {
                incomplete(item.fullURL, linkError);
                continue;
            }
        }
        contents.entries.push_back(std::move(item));
    }
    return contents;
}

std::int64_t bytesFreedWithFolder(const std::vector<FolderFileEntry>& entries) {
    // A file whose every name lies below the folder goes with it, once; one with a name elsewhere
    // keeps its contents there.
    std::map<FileId, std::uint64_t> namesInside;
    // Names of one file can lie far apart in the list, so they are all counted before a size is
    // added.
    for (const FolderFileEntry& entry : entries) {
        if (entry.type == ItemType::regular && entry.id && entry.linkCount > 1) {
            ++namesInside[*entry.id];
        }
    }
    std::int64_t freed = 0;
    for (const FolderFileEntry& entry : entries) {
        if (entry.type != ItemType::regular) {
            continue;
        }
        // Without an id, other names cannot be recognised, so the file counts in full.
        if (entry.linkCount <= 1 || !entry.id) {
            freed += entry.size;
            continue;
        }
        auto found = namesInside.find(*entry.id);
        // With a link count of 3 and two names inside, 2 >= 3 fails and nothing is added. With
        // three inside, the first adds the size, and the erased record makes the other two add
        // nothing.
        if (found != namesInside.end() && found->second >= entry.linkCount) {
            freed += entry.size;
            namesInside.erase(found); // counted once
        }
    }
    return freed;
}

// Takes the entries by value, so sorting leaves the caller's list in walk order.
std::optional<std::string> folderFingerprint(std::vector<FolderFileEntry> entries, FileSystem& fs,
                                             ProgressSink* sink, FingerprintDepth depth,
                                             UnreadableEntry* unreadable) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Names that compare as equal in the localized order are settled by their bytes; otherwise
        // their walk order would leak into the hash.
        const int order = localizedStandardCompare(a.rel, b.rel);
        return order != 0 ? order < 0 : a.rel < b.rel;
    });
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    for (const FolderFileEntry& entry : entries) {
        const unsigned char tag = typeTag(entry.type);
        EVP_DigestUpdate(context.get(), &tag, 1);
        feedText(context.get(), entry.rel);
        if (entry.type == ItemType::symlink) {
            feedText(context.get(), entry.linkTarget);
        }
        // Folders and other items are done after tag and name, links after their text.
        if (entry.type != ItemType::regular) {
            continue;
        }
        feed(context.get(), static_cast<std::uint64_t>(entry.size));
        // This branch opens no file. The inode makes a file replaced by another of equal size and
        // time show up; a missing id is hashed as 0.
        if (depth == FingerprintDepth::metadata) {
            feed(context.get(),
                 static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                entry.mtime.time_since_epoch())
                                                .count()));
            feed(context.get(), entry.id ? entry.id->inode : 0);
            continue;
        }
        std::error_code why;
        const auto digest =
            lightningFastSHA256(entry.fullURL, entry.size, entry.mtime, fs, sink, &why);
        // One unreadable file voids the whole fingerprint, since skipping it could make two
        // different folders look equal.
        if (!digest) {
            if (unreadable != nullptr) {
                *unreadable = UnreadableEntry{entry.fullURL, why};
            }
            return std::nullopt;
        }
        // The digest has a fixed 64 characters, so it needs no length before it.
        EVP_DigestUpdate(context.get(), digest->data(), digest->size());
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), bytes.data(), &length) != 1) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating zero; just the digits are appended, so byte 10 adds "0a"
        // and the 32 bytes give 64 characters.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text.append(pair, 2);
    }
    return text;
}

} // namespace nuvato
