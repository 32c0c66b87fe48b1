// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fingerprints.h"
#include "core/hash_cache.h"
#include "core/scheduler.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using Op = FaultyFileSystem::Op;

// Reference digest over the whole buffer in one call, independent of how the file is read.
std::string referenceSHA256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0f];
    }
    return text;
}

std::string patterned(std::size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

class FingerprintsTest : public ::testing::Test {
protected:
    void SetUp() override { HashCache::shared().clear(); }
    void TearDown() override {
        HashCache::shared().clear();
        LightningScheduler::shared().setMemoryPressured(false);
    }

    // Writes the file and hashes it with its real size and a fixed time.
    std::optional<std::string> sha(const Path& file, std::int64_t size, Timestamp modified,
                                   ProgressSink* sink = nullptr) {
        return lightningFastSHA256(file, size, modified, faulty, sink);
    }

    test::TempTree tree;
    FaultyFileSystem faulty;
};

TEST_F(FingerprintsTest, DigestsOfKnownContents) {
    const struct {
        const char* name;
        std::string contents;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        const Path file = tree.file(c.name, c.contents);
        EXPECT_EQ(sha(file, static_cast<std::int64_t>(c.contents.size()), fixtureTime()), c.digest)
            << c.name;
    }
}

TEST_F(FingerprintsTest, LargeFilesSpanningSeveralReadsMatchTheReference) {
    // Around the 8 MiB read size, and one with a short last piece.
    constexpr std::size_t piece = 8 * 1024 * 1024;
    for (const std::size_t size : {piece - 1, piece, piece + 1, 2 * piece + 12345}) {
        const std::string data = patterned(size, static_cast<unsigned>(size));
        const Path file = tree.file("large-" + std::to_string(size), data);
        ProgressSink sink;
        EXPECT_EQ(sha(file, static_cast<std::int64_t>(size), fixtureTime(), &sink),
                  referenceSHA256(data))
            << size;
        EXPECT_EQ(sink.bytesExamined.load(), static_cast<std::int64_t>(size)) << size;
    }
}

TEST_F(FingerprintsTest, ASmallFileAfterALargeOneOnTheSameThread) {
    // Read memory is handed back and out again; what a large file left in it must not leak into
    // the next.
    const std::string large = patterned(9 * 1024 * 1024);
    const std::string small = "tail";
    const Path largeFile = tree.file("large", large);
    const Path smallFile = tree.file("small", small);
    EXPECT_EQ(sha(largeFile, static_cast<std::int64_t>(large.size()), fixtureTime()),
              referenceSHA256(large));
    EXPECT_EQ(sha(smallFile, 4, fixtureTime()), referenceSHA256(small));
}

TEST_F(FingerprintsTest, AnUnchangedFileIsReadOnce) {
    const std::string data = patterned(100'000);
    const Path file = tree.file("once", data);
    ProgressSink sink;
    const auto first = sha(file, 100'000, fixtureTime(5), &sink);
    const auto second = sha(file, 100'000, fixtureTime(5), &sink);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, second);
    EXPECT_EQ(faulty.calls(Op::openForReading, file), 1u);
    EXPECT_EQ(sink.bytesExamined.load(), 100'000) << "a hit reads nothing";
}

TEST_F(FingerprintsTest, AChangedSizeOrTimeReadsAgain) {
    const Path file = tree.file("changing", "first contents");
    const auto first = sha(file, 14, fixtureTime(0));
    ASSERT_EQ(first, referenceSHA256("first contents"));

    // Rewritten with new contents of the same size: the caller records the new time.
    tree.file("changing", "other contents", fixtureTime(1));
    EXPECT_EQ(sha(file, 14, fixtureTime(1)), referenceSHA256("other contents"));
    EXPECT_EQ(faulty.calls(Op::openForReading, file), 2u);

    // A sub-second change of the time is a change too.
    const Timestamp slightlyLater = fixtureTime(1) + std::chrono::microseconds(1);
    EXPECT_EQ(sha(file, 14, slightlyLater), referenceSHA256("other contents"));
    EXPECT_EQ(faulty.calls(Op::openForReading, file), 3u);

    tree.file("changing", "longer contents!", fixtureTime(1));
    EXPECT_EQ(sha(file, 16, fixtureTime(1)), referenceSHA256("longer contents!"));
    EXPECT_EQ(faulty.calls(Op::openForReading, file), 4u);

    // The old key still answers from memory, without reading.
    EXPECT_EQ(sha(file, 14, fixtureTime(0)), first);
    EXPECT_EQ(faulty.calls(Op::openForReading, file), 4u);
}

TEST_F(FingerprintsTest, AnUnreadableFileGivesNothingAndLeavesTheCacheAlone) {
    const std::string data = patterned(20 * 1024 * 1024);
    const Path file = tree.file("unreadable", data);
    const auto size = static_cast<std::int64_t>(data.size());
    const Path other = tree.file("other", "other");
    ASSERT_TRUE(sha(other, 5, fixtureTime()).has_value());

    const struct {
        const char* name;
        Op op;
        std::size_t afterCalls;
    } faults[] = {
        {"open fails", Op::openForReading, 0},
        {"first read fails", Op::read, 0},
        {"a later read fails", Op::read, 1},
    };
    for (const auto& fault : faults) {
        faulty.clearFaults();
        faulty.failOn(fault.op, file, std::errc::io_error, fault.afterCalls);
        EXPECT_EQ(sha(file, size, fixtureTime()), std::nullopt) << fault.name;
        EXPECT_EQ(HashCache::shared().count(), 1u) << fault.name;
        EXPECT_EQ(HashCache::shared().get(file.native(), size, 1704067200.0), std::nullopt)
            << fault.name;
        EXPECT_EQ(lightningSampleHash(file, size, faulty), std::nullopt) << fault.name;
    }
    faulty.clearFaults();
    EXPECT_EQ(sha(file, size, fixtureTime()), referenceSHA256(data));

    const Path missing = tree.path("missing");
    EXPECT_EQ(lightningFastSHA256(missing, 1, fixtureTime()), std::nullopt);
    EXPECT_EQ(lightningSampleHash(missing, 1), std::nullopt);
}

TEST_F(FingerprintsTest, PressureDropsTheCacheSoTheFileIsReadAgain) {
    const struct {
        const char* name;
        MemoryPressureLevels levels;
        std::size_t opens;
    } cases[] = {
        {"warning", {.warning = true, .critical = false}, 2},
        {"critical", {.warning = false, .critical = true}, 2},
        {"neither", {}, 1},
    };
    for (const auto& c : cases) {
        HashCache::shared().clear();
        const Path file = tree.file(std::string("pressure-") + c.name, "contents");
        ASSERT_TRUE(sha(file, 8, fixtureTime()).has_value());
        LightningScheduler::handleMemoryPressureEvent(c.levels);
        EXPECT_EQ(sha(file, 8, fixtureTime()), referenceSHA256("contents")) << c.name;
        EXPECT_EQ(faulty.calls(Op::openForReading, file), c.opens) << c.name;
    }
}

TEST_F(FingerprintsTest, ManyWorkersHashingAtOnceAgree) {
    // More workers than may read large files at once: the others wait their turn.
    for (const std::size_t size :
         {std::size_t{3 * 1024 * 1024 + 7}, std::size_t{20 * 1024 * 1024 + 7}}) {
        const std::string data = patterned(size, static_cast<unsigned>(size));
        const Path file = tree.file("shared-" + std::to_string(size), data);
        const std::string expected = referenceSHA256(data);
        std::vector<std::thread> workers;
        for (int i = 0; i < 8; ++i) {
            workers.emplace_back([&, i] {
                for (int round = 0; round < 4; ++round) {
                    // Distinct times give distinct keys, so every round really reads.
                    const auto digest = lightningFastSHA256(file, static_cast<std::int64_t>(size),
                                                            fixtureTime(i * 10 + round));
                    EXPECT_EQ(digest, expected) << size;
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }
}

TEST_F(FingerprintsTest, AFileThatChangedSizeSinceItWasListedIsHashedAsItIsNow) {
    // The read memory is sized by the listed size; the digest must still cover the bytes there.
    constexpr std::size_t mebibyte = 1024 * 1024;
    const struct {
        std::int64_t listed;
        std::size_t actual;
    } cases[] = {
        {0, 5000},                         // listed empty
        {100, 100 * 1024},                 // grew past its buffer many times over
        {8 * mebibyte - 2, 20 * mebibyte}, // grew from just under the read size past two pieces
        {20 * mebibyte, 3000},             // shrank
    };
    for (const auto& c : cases) {
        const std::string data = patterned(c.actual, static_cast<unsigned>(c.listed));
        const Path file = tree.file("changed-" + std::to_string(c.listed), data);
        EXPECT_EQ(sha(file, c.listed, fixtureTime()), referenceSHA256(data)) << c.listed;
    }
}

// The digest comes with the file as it was opened, which is what a removal later checks against:
// read just to its listed size, and without that identity once the file turned out shorter.
TEST_F(FingerprintsTest, TheDigestCarriesTheFileAsOpened) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    const struct {
        const char* name;
        std::size_t size;
        bool shrinksAfterOpening;
    } cases[] = {
        {"one byte", 1, false},
        {"one sample piece", 4096, false},
        {"just under one read", mebibyte - 1, false},
        {"several reads", 3 * mebibyte + 5, false},
        {"shrinks after it was opened", 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HashCache::shared().clear();
        const std::string data = patterned(c.size, static_cast<unsigned>(c.size));
        const Path file = tree.file("opened-" + std::to_string(c.size), data);
        ItemIdentity before;
        ASSERT_FALSE(localFileSystem().identity(file, before));
        faulty.clearFaults();
        if (c.shrinksAfterOpening) {
            faulty.beforeNextCall(Op::read, file, [&] { std::filesystem::resize_file(file, 10); });
        }
        const auto size = static_cast<std::int64_t>(c.size);
        std::error_code why;
        const auto digest = lightningFileDigest(file, size, fixtureTime(), faulty, nullptr, &why);
        ASSERT_TRUE(digest.has_value()) << why.message();
        if (c.shrinksAfterOpening) {
            EXPECT_FALSE(digest->asOpened.has_value());
            continue;
        }
        ASSERT_TRUE(digest->asOpened.has_value());
        EXPECT_EQ(*digest->asOpened, before);
        std::string text;
        for (const std::uint8_t byte : digest->bytes) {
            static constexpr char digits[] = "0123456789abcdef";
            text += digits[byte >> 4];
            text += digits[byte & 0x0f];
        }
        EXPECT_EQ(text, referenceSHA256(data));
        // A later run finds it in the cache: the same digest, no identity, no read.
        const std::size_t opens = faulty.calls(Op::openForReading, file);
        const auto cached = lightningFileDigest(file, size, fixtureTime(), faulty, nullptr, &why);
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->bytes, digest->bytes);
        EXPECT_FALSE(cached->asOpened.has_value());
        EXPECT_EQ(faulty.calls(Op::openForReading, file), opens);
    }
}

// Sample values: equal inputs agree, so a change in a byte shows whether that byte is sampled.
class SampleTest : public FingerprintsTest {
protected:
    std::optional<std::uint64_t> sample(const std::string& name, const std::string& data) {
        const Path file = tree.file(name, data);
        return lightningSampleHash(file, static_cast<std::int64_t>(data.size()), faulty);
    }
    // Whether flipping the byte at `offset` changes the sample of a file of `size` bytes.
    bool sampled(std::size_t size, std::size_t offset) {
        const std::string data = patterned(size);
        std::string changed = data;
        changed[offset] = static_cast<char>(changed[offset] ^ 0x5a);
        const auto before = sample("s-" + std::to_string(size), data);
        const auto after =
            sample("c-" + std::to_string(size) + "-" + std::to_string(offset), changed);
        EXPECT_TRUE(before && after);
        return before != after;
    }
};

TEST_F(SampleTest, HeadOnlyUpTo8192BytesHeadAndTailFrom8193) {
    const struct {
        std::size_t size;
        std::size_t offset;
        bool sampled;
    } cases[] = {
        {1, 0, true},
        {4096, 0, true},
        {4096, 4095, true}, // sampled whole
        {4097, 4095, true},
        {4097, 4096, false}, // head only: the last byte is not read
        {8192, 4095, true},
        {8192, 4096, false},
        {8192, 8191, false},
        {8193, 4095, true},
        {8193, 4096, false}, // between the head and the tail, which starts at 4,097
        {8193, 4097, true},
        {8193, 8192, true},
        {100'000, 50'000, false},
        {100'000, 100'000 - 4096, true},
        {100'000, 100'000 - 4097, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sampled(c.size, c.offset), c.sampled)
            << "size " << c.size << ", byte " << c.offset;
    }
}

TEST_F(SampleTest, EqualContentsAgreeAndTheSizeCounts) {
    const std::string data = patterned(20'000, 3);
    EXPECT_EQ(sample("a", data), sample("b", data));
    // The same first 4,096 bytes, different sizes within the head-only range.
    EXPECT_NE(sample("short", data.substr(0, 5000)), sample("long", data.substr(0, 5001)));
}

TEST_F(SampleTest, NothingToReadBelowOneByte) {
    const Path empty = tree.file("empty", "");
    for (const std::int64_t size : {0, -1}) {
        EXPECT_EQ(lightningSampleHash(empty, size, faulty), std::uint64_t{0});
        EXPECT_EQ(lightningSampleHash(tree.path("missing"), size, faulty), std::uint64_t{0});
    }
    EXPECT_EQ(faulty.calls(Op::openForReading), 0u);
}

TEST_F(SampleTest, AFailedSeekReadsTheTailOnFromTheHead) {
    // With the seek failing, the second sample is bytes 4,096 to 8,191 instead of the last 4,096.
    const std::string data = patterned(20'000, 5);
    std::string changedEnd = data;
    changedEnd[19'999] ^= 0x11;
    std::string changedMiddle = data;
    changedMiddle[5000] ^= 0x11;
    const Path original = tree.file("original", data);
    const Path end = tree.file("end", changedEnd);
    const Path middle = tree.file("middle", changedMiddle);
    for (const Path& file : {original, end, middle}) {
        faulty.failOn(Op::seek, file, std::errc::invalid_seek);
    }
    const auto sampleOf = [&](const Path& file) {
        return lightningSampleHash(file, 20'000, faulty);
    };
    ASSERT_TRUE(sampleOf(original).has_value());
    EXPECT_EQ(sampleOf(original), sampleOf(end));
    EXPECT_NE(sampleOf(original), sampleOf(middle));
    EXPECT_GE(faulty.calls(Op::seek, original), 1u);
}

TEST_F(SampleTest, AFailedTailReadGivesNothing) {
    const std::string data = patterned(20'000, 9);
    const Path file = tree.file("tail", data);
    faulty.failOn(Op::read, file, std::errc::io_error, 1); // the head passes, the tail fails
    EXPECT_EQ(lightningSampleHash(file, 20'000, faulty), std::nullopt);
    faulty.clearFaults();
    EXPECT_TRUE(lightningSampleHash(file, 20'000, faulty).has_value());
}

} // namespace
} // namespace nuvato
