// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "core/platform/property_list.h"
#include "support/temp_tree.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <thread>

namespace nuvato {
namespace {

using test::TempTree;

// Writes binary property lists object by object, so tests can make ones that no writer would.
class BinaryPlistWriter {
public:
    // Returns the object's index, which is the number other objects use to refer to it. Objects
    // are never reordered, so an index stays valid until the list is built.
    std::uint32_t add(std::string object) {
        objects_.push_back(std::move(object));
        return static_cast<std::uint32_t>(objects_.size() - 1);
    }
    std::uint32_t ascii(std::string_view text) {
        return add(header(0x5, text.size()) + std::string(text));
    }
    // The count in the header is in 16-bit units, not bytes, and each unit is stored high byte
    // first.
    std::uint32_t utf16(const std::vector<std::uint16_t>& units) {
        std::string object = header(0x6, units.size());
        for (const auto unit : units) {
            object.push_back(char(unit >> 8));
            object.push_back(char(unit & 0xFF));
        }
        return add(object);
    }
    // 0x10 marks an integer of one byte, which is followed by the value itself.
    std::uint32_t integer(std::uint8_t value) { return add(std::string{char(0x10), char(value)}); }
    std::uint32_t array(const std::vector<std::uint32_t>& refs) {
        return add(header(0xA, refs.size()) + refBytes(refs));
    }
    std::uint32_t dict(const std::vector<std::uint32_t>& keys,
                       const std::vector<std::uint32_t>& values) {
        // All key references come first, then all value references. Only the number of keys is
        // written, so both lists must have the same length.
        return add(header(0xD, keys.size()) + refBytes(keys) + refBytes(values));
    }
    // Sets an object's contents after the fact, for references to objects made later.
    void replace(std::uint32_t index, std::string object) { objects_[index] = std::move(object); }
    // Encodes an array without adding it, so it can refer to indexes that do not exist yet or to
    // itself.
    static std::string arrayObject(const std::vector<std::uint32_t>& refs) {
        return header(0xA, refs.size()) + refBytes(refs);
    }

    std::string build(std::uint32_t top) const {
        std::string out = "bplist00";
        std::vector<std::uint32_t> offsets;
        for (const auto& object : objects_) {
            // Offsets count from the start of the data. The magic takes eight bytes, so the first
            // object is at 8.
            offsets.push_back(static_cast<std::uint32_t>(out.size()));
            out += object;
        }
        const std::uint64_t table = out.size();
        for (const auto offset : offsets) {
            out += be(offset, 4);
        }
        // The trailer is always 32 bytes: six unused, the widths of an offset and of a reference,
        // both 4, then object count, top object and table position at eight bytes each.
        std::string trailer(6, '\0');
        trailer += char(4);
        trailer += char(4);
        trailer += be(objects_.size(), 8) + be(top, 8) + be(table, 8);
        return out + trailer;
    }

private:
    // Writes the lowest width bytes of the value, highest first: be(0x0102, 4) gives 00 00 01 02.
    static std::string be(std::uint64_t value, int width) {
        std::string out;
        for (int i = width - 1; i >= 0; --i) {
            out.push_back(char((value >> (8 * i)) & 0xFF));
        }
        return out;
    }
    static std::string header(unsigned type, std::size_t count) {
        // Counts up to 14 fit in the low half of the marker: three ASCII characters give 0x53.
        // From 15 on, that half is 0xF and a four-byte integer follows, so 20 characters give 5F
        // 12 00 00 00 14.
        if (count < 15) {
            return std::string(1, char((type << 4) | count));
        }
        return std::string(1, char((type << 4) | 0xF)) + char(0x12) + be(count, 4);
    }
    static std::string refBytes(const std::vector<std::uint32_t>& refs) {
        std::string out;
        for (const auto ref : refs) {
            // The width must match the reference size given in the trailer.
            out += be(ref, 4);
        }
        return out;
    }
    std::vector<std::string> objects_;
};

// A typical Info.plist, made by libplist's own writer.
plist_t sampleInfoPlist() {
    // Each item set or appended passes to its container, so the caller frees the root and nothing
    // else.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.Tool"));
    plist_dict_set_item(root, "CFBundleVersion", plist_new_string("1.2.3"));
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("1.2"));
    // The name is not ASCII, so the binary form has to hold it as UTF-16 and reading must turn it
    // back into the same UTF-8.
    plist_dict_set_item(root, "CFBundleName",
                        plist_new_string("Outil \xc3\xa9t\xc3\xa9 \xe2\x9c\x93"));
    // The entries from here on are not strings. They show that such keys are kept without a value
    // instead of being dropped.
    plist_dict_set_item(root, "LSRequiresIPhoneOS", plist_new_bool(0));
    plist_dict_set_item(root, "Count", plist_new_uint(42));
    plist_t types = plist_new_array();
    plist_array_append_item(types, plist_new_string("public.data"));
    plist_dict_set_item(root, "Types", types);
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "Inner", plist_new_string("x"));
    plist_dict_set_item(root, "Nested", nested);
    return root;
}

