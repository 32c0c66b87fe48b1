// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/json_value.h"

#include <charconv>
#include <cstdio>

namespace nuvato {
namespace {

// Reads JSON text into a tree of values and writes such a tree back as indented text, with the
// UTF-8 checks both need. Parsing first checks that the whole text is UTF-8, then descends
// recursively with one shared cursor; the first failure is kept and returned as a message, with
// its line number for syntax errors. Numbers stay as their text in the tree, so they are written
// back as they were read and converted only when asked for. The items of one top-level array can
// go to a taker as they are read, which keeps them out of the tree. The limit below counts from 0
// at the outermost value: 65 arrays inside each other are read, a 66th is refused.
constexpr int maxDepth = 64;

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes) {
    // Needs at least one byte in `bytes`; both callers loop only while some are left. The cast
    // matters because a plain char may be signed, and the range checks below would then see
    // negative numbers.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The second byte's range depends on the lead; later bytes may always be 0x80 to 0xBF. The
    // narrower ranges refuse overlong forms (E0 80 80), surrogates (ED A0 80) and values above
    // U+10FFFF (F4 90 80 80).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte without a lead, the leads C0 and C1, which could only begin overlong
        // forms, and everything from F5 up.
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end is refused before its second byte
    // is read.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Expects a code point up to U+10FFFF that is no surrogate, which parseString ensures before
// calling. U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C, giving E2 82
// AC.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes from 0x80 up pass through unescaped, so the output is UTF-8 only if the text was;
// validUtf8 can make it so beforehand.
void writeString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Without the cast, a signed char would make every non-ASCII byte look like a control
            // character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            // U+FFFD in UTF-8. Only one byte is dropped for it, so reading resumes at the very
            // next byte and a good character after a bad byte survives. A cut-off E2 82 therefore
            // gives two replacement characters.
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
            continue;
        }
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

JsonValue JsonValue::boolean(bool value) {
    JsonValue v;
    v.type_ = Type::boolean;
    v.boolean_ = value;
    return v;
}

JsonValue JsonValue::number(std::int64_t value) {
    JsonValue v;
    v.type_ = Type::number;
    v.text_ = std::to_string(value);
    return v;
}

JsonValue JsonValue::number(std::uint64_t value) {
    JsonValue v;
    v.type_ = Type::number;
    v.text_ = std::to_string(value);
    return v;
}

JsonValue JsonValue::string(std::string text) {
    JsonValue v;
    v.type_ = Type::string;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::array() {
    JsonValue v;
    v.type_ = Type::array;
    return v;
}

JsonValue JsonValue::object() {
    JsonValue v;
    v.type_ = Type::object;
    return v;
}

// Appends without looking for an equal key. After two calls with the same key both members are
// written, while find returns the first.
JsonValue& JsonValue::set(std::string key, JsonValue value) {
    members_.emplace_back(std::move(key), std::move(value));
    return members_.back().second;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    for (const auto& [name, value] : members_) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

JsonValue& JsonValue::push(JsonValue value) {
    items_.push_back(std::move(value));
    return items_.back();
}

std::optional<bool> JsonValue::asBool() const {
    return type_ == Type::boolean ? std::optional<bool>(boolean_) : std::nullopt;
}

// The whole text must be an integer in range: "1.5" and "1e3" stop the conversion before the end,
// and 9223372036854775808 overflows, so each gives no value rather than a rounded one.
std::optional<std::int64_t> JsonValue::asInt64() const {
    std::int64_t value = 0;
    if (type_ != Type::number) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    return ec == std::errc() && end == text_.data() + text_.size() ? std::optional(value)
                                                                   : std::nullopt;
}

std::optional<std::uint64_t> JsonValue::asUint64() const {
    std::uint64_t value = 0;
    // Anything with a minus sign is refused, "-0" included.
    if (type_ != Type::number || text_.starts_with('-')) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    return ec == std::errc() && end == text_.data() + text_.size() ? std::optional(value)
                                                                   : std::nullopt;
}

std::optional<std::string> JsonValue::asString() const {
    return type_ == Type::string ? std::optional(text_) : std::nullopt;
}

// Looks at the direct children only. An empty array or object counts as flat itself, but makes the
// container around it not flat.
bool JsonValue::isFlat() const {
    for (const JsonValue& item : items_) {
        if (item.type_ == Type::array || item.type_ == Type::object) {
            return false;
        }
    }
    for (const auto& member : members_) {
        if (member.second.type_ == Type::array || member.second.type_ == Type::object) {
            return false;
        }
    }
    return true;
}

void JsonValue::writeTo(std::string& out, int depth) const {
    switch (type_) {
    case Type::null:
        out += "null";
        return;
    case Type::boolean:
        out += boolean_ ? "true" : "false";
        return;
    case Type::number:
        out += text_;
        return;
    case Type::string:
        writeString(out, text_);
        return;
    case Type::array:
    case Type::object:
        break;
    }
    // A container of plain values goes on one line; any other puts each child on its own line, two
    // spaces deeper per level. An object whose member "a" is the array [1, 2] takes three lines,
    // with the array whole on the middle one.
    const bool isArray = type_ == Type::array;
    const bool flat = isFlat();
    const std::size_t count = isArray ? items_.size() : members_.size();
    out += isArray ? '[' : '{';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += flat ? ", " : ",";
        }
        if (!flat) {
            indent(out, depth + 1);
        }
        if (isArray) {
            items_[i].writeTo(out, depth + 1);
        } else {
            writeString(out, members_[i].first);
            out += ": ";
            members_[i].second.writeTo(out, depth + 1);
        }
    }
    if (!flat && count > 0) {
        indent(out, depth);
    }
    out += isArray ? ']' : '}';
}

std::string JsonValue::write() const {
    std::string out;
    writeTo(out, 0);
    out += '\n';
    return out;
}

// Each parse method starts at the first character of its construct and, on success, leaves `at_`
// just behind it. On failure it returns false at once and the half-built value is discarded. The
// text and the taker are held by view and pointer, so both must outlive the parser.
class JsonParser {
public:
    explicit JsonParser(std::string_view text, const JsonItemTaker* taker = nullptr)
        : text_(text), taker_(taker) {}

