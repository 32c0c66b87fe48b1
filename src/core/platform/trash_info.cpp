// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash_info.h"

namespace nuvato {
namespace {

// Explicit ASCII ranges keep the answer independent of the locale, and every byte from 0x80 up
// fails them all, so the parts of a UTF-8 character are each escaped.
bool isUnreservedOrSlash(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
}

// Takes both letter cases, though percentEncodePath writes only capitals, so escapes written by
// other programs decode too.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string percentEncodePath(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Where plain char is signed, c >> 4 would give a negative index for bytes from 0x80 up.
        // Byte 0xE9 becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreservedOrSlash(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecodePath(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
        // "%41" passes.
        if (i + 2 >= encoded.size()) {
            return std::nullopt;
        }
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own ++i steps past the '%'.
        i += 2;
    }
    return out;
}

std::string trashDeletionDate(std::time_t when) {
    std::tm local{};
    // The conversion fails when the year does not fit in std::tm, so UTC is tried instead.
    if (localtime_r(&when, &local) == nullptr) {
        gmtime_r(&when, &local);
    }
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

std::string trashInfoText(std::string_view path, std::time_t deletedAt) {
    std::string text = "[Trash Info]\nPath=";
    // Encoding turns a newline in the name into %0A, so it cannot end the line and start another
    // key.
    text += percentEncodePath(path);
    text += "\nDeletionDate=";
    text += trashDeletionDate(deletedAt);
    text += '\n';
    return text;
}

} // namespace nuvato
