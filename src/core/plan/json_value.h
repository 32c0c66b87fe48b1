// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small JSON document model for plan files: numbers are kept as their text, so 64-bit inode
// numbers and nanosecond times come back exactly (a double holds only 53 bits).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvato {

class JsonValue {
public:
    enum class Type { null, boolean, number, string, array, object };

    JsonValue() = default;
    static JsonValue boolean(bool value);
    static JsonValue number(std::int64_t value);
    static JsonValue number(std::uint64_t value);
    // Text must be valid UTF-8.
    static JsonValue string(std::string text);
    static JsonValue array();
    static JsonValue object();

    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] bool isObject() const { return type_ == Type::object; }

    // Object members in the order written; a repeated key keeps its first value.
    JsonValue& set(std::string key, JsonValue value);
    [[nodiscard]] const JsonValue* find(std::string_view key) const;
    JsonValue& push(JsonValue value);
    [[nodiscard]] const std::vector<JsonValue>& items() const { return items_; }

    [[nodiscard]] std::optional<bool> asBool() const;
    [[nodiscard]] std::optional<std::int64_t> asInt64() const;
    [[nodiscard]] std::optional<std::uint64_t> asUint64() const;
    [[nodiscard]] std::optional<std::string> asString() const;

    // Two spaces per level; objects and arrays of plain values stay on one line.
    [[nodiscard]] std::string write() const;
    // The same text without the final line break, indented as a value `depth` levels deep,
    // appended to `out`: a large document can be written one part at a time.
    void writeTo(std::string& out, int depth) const;

private:
    friend class JsonParser;
    [[nodiscard]] bool isFlat() const;

    Type type_ = Type::null;
    bool boolean_ = false;
    std::string text_; // a number's digits or a string's contents
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// The document, or nothing with `problem` set to what is wrong and where ("line 3: ...").
// Nesting deeper than 64 levels and text that is not UTF-8 are refused.
std::optional<JsonValue> parseJson(std::string_view text, std::string& problem);

// Each item of the array that is the document's top-level member `member`, handed over as it is
// read and not kept: the document holds that member as an empty array. A large list is never
// held as a tree, only as what the taker makes of each item.
struct JsonItemTaker {
    std::string_view member;
    std::function<void(JsonValue&& item, std::size_t index)> take;
};
std::optional<JsonValue> parseJson(std::string_view text, std::string& problem,
                                   const JsonItemTaker& taker);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);

} // namespace nuvato
