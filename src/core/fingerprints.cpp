// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fingerprints.h"

#include "core/hash_cache.h"
#include "core/platform/read_buffer.h"
#include "core/read_ahead.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <random>
#include <semaphore>
#include <xxhash.h>

namespace nuvato {
namespace {

constexpr std::size_t fullReadSize = 1024 * 1024;
constexpr std::size_t overlapFromSize = 2 * fullReadSize;
constexpr std::size_t smallestReadSize = 64 * 1024;
constexpr std::size_t sampleSize = 4096;
constexpr std::int64_t tailFromSize = 2 * sampleSize + 1;

// How many files at once may be read with full-size buffers (two each when read ahead). Hashing
// a large file is bound by the disk's or the memory's bandwidth, so more at once gains little,
// and this keeps the read memory of many hashing threads to a few full buffers.
constexpr std::ptrdiff_t largeReadersAtOnce = 2;

std::counting_semaphore<largeReadersAtOnce>& largeReaders() {
    static std::counting_semaphore<largeReadersAtOnce> slots(largeReadersAtOnce);
    return slots;
}

// Holds one of the slots for large reads while it lives.
class LargeReadSlot {
public:
    LargeReadSlot() { largeReaders().acquire(); }
    ~LargeReadSlot() { largeReaders().release(); }
    LargeReadSlot(const LargeReadSlot&) = delete;
    LargeReadSlot& operator=(const LargeReadSlot&) = delete;
};

// Fetched once: OpenSSL 3 otherwise looks the algorithm up again on every initialisation.
const EVP_MD* sha256Algorithm() {
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

EVP_MD_CTX* digestContext() {
    thread_local std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    return context.get();
}

std::string hexText(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(std::size_t{length} * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

// Reads until `wanted` bytes are in or the file ends; a short read is not the end of a file.
std::error_code readUpTo(ReadHandle& handle, std::byte* into, std::size_t wanted,
                         std::size_t& got) {
    got = 0;
    while (got < wanted) {
        std::size_t bytesRead = 0;
        if (const auto ec = handle.read(std::span(into + got, wanted - got), bytesRead)) {
            return ec;
        }
        if (bytesRead == 0) {
            break;
        }
        got += bytesRead;
    }
    return {};
}

// Drawn once per process: sample values are only ever compared within one run.
XXH64_hash_t sampleSeed() {
    static const XXH64_hash_t seed = [] {
        std::random_device source;
        return (static_cast<XXH64_hash_t>(source()) << 32) ^ source();
    }();
    return seed;
}

} // namespace

std::optional<std::string> lightningFastSHA256(const Path& file, std::int64_t size,
                                               Timestamp modified, FileSystem& fs,
                                               ProgressSink* sink, std::error_code* why) {
    const auto failed = [why](std::error_code ec) -> std::optional<std::string> {
        if (why != nullptr) {
            *why = ec ? ec : std::make_error_code(std::errc::io_error);
        }
        return std::nullopt;
    };
    const std::string& path = file.native();
    const double mtime = secondsSince1970(modified);
    HashCache& cache = HashCache::shared();
    if (auto cached = cache.get(path, size, mtime)) {
        return cached;
    }

    std::error_code ec;
    const auto handle = fs.openForReading(file, ec);
    if (!handle || ec) {
        return failed(ec);
    }
    EVP_MD_CTX* context = digestContext();
    if (context == nullptr || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1) {
        return failed(std::make_error_code(std::errc::not_enough_memory));
    }
    const auto feed = [&](std::span<const std::byte> piece) {
        if (EVP_DigestUpdate(context, piece.data(), piece.size()) != 1) {
            return false;
        }
        addBytesExamined(sink, static_cast<std::int64_t>(piece.size()));
        return true;
    };
    // No buffer much larger than the file: one byte over its size lets the first read take it
    // all and the next return nothing. A file that grew since it was listed is still read to its
    // end, in pieces of at least 64 KiB so that one listed as empty is not read byte by byte.
    const std::size_t bufferSize =
        size < static_cast<std::int64_t>(fullReadSize)
            ? std::max<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1,
                                    smallestReadSize)
            : fullReadSize;
    std::optional<LargeReadSlot> slot;
    if (bufferSize == fullReadSize) {
        slot.emplace();
    }
    const ReadBuffer firstBuffer(bufferSize);
    const std::span<std::byte> first = firstBuffer.bytes();
    if (first.empty()) {
        return failed(std::make_error_code(std::errc::not_enough_memory));
    }
    // From two pieces on, the next piece is read while this one is hashed.
    std::optional<ReadBuffer> secondBuffer;
    if (size >= static_cast<std::int64_t>(overlapFromSize)) {
        secondBuffer.emplace(fullReadSize);
    }
    const std::span<std::byte> second =
        secondBuffer ? secondBuffer->bytes() : std::span<std::byte>();
    const std::error_code readError = second.empty() ? readInPieces(*handle, first, feed)
                                                     : readAhead(*handle, first, second, feed);
    if (readError) {
        return failed(readError);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context, digest, &digestLength) != 1) {
        return failed({});
    }
    std::string text = hexText(digest, digestLength);
    cache.set(path, size, mtime, text);
    return text;
}

std::optional<std::uint64_t> lightningSampleHash(const Path& file, std::int64_t size,
                                                 FileSystem& fs, std::error_code* why) {
    const auto failed = [why](std::error_code ec) -> std::optional<std::uint64_t> {
        if (why != nullptr) {
            *why = ec ? ec : std::make_error_code(std::errc::io_error);
        }
        return std::nullopt;
    };
    if (size < 1) {
        return std::uint64_t{0};
    }
    std::error_code ec;
    const auto handle = fs.openForReading(file, ec);
    if (!handle || ec) {
        return failed(ec);
    }
    // The hasher's input, in order: the size as 8 bytes, the head, and for larger files the tail.
    std::array<std::byte, sizeof(std::int64_t) + 2 * sampleSize> input;
    const std::int64_t sizeField = size;
    std::memcpy(input.data(), &sizeField, sizeof sizeField);
    std::size_t length = sizeof sizeField;

    std::size_t got = 0;
    if (const std::error_code readError =
            readUpTo(*handle, input.data() + length, sampleSize, got)) {
        return failed(readError);
    }
    length += got;
    if (size >= tailFromSize) {
        // A failed seek is passed over: the tail is then read on from where the head ended.
        [[maybe_unused]] const auto seekError =
            handle->seek(static_cast<std::uint64_t>(size) - sampleSize);
        if (const std::error_code readError =
                readUpTo(*handle, input.data() + length, sampleSize, got)) {
            return failed(readError);
        }
        length += got;
    }
    return static_cast<std::uint64_t>(XXH3_64bits_withSeed(input.data(), length, sampleSeed()));
}

} // namespace nuvato
