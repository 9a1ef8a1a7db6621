#pragma once

#include <string>

namespace app {

// UTF-8 text of a runtime wide string (UTF-32 here); empty for null.
std::string to_utf8(const wchar_t* text);

// The text without its first `count` characters (UTF-8 code points, not bytes).
std::string drop_first_chars(const std::string& text, std::size_t count);
// The text without its last `count` characters.
std::string drop_last_chars(const std::string& text, std::size_t count);
// Number of characters (code points) in a UTF-8 text.
std::size_t char_count(const std::string& text);

}  // namespace app
