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
#include <string_view>
#include <xxhash.h>

namespace nuvato {
namespace {

constexpr std::size_t fullReadSize = 1024 * 1024;
constexpr std::size_t overlapFromSize = 2 * fullReadSize;
constexpr std::size_t smallestReadSize = 64 * 1024;
constexpr std::size_t sampleSize = 4096;
constexpr std::int64_t tailFromSize = 2 * sampleSize + 1;
static_assert(wholeSampleLimit == sampleSize);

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

bool parseDigest(std::string_view text, std::array<std::uint8_t, 32>& digest) {
    if (text.size() != 2 * digest.size()) {
        return false;
    }
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// A handle's read fills the span unless the file ends first, so one read says it all.
std::error_code readUpTo(ReadHandle& handle, std::byte* into, std::size_t wanted,
                         std::size_t& got) {
    got = 0;
    return handle.read(std::span(into, wanted), got);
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

std::optional<FileDigest> lightningFileDigest(const Path& file, std::int64_t size,
                                              Timestamp modified, FileSystem& fs,
                                              ProgressSink* sink, std::error_code* why,
                                              DigestCaching caching) {
    const auto failed = [why](std::error_code ec) -> std::optional<FileDigest> {
        if (why != nullptr) {
            *why = ec ? ec : std::make_error_code(std::errc::io_error);
        }
        return std::nullopt;
    };
    const std::string& path = file.native();
    const double mtime = secondsSince1970(modified);
    HashCache& cache = HashCache::shared();
    if (caching == DigestCaching::use) {
        if (auto cached = cache.get(path, size, mtime)) {
            FileDigest digest;
            if (parseDigest(*cached, digest.bytes)) {
                return digest;
            }
        }
    }

    std::error_code ec;
    const auto handle = fs.openForReading(file, ec);
    if (!handle || ec) {
        return failed(ec);
    }
    FileDigest result;
    result.asOpened = handle->openedIdentity();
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
    // Opened at the size asked for and smaller than one piece: one read of just that size.
    const bool exactly = result.asOpened && result.asOpened->size == size && size > 0 &&
                         size < static_cast<std::int64_t>(fullReadSize);
    // Otherwise no buffer much larger than the file: one byte over its size lets the first read
    // take it all and tell its end. A file that grew since it was listed is still read to its
    // end, in pieces of at least 64 KiB so that one listed as empty is not read byte by byte.
    const std::size_t bufferSize =
        exactly ? static_cast<std::size_t>(size)
        : size < static_cast<std::int64_t>(fullReadSize)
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
    std::error_code readError;
    if (exactly) {
        std::size_t got = 0;
        readError = handle->read(first, got);
        if (!readError && !feed(first.first(got))) {
            readError = std::make_error_code(std::errc::operation_canceled);
        }
        if (got < first.size()) {
            result.asOpened.reset(); // it shrank since it was opened: no longer as opened
        }
    } else {
        // From two pieces on, the next piece is read while this one is hashed.
        std::optional<ReadBuffer> secondBuffer;
        if (size >= static_cast<std::int64_t>(overlapFromSize)) {
            secondBuffer.emplace(fullReadSize);
        }
        const std::span<std::byte> second =
            secondBuffer ? secondBuffer->bytes() : std::span<std::byte>();
        readError = second.empty() ? readInPieces(*handle, first, feed)
                                   : readAhead(*handle, first, second, feed);
    }
    if (readError) {
        return failed(readError);
    }
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context, result.bytes.data(), &digestLength) != 1 ||
        digestLength != result.bytes.size()) {
        return failed({});
    }
    if (caching == DigestCaching::use) {
        cache.set(path, size, mtime, hexText(result.bytes.data(), digestLength));
    }
    return result;
}

std::optional<std::string> lightningFastSHA256(const Path& file, std::int64_t size,
                                               Timestamp modified, FileSystem& fs,
                                               ProgressSink* sink, std::error_code* why) {
    const auto digest = lightningFileDigest(file, size, modified, fs, sink, why);
    if (!digest) {
        return std::nullopt;
    }
    return hexText(digest->bytes.data(), static_cast<unsigned int>(digest->bytes.size()));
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

    // No more than the listed size: the read that fills it needs no second one to find the end.
    const std::size_t head = static_cast<std::size_t>(std::min<std::int64_t>(size, sampleSize));
    std::size_t got = 0;
    if (const std::error_code readError = readUpTo(*handle, input.data() + length, head, got)) {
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
