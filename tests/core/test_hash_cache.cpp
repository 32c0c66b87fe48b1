// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/hash_cache.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

// Checks a process-wide cache that finds a file's digest by a text key made of path, size and
// modification time. The first tests fix the text of the key, since two times that share a text
// would share an entry. The others store and look up digests to show what is accepted, when the
// whole cache is emptied, and that threads can use it together. As the cache outlives a test, the
// fixture clears it before and after each one.
const std::string digestA(64, 'a');
const std::string digestB(64, 'b');

class HashCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.clear(); }
    void TearDown() override { cache.clear(); }
    HashCache& cache = HashCache::shared();
};

TEST_F(HashCacheTest, KeyIsPathSizeAndShortestTimeText) {
    const double inf = std::numeric_limits<double>::infinity();
    // Times use the fewest digits that read back to the same double. Near 1.7e9 neighbouring
    // doubles are about 2.4e-7 apart, so 1704067200.123456789 needs just seven decimals. Whole
    // numbers in positional form end in ".0".
    const struct {
        std::string path;
        std::int64_t size;
        double mtime;
        std::string key;
    } cases[] = {
        {"/a/b.txt", 10, 1704067200.0, "/a/b.txt:10:1704067200.0"},
        {"/a/b.txt", 10, 1704067200.5, "/a/b.txt:10:1704067200.5"},
        {"/a/b.txt", 10, 1704067200.123456789, "/a/b.txt:10:1704067200.1234567"},
        // A round time stays in positional notation, as shorter exponent forms would not.
        {"/a/b.txt", 10, 1700000000.0, "/a/b.txt:10:1700000000.0"},
        {"/a/b.txt", 10, 1.5e9, "/a/b.txt:10:1500000000.0"},
        {"/x", 0, 0.0, "/x:0:0.0"},
        {"/x", 0, -0.0, "/x:0:-0.0"},
        {"/x", -1, -1.5, "/x:-1:-1.5"},
        {"/x", 1, 0.1, "/x:1:0.1"},
        {"/x", 1, 1e-7, "/x:1:1e-07"},
        {"/x", 1, 1e300, "/x:1:1e+300"},
        {"/x", 1, inf, "/x:1:inf"},
        {"/x", 1, -inf, "/x:1:-inf"},
        {"/x", 1, std::nan(""), "/x:1:nan"},
        {"/x", INT64_MAX, 1.0, "/x:9223372036854775807:1.0"},
        // The path's bytes as they are: colons, and a name that is not UTF-8.
        {"/a:b/caf\xe9", 3, 2.0, "/a:b/caf\xe9:3:2.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashCache::key(c.path, c.size, c.mtime), c.key) << c.key;
    }
}

TEST_F(HashCacheTest, TimeTextReadsBackToTheSameDouble) {
    // A fixed seed gives the same times in each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> times(0.0, 4e9);
    for (int i = 0; i < 10'000; ++i) {
        // Realistic times with nanosecond fractions, and arbitrary bit patterns.
        double mtime = times(random);
        if (i % 2 == 1) {
            const std::uint64_t bits = random();
            // Copying the bytes is the defined way to view an integer's bits as a double.
            std::memcpy(&mtime, &bits, sizeof mtime);
            // Infinities and NaN are left out; NaN would fail the comparison below, as it is not
            // equal to itself.
            if (!std::isfinite(mtime)) {
                continue;
            }
        }
        const std::string key = HashCache::key("/p", 1, mtime);
        const std::string text = key.substr(std::string("/p:1:").size());
        double readBack = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), readBack);
        ASSERT_EQ(result.ec, std::errc()) << text;
        // The parser must reach the end of the text, or trailing characters would go unnoticed.
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(readBack, mtime) << text;
    }
}

