#include "core/folder_fingerprint.h"

#include "core/fingerprints.h"
#include "core/localized_order.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>

namespace nuvato {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<FolderContents> collectFolderContents(const Path& folder, FileSystem& fs) {
    FolderContents contents;
    WalkOptions options; // hidden items skipped, packages not entered
    options.onError = [&contents](const Path&, std::error_code) { contents.complete = false; };
    std::error_code ec;
    auto walk = fs.walk(folder, options, ec);
    if (!walk) {
        return std::nullopt;
    }
    const std::string prefix = folder.native() + "/";
    while (auto entry = walk->next()) {
        if (!entry->values) {
            contents.complete = false;
            continue;
        }
        const ResourceValues& values = *entry->values;
        if (!values.isRegularFile.value_or(false)) {
            continue;
        }
        std::string rel = entry->path.native();
        if (rel.starts_with(prefix)) {
            rel.erase(0, prefix.size());
        }
        contents.entries.push_back(FolderFileEntry{std::move(rel), values.fileSize.value_or(0),
                                                   values.contentModified.value_or(distantPast()),
                                                   std::move(entry->path)});
    }
    return contents;
}

std::optional<std::string> folderFingerprint(std::vector<FolderFileEntry> entries, FileSystem& fs,
                                             ProgressSink* sink) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.rel, b.rel) < 0;
    });
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    for (const FolderFileEntry& entry : entries) {
        const auto digest = lightningFastSHA256(entry.fullURL, entry.size, entry.mtime, fs, sink);
        if (!digest) {
            return std::nullopt;
        }
        std::array<unsigned char, 8> size{};
        auto value = static_cast<std::uint64_t>(entry.size);
        for (auto& byte : size) {
            byte = static_cast<unsigned char>(value & 0xFF);
            value >>= 8;
        }
        EVP_DigestUpdate(context.get(), entry.rel.data(), entry.rel.size());
        EVP_DigestUpdate(context.get(), size.data(), size.size());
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
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text.append(pair, 2);
    }
    return text;
}

} // namespace nuvato
