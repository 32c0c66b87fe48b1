// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/property_list.h"

#include "core/platform/file_reading.h"
#include "core/platform/large_stack_thread.h"
#include "core/platform/property_list_check.h"

#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace nuvato {
namespace {

// libplist's XML parser and its plist_free recurse once per nesting level, about 40 bytes a
// level; input within the size cap nests at most some 150,000 levels deep.
constexpr std::size_t parserStackBytes = 64u << 20;

// Without version digits on purpose of the choice below: data starting with "bplist01" still goes
// to the binary check, which demands "bplist00" and refuses it, and is never tried as XML.
constexpr std::string_view binaryMagic = "bplist";

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

std::error_code damaged() {
    return std::make_error_code(std::errc::illegal_byte_sequence);
}

// A value that is not a string keeps its key with an empty optional, so a caller can tell "present
// but not text" from "absent".
std::error_code toDictionary(plist_t root, PropertyListDictionary& dictionary) {
    if (plist_get_node_type(root) != PLIST_DICT) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    if (iterator == nullptr) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iterator, &key, &value);
        // A null value marks the end of the dictionary.
        if (value == nullptr) {
            std::free(key);
            break;
        }
        std::optional<std::string> text;
        if (plist_get_node_type(value) == PLIST_STRING) {
            // By pointer and length: the copying getter asserts on a string it finds short.
            std::uint64_t length = 0;
            const char* pointer = plist_get_string_ptr(value, &length);
            text = pointer != nullptr ? std::string(pointer, length) : std::string();
        }
        if (key != nullptr) {
            // When a key occurs twice, the later value wins.
            dictionary.insert_or_assign(key, std::move(text));
        }
        // libplist hands out the key as a copy the caller must free, while the value still belongs
        // to the tree.
        std::free(key);
    }
    std::free(iterator);
    return {};
}

} // namespace

std::error_code parsePropertyList(std::string_view data, PropertyListDictionary& dictionary) {
    dictionary.clear();
    // This cap also keeps the cast to 32 bits below lossless.
    if (data.size() > maxPropertyListBytes) {
        return std::make_error_code(std::errc::file_too_large);
    }
    const bool binary = data.substr(0, binaryMagic.size()) == binaryMagic;
    if (auto ec = binary ? checkBinaryPropertyList(data) : checkXmlPropertyList(data)) {
        return ec;
    }
    std::error_code result;
    PropertyListDictionary parsed;
    const auto ran = runWithStack(parserStackBytes, [&] {
        plist_t root = nullptr;
        const auto length = static_cast<std::uint32_t>(data.size());
        if (binary) {
            plist_from_bin(data.data(), length, &root);
        } else {
            plist_from_xml(data.data(), length, &root);
        }
        // The owner lives inside the lambda so that plist_free, which recurses like the parser,
        // also runs on the large stack.
        const PlistPtr owner(root);
        result = root == nullptr ? damaged() : toDictionary(root, parsed);
    });
    // Comes before result is looked at: if the lambda never ran, result is still clear and an
    // empty dictionary would pass for a success.
    if (ran) {
        return ran;
    }
    if (!result) {
        dictionary = std::move(parsed);
    }
    return result;
}

// Cleared before the read, so a file that cannot be read leaves no entries from an earlier call.
std::error_code readLocalPropertyList(const Path& file, PropertyListDictionary& dictionary) {
    dictionary.clear();
    std::string data;
    if (auto ec = readLocalWholeFile(file, maxPropertyListBytes, data)) {
        return ec;
    }
    return parsePropertyList(data, dictionary);
}

} // namespace nuvato
