/*
 * Turns the settings into a text file of one value per line and back. One table drives both
 * directions: its row gives a line's type, limits and default, and the same index addresses the
 * value in the settings. After the values comes one line with the mesh file's name. Reading starts
 * from the current settings and stops at the first line it cannot parse, while saving goes through
 * a helper that replaces the file only at the commit.
 */
#include "tracker/core/nui_config.h"

#include <algorithm>
#include <ostream>

#include "platform/output_files.h"
#include "platform/text_reader.h"

namespace tracker {

// The columns are boolean, minimum, maximum and default. The order of the rows is the order of the
// lines in the file, so moving or inserting a row changes the meaning of existing files.
const std::array<NuiLineSpec, kNuiValueLines> kNuiLines = {{
    {true, 0, 1, 1},          // Centered Skeleton
    {true, 0, 1, 0},          // Seated Skeleton
    {true, 0, 1, 1},          // All Skeletons
    {true, 0, 1, 0},          // Mixed Skeletons
    {true, 0, 1, 1},          // Const. Limb Length
    {true, 0, 1, 1},          // Show/Hide Environment
    {false, 0, 10, 5},        // Smoothing
    {false, 0, 10, 5},        // Correction
    {false, 0, 10, 5},        // Prediction
    {false, 0, 100, 5},       // JitterRadius
    {false, 0, 100, 4},       // MaxDeviationRadius
    {false, 100, 220, 175},   // Skeleton Heigth (cm)
    {false, 1, 20, 1},        // Skeleton Lines Width
    {false, 1, 20, 5},        // Skeleton Joints Width
    {false, -1000, 1000, 0},  // environment Desp X
    {false, -1000, 1000, 0},  // environment Desp Y
    {false, -1000, 1000, 0},  // environment Desp Z
    {false, -1000, 1000, 0},  // environment Rot X
    {false, -1000, 1000, 0},  // environment Rot Y
    {false, -1000, 1000, 0},  // environment Rot Z
    {false, -100, 10, 0},     // Camera Target Desp X
    {false, -100, 10, 7},     // Camera Target Desp Y
    {false, -100, 10, 0},     // Camera Target Desp Z
}};

NuiSettings nui_defaults() {
    NuiSettings s;
    for (int i = 0; i < kNuiValueLines; ++i)
        s.values[i] = kNuiLines[i].default_value;
    return s;
}

std::string write_nui(const NuiSettings& settings, bool with_environment) {
    std::string out;
    for (int i = 0; i < kNuiValueLines; ++i) {
        // A true value is written as -1 whatever non-zero number it holds; read_nui turns it back
        // into 1.
        out += kNuiLines[i].boolean ? (settings.values[i] != 0 ? "-1" : "0") : std::to_string(settings.values[i]);
        out += "\r\n";
    }
    // The last line is written even without the environment, then empty, so the number of lines
    // stays the same.
    if (with_environment)
        out += settings.mesh_file;
    out += "\r\n";
    return out;
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // tolower needs a value in the range of unsigned char; a plain char above 0x7F may be
    // negative, hence the casts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<bool> text_to_bool(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (equal_ignoring_case(t, "true"))
        return true;
    if (equal_ignoring_case(t, "false"))
        return false;
    const auto number = platform::parse_number<double>(t);
    if (!number)
        return std::nullopt;
    // Any non-zero number counts as true, so "-1" and "0.5" both do.
    return *number != 0;
}

std::optional<int> text_to_int(std::string_view text) { return platform::parse_number<int>(trimmed(text)); }

std::string utf8_or_latin1(std::string_view bytes) {
    std::size_t i = 0;
    bool valid = true;
    while (i < bytes.size() && valid) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            valid = false;
            break;
        }
        // i + extra is the index of the sequence's last byte, so this catches a character cut off
        // at the end before the loop reads past it.
        if (i + extra >= bytes.size()) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, which is below the smallest two-byte value 0x80, and is
        // rejected as overlong.
        if (valid && (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        i += extra + 1;
    }
    // The choice is made for the whole text: a single invalid sequence makes every byte count as
    // Latin-1.
    if (valid)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

NuiLoad read_nui(std::string_view text, const NuiSettings& current, const std::string& file_name) {
    NuiLoad load;
    // Lines that are never reached keep the caller's values.
    load.settings = current;
    platform::LineReader lines(text);
    std::string_view line;
    for (int i = 0; i < kNuiValueLines; ++i) {
        const NuiLineSpec& spec = kNuiLines[i];
        const bool have = lines.next(line);
        const std::string_view t = have ? line : std::string_view{};
        std::optional<int> value;
        if (spec.boolean) {
            if (const auto b = text_to_bool(t))
                value = *b ? 1 : 0;
        } else {
            value = text_to_int(t);
        }
        if (!value) {
            const std::string what = spec.boolean ? "boolean" : "integer";
            std::string message = platform::quoted(t) + " is not a valid " + what + " value";
            if (!have)
                message += " (the file ends before this line)";
            load.error = platform::FileError{file_name, i + 1, 0, message};
            return load;
        }
        // A number outside the limits is not an error but is moved to the nearest one: 250 on the
        // height line becomes 220.
        load.settings.values[i] = std::clamp(*value, spec.min, spec.max);
        load.lines_applied = i + 1;
    }
    // A file that ends before this line is accepted and leaves the mesh name empty, and
    // mesh_line_read is set all the same.
    load.settings.mesh_file = lines.next(line) ? utf8_or_latin1(line) : std::string{};
    load.mesh_line_read = true;
    return load;
}

NuiLoad read_nui_file(const std::filesystem::path& path, const NuiSettings& current) {
    const auto text = platform::read_text_file(path.string(), "configuration file", kMaxNuiBytes);
    if (!text) {
        NuiLoad load;
        load.settings = current;
        load.error = text.error;
        return load;
    }
    return read_nui(*text.value, current, path.string());
}

platform::Status save_nui_file(const std::filesystem::path& path, const NuiSettings& settings,
                               const std::function<bool()>& ask_with_environment) {
    // Through the output helper like every output: a FIFO, link or folder of
    // that name is refused rather than followed, and the old file stays whole
    // until the new one is on the disk.
    platform::OutputFiles files;
    platform::Status st = files.add(path);
    std::ostream* out = st ? files.open(path, st) : nullptr;
    if (!out)
        return st;
    // The question comes only after the file could be opened, so nobody is asked about a save that
    // has already failed. Without a callback the environment is left out.
    const bool with_environment = ask_with_environment ? ask_with_environment() : false;
    *out << write_nui(settings, with_environment);
    st = files.close(path);
    // The commit happens only after a successful close, so a failed write does not replace the old
    // file.
    if (st)
        st = files.commit();
    return st;
}

}  // namespace tracker