std::string serialized(plist_t root, bool binary) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &bytes, &length);
    } else {
        plist_to_xml(root, &bytes, &length);
    }
    // The length is passed because binary data contains NUL bytes. The bytes are copied before
    // libplist's buffer, which the caller owns, is freed.
    std::string out(bytes, length);
    std::free(bytes);
    return out;
}

void expectSample(const PropertyListDictionary& d) {
    EXPECT_EQ(d.at("CFBundleIdentifier"), "com.example.Tool");
    EXPECT_EQ(d.at("CFBundleVersion"), "1.2.3");
    EXPECT_EQ(d.at("CFBundleShortVersionString"), "1.2");
    EXPECT_EQ(d.at("CFBundleName"), "Outil \xc3\xa9t\xc3\xa9 \xe2\x9c\x93");
    // Present, but not text.
    EXPECT_EQ(d.at("Count"), std::nullopt);
    EXPECT_EQ(d.at("LSRequiresIPhoneOS"), std::nullopt);
    EXPECT_EQ(d.at("Types"), std::nullopt);
    EXPECT_EQ(d.at("Nested"), std::nullopt);
    // Only the top level counts: Inner, inside Nested, is not among the eight. A leftover entry
    // from before the call would make nine.
    EXPECT_EQ(d.size(), 8U);
}

TEST(PropertyList, ReadsXmlAndBinaryFiles) {
    TempTree tree;
    plist_t root = sampleInfoPlist();
    tree.file("xml/Info.plist", serialized(root, false));
    tree.file("binary/Info.plist", serialized(root, true));
    plist_free(root);
    for (const char* which : {"xml/Info.plist", "binary/Info.plist"}) {
        SCOPED_TRACE(which);
        PropertyListDictionary dictionary{{"stale", "value"}};
        ASSERT_FALSE(localFileSystem().readPropertyList(tree.path(which), dictionary));
        expectSample(dictionary);
    }
}

TEST(PropertyList, HandWrittenBinaryMatchesTheFormat) {
    // Guards the test writer itself: libplist must accept what it makes.
    BinaryPlistWriter w;
    const auto key = w.ascii("CFBundleVersion");
    // Twenty characters are too many for the short header, so this exercises the long count form.
    const auto longKey = w.ascii(std::string(20, 'k'));
    // The last unit is one 16-bit value that becomes two bytes, C3 A9, in UTF-8.
    const auto value = w.utf16({'2', '.', '0', 0x00E9});
    const auto top = w.dict({key, longKey}, {value, w.integer(7)});
    PropertyListDictionary d;
    ASSERT_FALSE(parsePropertyList(w.build(top), d));
    EXPECT_EQ(d.at("CFBundleVersion"), "2.0\xc3\xa9");
    EXPECT_EQ(d.at(std::string(20, 'k')), std::nullopt);
}

TEST(PropertyList, TopLevelMustBeADictionary) {
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("a"));
    for (const bool binary : {false, true}) {
        PropertyListDictionary d;
        // A well-formed list is still refused when its top is an array, in both formats.
        EXPECT_TRUE(parsePropertyList(serialized(array, binary), d));
        EXPECT_TRUE(d.empty());
    }
    plist_free(array);
}

