// POSTURION_AUTO_ANSWER: "yes" or "no" in any case answers every question
// without a box. Any other value is a mistake the user must hear about at
// start, or a scripted run would hang on the first box.
#pragma once

#include <cctype>
#include <optional>
#include <string_view>

namespace ui {

struct AutoAnswer {
    bool valid = true;
    std::optional<bool> answer;  // none: ask the user
};

inline AutoAnswer parse_auto_answer(const char* value) {
    if (!value)
        return {};
    std::string_view v(value);
    auto is = [&](std::string_view word) {
        if (v.size() != word.size())
            return false;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(v[i])) != word[i])
                return false;
        return true;
    };
    if (is("yes"))
        return {true, true};
    if (is("no"))
        return {true, false};
    return {false, std::nullopt};
}

}  // namespace ui
