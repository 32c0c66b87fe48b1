// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_ahead.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {
namespace {

// A file in memory; the read with the given index fails.
class MemoryHandle final : public ReadHandle {
public:
    // The failing index counts from zero, so 0 makes the very first read fail. Without an index no
    // read fails.
    explicit MemoryHandle(std::string data, std::optional<std::size_t> failingRead = std::nullopt)
        : data_(std::move(data)), failingRead_(failingRead) {}

    // The end of the data is reported as zero bytes without an error. A failing read returns
    // before the counter moves on, so once the chosen index is reached, later reads fail as well.
    std::error_code read(std::span<std::byte> buffer, std::size_t& bytesRead) override {
        bytesRead = 0;
        if (failingRead_ && reads_ == *failingRead_) {
            return std::make_error_code(std::errc::io_error);
        }
        // The subtraction cannot wrap, because position_ stays at or below the size: reads advance
        // it by at most what is left, and seek clamps it.
        bytesRead = std::min(buffer.size(), data_.size() - position_);
        std::memcpy(buffer.data(), data_.data() + position_, bytesRead);
        position_ += bytesRead;
        // A read that finds nothing is counted too; the expected number of reads below relies on
        // that.
        ++reads_;
        return {};
    }
    [[nodiscard]] std::size_t reads() const { return reads_; }
    std::error_code seek(std::uint64_t offset) override {
        position_ = std::min<std::size_t>(offset, data_.size());
        return {};
    }

private:
    std::string data_;
    std::optional<std::size_t> failingRead_;
    std::size_t reads_ = 0;
    std::size_t position_ = 0;
};

// The bytes repeat after 2048 positions, not after 1000, so in these tests two whole pieces differ
// and a swapped or repeated piece shows. Byte 1 is 7919 >> 3 = 989, cut to 221.
std::string patterned(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    return data;
}

using Reader = std::error_code (*)(ReadHandle&, std::span<std::byte>, std::span<std::byte>,
                                   const std::function<bool(std::span<const std::byte>)>&);

// Gives readInPieces the signature of readAhead by ignoring the second buffer, so that one suite
// can hold both to the same promises.
std::error_code oneThread(ReadHandle& handle, std::span<std::byte> first, std::span<std::byte>,
                          const std::function<bool(std::span<const std::byte>)>& consume) {
    return readInPieces(handle, first, consume);
}

class ReadAheadTest : public ::testing::TestWithParam<Reader> {
protected:
    // The length of these buffers is the piece size behind the figures of 1000 in the tests.
    std::vector<std::byte> first = std::vector<std::byte>(1000);
    std::vector<std::byte> second = std::vector<std::byte>(1000);
};

TEST_P(ReadAheadTest, HandsOverEveryPieceInOrder) {
    for (const std::size_t size :
         std::initializer_list<std::size_t>{0, 1, 999, 1000, 1001, 2000, 2001, 10'000, 12'345}) {
        const std::string data = patterned(size);
        MemoryHandle handle(data);
        std::string seen;
        std::size_t pieces = 0;
        const auto ec = GetParam()(handle, first, second, [&](std::span<const std::byte> piece) {
            seen.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            ++pieces;
            return true;
        });
        EXPECT_FALSE(ec) << size;
        EXPECT_EQ(seen, data) << size;
        // Rounds up: 2000 bytes make 2 pieces and 2001 make 3, while both take 3 reads. An empty
        // file hands over no piece.
        EXPECT_EQ(pieces, (size + 999) / 1000) << size;
        // A short piece ends the file; only a file of whole pieces needs a read that finds nothing.
        EXPECT_EQ(handle.reads(), size / 1000 + 1) << size;
    }
}

TEST_P(ReadAheadTest, AFailedReadIsReportedAfterThePiecesBeforeIt) {
    // The file has ten whole pieces, so each of these reads would otherwise have found data.
    for (const std::size_t failing : std::initializer_list<std::size_t>{0, 1, 2, 5}) {
        const std::string data = patterned(10'000);
        MemoryHandle handle(data, failing);
        std::string seen;
        const auto ec = GetParam()(handle, first, second, [&](std::span<const std::byte> piece) {
            seen.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        EXPECT_EQ(ec, std::errc::io_error) << failing;
        // With read 2 failing, pieces 0 and 1 arrive, 2000 bytes. With read 0 failing, the
        // consumer sees nothing.
        EXPECT_EQ(seen, data.substr(0, failing * 1000)) << failing;
    }
}

TEST_P(ReadAheadTest, AConsumerThatStopsEndsTheReadingToo) {
    for (const std::size_t stopAt : std::initializer_list<std::size_t>{1, 2, 3}) {
        MemoryHandle handle(patterned(100'000));
        std::size_t pieces = 0;
        // The count goes up before the comparison, so with stopAt 2 the first call returns true
        // and the second false.
        const auto ec = GetParam()(handle, first, second,
                                   [&](std::span<const std::byte>) { return ++pieces < stopAt; });
        EXPECT_EQ(ec, std::errc::operation_canceled) << stopAt;
        // No further piece may be handed over after the refusal, even if one has already been read
        // ahead.
        EXPECT_EQ(pieces, stopAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadAheadTest, ::testing::Values(&readAhead, &oneThread),
                         [](const auto& parameter) {
                             // The index follows the order of the Values list, so reordering the
                             // list would swap the names.
                             return parameter.index == 0 ? "TwoThreads" : "OneThread";
                         });

} // namespace
} // namespace nuvato