TEST(PropertyList, DamagedInputIsAnErrorNotACrash) {
    plist_t root = sampleInfoPlist();
    const std::string xml = serialized(root, false);
    const std::string binary = serialized(root, true);
    plist_free(root);
    // These six must stay at the front in this number, because the last loop takes the first six
    // as inputs that have to be refused.
    std::vector<std::pair<const char*, std::string>> inputs = {
        {"empty", ""},
        {"text", "hello, world"},
        {"xml cut short", xml.substr(0, xml.size() / 2)},
        {"binary magic only", "bplist00"},
        {"binary cut short", binary.substr(0, binary.size() - 10)},
        {"binary without its trailer", binary.substr(0, binary.size() - 32)},
    };
    // Every single-byte change to the binary form: offsets, sizes and references all damaged.
    for (std::size_t i = 8; i < binary.size(); ++i) {
        // The three masks change the lowest bit, the highest bit and all bits. Damage starts after
        // the eight-byte magic, so the data is still taken for the binary format.
        for (const unsigned char flip : std::initializer_list<unsigned char>{0x01, 0x80, 0xFF}) {
            std::string damaged = binary;
            damaged[i] = char(static_cast<unsigned char>(damaged[i]) ^ flip);
            inputs.emplace_back("binary with one byte changed", damaged);
        }
    }
    for (const auto& [label, data] : inputs) {
        PropertyListDictionary d;
        (void)parsePropertyList(data, d); // parses or refuses, never takes the process down
    }
    // Only the first six must fail. A changed byte can leave a valid list, for instance with
    // another letter in a string.
    for (std::size_t i = 0; i < 6; ++i) {
        PropertyListDictionary d;
        EXPECT_TRUE(parsePropertyList(inputs[i].second, d)) << inputs[i].first;
        EXPECT_TRUE(d.empty());
    }
}

