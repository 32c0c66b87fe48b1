// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/property_list_check.h"

#include <cstdint>
#include <vector>

namespace nuvato {
namespace {

// Decides whether property-list bytes may go on to the parser, without building any values. For
// binary data, check() reads the trailer, then loads and bounds the offset table, and walk()
// follows references from the top object, calling read() once for each object it reaches. That
// order matters: read() indexes the data through offsets_ and relies on objectsEnd_ and the widths
// being set and checked. XML data is only searched for a NUL byte. Every refusal is the same
// illegal_byte_sequence error.
std::error_code damaged() {
    return std::make_error_code(std::errc::illegal_byte_sequence);
}

constexpr std::size_t trailerSize = 32;
constexpr std::string_view binaryMagic = "bplist00";

// The caller must have checked that the bytes are there. The bytes 01 02 with width 2 give 1 * 256
// + 2 = 258; widths above 8 would push the leading bytes out of the result.
std::uint64_t readBigEndian(std::string_view data, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return value;
}

bool isValidWidth(std::uint64_t width) {
    return width == 1 || width == 2 || width == 4 || width == 8;
}

class BinaryChecker {
public:
    explicit BinaryChecker(std::string_view data) : data_(data) {}

    std::error_code check() {
        if (data_.size() < binaryMagic.size() + trailerSize ||
            data_.substr(0, binaryMagic.size()) != binaryMagic) {
            return damaged();
        }
        const std::size_t trailer = data_.size() - trailerSize;
        offsetWidth_ = static_cast<unsigned char>(data_[trailer + 6]);
        refWidth_ = static_cast<unsigned char>(data_[trailer + 7]);
        const std::uint64_t objectCount = readBigEndian(data_, trailer + 8, 8);
        const std::uint64_t top = readBigEndian(data_, trailer + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(data_, trailer + 24, 8);
        // The order of these tests counts. The width test shields the division from zero, and
        // tableOffset > trailer shields the subtraction from wrapping. Dividing the room by the
        // width, instead of multiplying objectCount by it, keeps a huge count from overflowing; it
        // also bounds the resize below by the size of the data.
        if (!isValidWidth(offsetWidth_) || !isValidWidth(refWidth_) || objectCount == 0 ||
            top >= objectCount || tableOffset < binaryMagic.size() || tableOffset > trailer ||
            objectCount > (trailer - tableOffset) / offsetWidth_) {
            return damaged();
        }
        // Objects must end where the offset table begins, so no object's contents can reach into
        // the table or the trailer.
        objectsEnd_ = tableOffset;
        offsets_.resize(objectCount);
        for (std::uint64_t i = 0; i < objectCount; ++i) {
            offsets_[i] = readBigEndian(data_, tableOffset + i * offsetWidth_, offsetWidth_);
            if (offsets_[i] < binaryMagic.size() || offsets_[i] >= objectsEnd_) {
                return damaged();
            }
        }
        return walk(top);
    }

private:
    enum class State : std::uint8_t { unseen, open, done };

    struct Object {
        std::vector<std::uint64_t> children;
    };

    // Reads the object's header and contents, checking its bounds and strings, and lists the
    // objects it refers to.
    std::error_code read(std::uint64_t index, Object& object) {
        object.children.clear();
        std::uint64_t at = offsets_[index];
        // Needs no fits() call, as check() has already placed every offset before objectsEnd_.
        const auto marker = static_cast<unsigned char>(data_[at++]);
        // The high four bits are the type, the low four a length or variant: 0x53 is an ASCII
        // string of 3 characters.
        const unsigned type = marker >> 4;
        const unsigned info = marker & 0x0F;
        switch (type) {
        case 0x0:
            return info == 0x0 || info == 0x8 || info == 0x9 || info == 0xF ? std::error_code()
                                                                            : damaged();
        case 0x1:
            return info <= 4 && fits(at, std::uint64_t(1) << info) ? std::error_code() : damaged();
        case 0x2:
            return (info == 2 || info == 3) && fits(at, std::uint64_t(1) << info)
                       ? std::error_code()
                       : damaged();
        case 0x3:
            return info == 3 && fits(at, 8) ? std::error_code() : damaged();
        case 0x8:
            return fits(at, std::uint64_t(info) + 1) ? std::error_code() : damaged();
        default:
            break;
        }
        std::uint64_t count = info;
        // A low half of 15 means the count follows as an integer object. For the bytes 5F 10 14,
        // the marker 10 announces an integer of 1 byte, 14 gives 20 characters, and the text
        // starts 3 bytes after the object's offset.
        if (info == 0xF) {
            if (!fits(at, 1)) {
                return damaged();
            }
            const auto intMarker = static_cast<unsigned char>(data_[at++]);
            const unsigned width = intMarker & 0x0F;
            if ((intMarker >> 4) != 0x1 || width > 3 || !fits(at, std::uint64_t(1) << width)) {
                return damaged();
            }
            count = readBigEndian(data_, at, std::size_t(1) << width);
            at += std::uint64_t(1) << width;
        }
        switch (type) {
        case 0x4: // data
            return fits(at, count) ? std::error_code() : damaged();
        case 0x5: // ASCII string
            if (!fits(at, count)) {
                return damaged();
            }
            return data_.substr(at, count).find('\0') == std::string_view::npos ? std::error_code()
                                                                                : damaged();
        case 0x6: // UTF-16 string
            // Compared before doubling: a count of 2^63 would double to 0 and pass fits().
            if (count > objectsEnd_ / 2 || !fits(at, count * 2)) {
                return damaged();
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                if (readBigEndian(data_, at + 2 * i, 2) == 0) {
                    return damaged();
                }
            }
            return {};
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary: keys, then values
        {
            const std::uint64_t refs = type == 0xD ? count * 2 : count;
            // Bounding count first keeps refs * refWidth_ from overflowing. A dictionary of 3
            // entries with 2-byte references needs 3 * 2 * 2 = 12 bytes.
            if (count > objectsEnd_ || !fits(at, refs * refWidth_)) {
                return damaged();
            }
            object.children.reserve(refs);
            for (std::uint64_t i = 0; i < refs; ++i) {
                const std::uint64_t ref = readBigEndian(data_, at + i * refWidth_, refWidth_);
                // walk() uses references as indexes into its tables without checking them again.
                if (ref >= offsets_.size()) {
                    return damaged();
                }
                object.children.push_back(ref);
            }
            return {};
        }
        default:
            return damaged();
        }
    }

    [[nodiscard]] bool fits(std::uint64_t at, std::uint64_t length) const {
        // Written as a subtraction because at + length could wrap around; the first test keeps the
        // subtraction itself from wrapping.
        return at <= objectsEnd_ && length <= objectsEnd_ - at;
    }

    // Depth-first over the reference graph without recursion; a shared object is checked once
    // but counted once per reference, as the parser will expand it.
    std::error_code walk(std::uint64_t top) {
        std::vector<State> state(offsets_.size(), State::unseen);
        // The entries of nodes and depth count only once an object is done; until then they are 0.
        std::vector<std::uint64_t> nodes(offsets_.size(), 0);
        std::vector<std::uint32_t> depth(offsets_.size(), 0);
        struct Step {
            std::uint64_t index;
            Object object;
            std::size_t next = 0;
        };
        std::vector<Step> path;
        const auto open = [&](std::uint64_t index) -> std::error_code {
            if (path.size() >= maxPropertyListNesting) {
                return damaged();
            }
            state[index] = State::open;
            path.push_back(Step{index, {}, 0});
            return read(index, path.back().object);
        };
        if (auto ec = open(top)) {
            return ec;
        }
        while (!path.empty()) {
            Step& step = path.back();
            if (step.next < step.object.children.size()) {
                const std::uint64_t child = step.object.children[step.next++];
                // An open object is on the current path, so meeting it again is a cycle. A done
                // one is merely shared, and its stored totals are reused.
                if (state[child] == State::open) {
                    return damaged(); // contains itself
                }
                if (state[child] == State::unseen) {
                    // open() may reallocate path and leave step dangling, so the loop starts over
                    // and fetches it afresh.
                    if (auto ec = open(child)) {
                        return ec;
                    }
                }
                continue;
            }
            std::uint64_t total = 1;
            std::uint32_t deepest = 0;
            for (const std::uint64_t child : step.object.children) {
                total += nodes[child];
                deepest = std::max(deepest, depth[child]);
                // Tested after each child, so the sum cannot run away. If each array holds the
                // next one twice, level k counts 2^k - 1 nodes: level 20 has 1,048,575 and passes,
                // level 21 would have 2,097,151 and is refused.
                if (total > maxPropertyListNodes) {
                    return damaged();
                }
            }
            nodes[step.index] = total;
            depth[step.index] = deepest + 1;
            // The path length alone misses depth behind shared objects: a finished object 400
            // levels deep, referenced again from level 200, adds up to 600 although the path never
            // got that long.
            if (depth[step.index] > maxPropertyListNesting) {
                return damaged();
            }
            state[step.index] = State::done;
            path.pop_back();
        }
        return {};
    }

    std::string_view data_;
    unsigned offsetWidth_ = 0;
    unsigned refWidth_ = 0;
    std::uint64_t objectsEnd_ = 0;
    std::vector<std::uint64_t> offsets_;
};

} // namespace

std::error_code checkBinaryPropertyList(std::string_view data) {
    return BinaryChecker(data).check();
}

std::error_code checkXmlPropertyList(std::string_view data) {
    // Markup that is malformed in other ways passes here and is left to the parser.
    return data.find('\0') == std::string_view::npos ? std::error_code() : damaged();
}

} // namespace nuvato
