/*
 * Encodes wide text as UTF-8 and counts or trims it by whole code points, relying on continuation
 * bytes to find where each character starts.
 */
#include "app/text_util.h"

namespace app {

namespace {

// The top two bits are 10 in a continuation byte: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
// gives 0xC0.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past the Unicode range have no UTF-8 form, so U+FFFD replaces them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string to_utf8(const wchar_t* text) {
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
        append_utf8(out, static_cast<char32_t>(*text));
    return out;
}

std::size_t char_count(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += is_continuation(c) ? 0 : 1;
    return n;
}

// A count beyond the length gives an empty string.
std::string drop_first_chars(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t dropped = 0; i < text.size() && dropped < count; ++dropped) {
        ++i;
        while (i < text.size() && is_continuation(text[i]))
            ++i;
    }
    return text.substr(i);
}

// Steps back over continuation bytes to the lead byte: for 61 C3 B1 and count 1, end goes 3, 2, 1
// and leaves 61.
std::string drop_last_chars(const std::string& text, std::size_t count) {
    std::size_t end = text.size();
    for (std::size_t dropped = 0; end > 0 && dropped < count; ++dropped) {
        --end;
        while (end > 0 && is_continuation(text[end]))
            --end;
    }
    return text.substr(0, end);
}

}  // namespace app