// libplist hands out keys and strings as C strings, which end at the first NUL. Without the
// refusal, the key "a\0b" would read as "a" and could pass for a different key.
TEST(PropertyList, NulInAStringOrKeyIsRefused) {
    struct Case {
        const char* label;
        std::function<std::string()> make;
    };
    const std::vector<Case> cases = {
        {"ASCII key",
         [] {
             BinaryPlistWriter w;
             // The explicit length keeps all three bytes; without it the string would end at the
             // NUL.
             return w.build(w.dict({w.ascii(std::string("a\0b", 3))}, {w.ascii("v")}));
         }},
        {"UTF-16 key",
         [] {
             BinaryPlistWriter w;
             return w.build(w.dict({w.utf16({'a', 0, 'b'})}, {w.ascii("v")}));
         }},
        {"UTF-16 key of one NUL",
         [] {
             BinaryPlistWriter w;
             // Cut at its NUL, this key would be an empty string.
             return w.build(w.dict({w.utf16({0})}, {w.ascii("v")}));
         }},
        {"UTF-16 value",
         [] {
             BinaryPlistWriter w;
             return w.build(w.dict({w.ascii("k")}, {w.utf16({'x', 0, 'y'})}));
         }},
        {"XML key",
         [] {
             // The length, 95, must be kept in step with the text, because the NUL inside would
             // otherwise end the string early.
             return std::string(
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key>"
                 "<string>v</string></dict></plist>",
                 95);
         }},
        {"XML character reference",
         [] {
             // Here the raw bytes contain no NUL. It would appear only once the reference is
             // decoded, so a search of the input for zero bytes does not catch this case.
             return std::string("<plist><dict><key>a&#0;b</key><string>v</string></dict></plist>");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PropertyListDictionary d;
        EXPECT_TRUE(parsePropertyList(c.make(), d));
        EXPECT_TRUE(d.empty());
    }
}

// The parse runs on the calling thread and the time is compared after it returns, so a slow
// refusal fails here, while an endless one would hang the test.
template <typename F>
void expectQuickRefusal(F&& parse) {
    const auto start = std::chrono::steady_clock::now();
    PropertyListDictionary d;
    EXPECT_TRUE(parse(d));
    // Generous: what it guards against takes minutes or never ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PropertyList, DeepOrSelfReferringBinaryIsRefusedQuickly) {
    {
        SCOPED_TRACE("nested 100,000 deep");
        BinaryPlistWriter w;
        constexpr std::uint32_t depth = 100000;
        for (std::uint32_t i = 0; i < depth; ++i) {
            // Array i refers to array i + 1, which is written later, and the last one is empty. A
            // parser that calls itself for each level would need 100,000 nested calls.
            w.add(i + 1 < depth ? BinaryPlistWriter::arrayObject({i + 1})
                                : BinaryPlistWriter::arrayObject({}));
        }
        const std::string data = w.build(0);
        // The data takes about 900 kB. Staying within the size limit makes sure the refusal comes
        // from the depth and not from the length.
        ASSERT_LE(data.size(), maxPropertyListBytes);
        expectQuickRefusal([&](auto& d) { return parsePropertyList(data, d); });
    }
    {
        SCOPED_TRACE("an array holding itself");
        BinaryPlistWriter w;
        // An empty placeholder is added first to obtain the index that the array then has to
        // contain.
        const auto self = w.add({});
        w.replace(self, BinaryPlistWriter::arrayObject({self}));
        expectQuickRefusal([&](auto& d) { return parsePropertyList(w.build(self), d); });
    }
    {
        SCOPED_TRACE("a shared object referred to 2^40 times");
        BinaryPlistWriter w;
        std::uint32_t level = w.array({});
        for (int i = 0; i < 40; ++i) {
            // Each level refers twice to the one below, so 43 objects in the file stand for 2^40
            // visits, about 1.1e12, if every reference is expanded.
            level = w.array({level, level});
        }
        const auto top = w.dict({w.ascii("k")}, {level});
        expectQuickRefusal([&](auto& d) { return parsePropertyList(w.build(top), d); });
    }
}

TEST(PropertyList, DeepXmlDoesNotCrash) {
    std::string data = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
    // Each level costs 15 characters, 7 to open and 8 to close. The 200 held back cover the text
    // around the arrays.
    const std::size_t depth = (maxPropertyListBytes - 200) / 15;
    for (std::size_t i = 0; i < depth; ++i) {
        data += "<array>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        data += "</array>";
    }
    data += "<key>CFBundleVersion</key><string>9</string></dict></plist>";
    ASSERT_LE(data.size(), maxPropertyListBytes);
    PropertyListDictionary d;
    // Both outcomes are allowed, but if the list is accepted, the key after the deep part must
    // have been read correctly.
    if (!parsePropertyList(data, d)) {
        EXPECT_EQ(d.at("CFBundleVersion"), "9");
    }
    // Unclosed, so the parser gives up at the very bottom and frees the whole depth.
    std::string open = "<plist><dict><key>k</key>";
    // Adds seven characters at a time and stops before reaching the limit, so the input is not
    // refused for its size.
    while (open.size() + 7 < maxPropertyListBytes) {
        open += "<array>";
    }
    EXPECT_TRUE(parsePropertyList(open, d));
}

TEST(PropertyList, OversizedOrSpecialFilesAreNotRead) {
    TempTree tree;
    // One byte over the limit is enough to be refused.
    tree.file("big/Info.plist", std::string(maxPropertyListBytes + 1, ' '));
    PropertyListDictionary d;
    EXPECT_EQ(localFileSystem().readPropertyList(tree.path("big/Info.plist"), d),
              std::errc::file_too_large);
    tree.folder("fifo");
    // Nothing writes to this pipe, so a blocking open would never return.
    ASSERT_EQ(::mkfifo(tree.path("fifo/Info.plist").c_str(), 0600), 0);
    EXPECT_TRUE(localFileSystem().readPropertyList(tree.path("fifo/Info.plist"), d));
    EXPECT_TRUE(localFileSystem().readPropertyList(tree.path("missing/Info.plist"), d));
}

TEST(PropertyList, ParsesFromManyThreadsAtOnce) {
    plist_t root = sampleInfoPlist();
    const std::string xml = serialized(root, false);
    const std::string binary = serialized(root, true);
    plist_free(root);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Eight threads make 400 parses in all. Using t + i makes each thread alternate
            // between the formats and neighbouring threads start with different ones.
            for (int i = 0; i < 50; ++i) {
                PropertyListDictionary d;
                // Order matters: at() runs only after a successful parse, since it throws on a
                // missing key and an exception leaving a thread ends the process.
                if (parsePropertyList((t + i) % 2 == 0 ? xml : binary, d) ||
                    d.at("CFBundleVersion") != "1.2.3") {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace nuvato
