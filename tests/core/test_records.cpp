#include <gtest/gtest.h>

#include "core/byte_count_text.h"
#include "core/records.h"

namespace nuvato {
namespace {

TEST(ByteCountText, DecimalFileSizeStyle) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},
        {1000, "1 KB"},          {1499, "1 KB"},         {999'499, "999 KB"},
        {999'500, "1 MB"},       {1'000'000, "1 MB"},    {1'500'000, "1.5 MB"},
        {2'250'000'000, "2.25 GB"}, {1'020'000'000'000, "1.02 TB"}, {-1500, "-2 KB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(byteCountText(bytes), text) << bytes;
    }
}

} // namespace
} // namespace nuvato