    std::optional<JsonValue> document(std::string& problem) {
        JsonValue value;
        // Checked once for the whole text, so parseString can copy bytes from 0x80 up without
        // looking at them again.
        if (!isValidUtf8(text_)) {
            problem = "the file is not UTF-8 text";
            return std::nullopt;
        }
        skipSpace();
        if (!parseValue(value, 0)) {
            problem = problemText();
            return std::nullopt;
        }
        skipSpace();
        // Only white space may follow the one value; without this test "1 2" would be read as 1.
        if (at_ != text_.size()) {
            fail("unexpected text after the document");
            problem = problemText();
            return std::nullopt;
        }
        return value;
    }

private:
    bool fail(const char* what) {
        // The first error wins, since it stands nearest the cause; callers further up may call
        // this again without hiding it. Returning false lets them write `return fail(...)`.
        if (error_.empty()) {
            error_ = what;
            errorAt_ = at_;
        }
        return false;
    }

    std::string problemText() const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < errorAt_ && i < text_.size(); ++i) {
            line += text_[i] == '\n' ? 1U : 0U;
        }
        return "line " + std::to_string(line) + ": " + error_;
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return fail("unknown word");
        }
        at_ += word.size();
        return true;
    }

    bool parseValue(JsonValue& value, int depth) {
        // Bounds the recursion, so that deeply nested input ends in a message instead of
        // exhausting the stack.
        if (depth > maxDepth) {
            return fail("nested too deeply");
        }
        if (at_ >= text_.size()) {
            return fail("the document ends early");
        }
        switch (text_[at_]) {
        case '{':
            return parseObject(value, depth);
        case '[':
            return parseArray(value, depth);
        case '"':
            value.type_ = JsonValue::Type::string;
            return parseString(value.text_);
        case 't':
            value = JsonValue::boolean(true);
            return literal("true");
        case 'f':
            value = JsonValue::boolean(false);
            return literal("false");
        case 'n':
            value = JsonValue();
            return literal("null");
        default:
            // Whatever starts no other kind of value ends here too, so a stray character is
            // reported as "expected a value".
            return parseNumber(value);
        }
    }

    bool parseNumber(JsonValue& value) {
        const std::size_t begin = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ > from;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        if (!digits()) {
            return fail("expected a value");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) {
                return fail("expected digits after the decimal point");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (!digits()) {
                return fail("expected digits in the exponent");
            }
        }
        // Only the form is checked here, not the size: a number too large for 64 bits is still
        // read, and asInt64 or asUint64 then gives no value.
        value.type_ = JsonValue::Type::number;
        value.text_ = std::string(text_.substr(begin, at_ - begin));
        return true;
    }

    bool hex4(std::uint32_t& out) {
        // All four digits must be there before the first is read; the loop does not test the end
        // again.
        if (at_ + 4 > text_.size()) {
            return fail("a \\u escape ends early");
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("a \\u escape holds a character that is not hexadecimal");
            }
        }
        return true;
    }

    bool parseString(std::string& out) {
        ++at_; // the opening quote
        out.clear();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("a control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                // A backslash as the last character leaves the loop, and the string is reported as
                // not closed.
                break;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) {
                    return false;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (text_.substr(at_, 2) != "\\u" || (at_ += 2, !hex4(low)) || low < 0xDC00 ||
                        low > 0xDFFF) {
                        return fail("a lone surrogate in a \\u escape");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("a lone surrogate in a \\u escape");
                }
                appendCodePoint(out, cp);
                break;
            }
            default:
                return fail("an unknown escape in a string");
            }
        }
        return fail("a string is not closed");
    }

    // `handing`: the items go to the taker instead of into `value`.
    bool parseArray(JsonValue& value, int depth, bool handing = false) {
        value = JsonValue::array();
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (std::size_t index = 0;; ++index) {
            JsonValue item;
            skipSpace();
            // After a comma a value must follow, so a trailing comma fails here on the closing
            // bracket.
            if (!parseValue(item, depth + 1)) {
                return false;
            }
            if (handing) {
                // Handed over at once, before the rest of the text is read: the taker may already
                // hold items when the document turns out to be malformed. `value` stays an empty
                // array.
                taker_->take(std::move(item), index);
            } else {
                value.items_.push_back(std::move(item));
            }
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool parseObject(JsonValue& value, int depth) {
        value = JsonValue::object();
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return fail("expected a member name in quotes");
            }
            std::string key;
            if (!parseString(key)) {
                return false;
            }
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != ':') {
                return fail("expected ':' after a member name");
            }
            ++at_;
            skipSpace();
            JsonValue member;
            // Only the member's first appearance counts, as for any repeated key.
            const bool handing = taker_ != nullptr && depth == 0 && key == taker_->member &&
                                 value.find(key) == nullptr && at_ < text_.size() &&
                                 text_[at_] == '[';
            // Both ways parse at the same depth, so handing items over does not shift the nesting
            // limit.
            if (!(handing ? parseArray(member, depth + 1, true) : parseValue(member, depth + 1))) {
                return false;
            }
            // A repeated key is still parsed, and its errors still count, but its value is
            // dropped. A handed-over member is entered as an empty array, which also keeps a later
            // one of that name from the taker.
            if (value.find(key) == nullptr) {
                value.members_.emplace_back(std::move(key), std::move(member));
            }
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    std::string_view text_;
    const JsonItemTaker* taker_;
    std::size_t at_ = 0;
    std::string error_;
    std::size_t errorAt_ = 0;
};

std::optional<JsonValue> parseJson(std::string_view text, std::string& problem) {
    return JsonParser(text).document(problem);
}

std::optional<JsonValue> parseJson(std::string_view text, std::string& problem,
                                   const JsonItemTaker& taker) {
    return JsonParser(text, &taker).document(problem);
}

} // namespace nuvato