TEST_F(HashCacheTest, HitOnlyForTheSamePathSizeAndTime) {
    cache.set("/f", 100, 5.25, digestA);
    EXPECT_EQ(cache.get("/f", 100, 5.25), digestA);
    EXPECT_EQ(cache.get("/f", 101, 5.25), std::nullopt);
    // A billionth of a second is far above the spacing of doubles near 5, so this is a different
    // key.
    EXPECT_EQ(cache.get("/f", 100, 5.250000001), std::nullopt);
    EXPECT_EQ(cache.get("/g", 100, 5.25), std::nullopt);

    cache.set("/f", 100, 5.25, digestB); // a later store replaces
    EXPECT_EQ(cache.get("/f", 100, 5.25), digestB);
    EXPECT_EQ(cache.count(), 1u);

    cache.clear();
    EXPECT_EQ(cache.get("/f", 100, 5.25), std::nullopt);
    EXPECT_EQ(cache.count(), 0u);
}

TEST_F(HashCacheTest, DigestsComeBackAsStoredAndOtherTextIsNotHeld) {
    // Varied digits would reveal a swapped or lost digit, which a digest of one repeated letter
    // could hide.
    const std::string mixed = "0123456789abcdef00ff7f80a5c3e1d2b4f6978695a4b3c2d1e0f0e1d2c3b4a5";
    cache.set("/digest", 1, 1.0, mixed);
    EXPECT_EQ(cache.get("/digest", 1, 1.0), mixed);
    const std::vector<std::pair<std::string, std::string>> notDigests = {
        {"one digit short", std::string(63, 'a')},
        {"one digit over", std::string(65, 'a')},
        {"not hexadecimal", std::string(64, 'g')},
        {"capital digits", std::string(64, 'A')},
        {"empty", ""},
    };
    for (const auto& [name, text] : notDigests) {
        cache.set("/other", 1, 1.0, text);
        EXPECT_EQ(cache.get("/other", 1, 1.0), std::nullopt) << name;
    }
    // Just the valid digest stored first is left.
    EXPECT_EQ(cache.count(), 1u);
}

TEST_F(HashCacheTest, StoringPastTheLimitDropsEverythingFirst) {
    // The size changes with i, which makes each key distinct and fills the cache exactly to its
    // limit.
    const auto fill = [&] {
        for (std::int64_t i = 0; i < HashCache::maxEntries; ++i) {
            cache.set("/file", i, 1.0, digestA);
        }
    };
    fill();
    // Reaching the limit drops nothing yet; the next store does.
    EXPECT_EQ(cache.count(), static_cast<std::size_t>(HashCache::maxEntries));
    EXPECT_EQ(cache.get("/file", 0, 1.0), digestA);
    EXPECT_EQ(cache.get("/file", HashCache::maxEntries - 1, 1.0), digestA);

    cache.set("/new", 1, 1.0, digestB);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.get("/new", 1, 1.0), digestB);
    EXPECT_EQ(cache.get("/file", 0, 1.0), std::nullopt);

    // Full means full, also for a key already held: no per-entry eviction.
    cache.clear();
    fill();
    // Replacing an entry of a full cache also empties it first, so the count falls to 1.
    cache.set("/file", 5, 1.0, digestB);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.get("/file", 5, 1.0), digestB);
}

TEST_F(HashCacheTest, ManyThreadsStoreLookUpAndClearAtOnce) {
    std::atomic<bool> stop{false};
    std::thread clearer([&] {
        while (!stop.load()) {
            cache.clear();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::string path = "/t" + std::to_string(t);
            // Each thread has its own path and its own letter, so a digest that came from another
            // thread would be recognized.
            const std::string digest(64, static_cast<char>('a' + t));
            for (int i = 0; i < 5000; ++i) {
                cache.set(path, i, 1.0, digest);
                const auto found = cache.get(path, i, 1.0);
                // Gone when the clearer came in between, never someone else's digest.
                ASSERT_TRUE(!found || *found == digest);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The clearer is stopped after the writers have finished, so that clearing can overlap their
    // whole run.
    stop.store(true);
    clearer.join();
    // An upper bound of 40,000 keys, because the final count depends on when the last clear
    // happened.
    EXPECT_LE(cache.count(), 8u * 5000u);
}

} // namespace
} // namespace nuvato
