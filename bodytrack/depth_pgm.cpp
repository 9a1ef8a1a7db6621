/*
 * Converts depth images to and from binary PGM bytes. parse_depth_pgm moves a Header cursor
 * through width, height and maximum value in that order, then checks that the remaining bytes
 * match the size exactly before it decodes a sample. The first failure ends the parse and is
 * returned with its position. load_depth_pgm puts a file through the same parser.
 */
#include "bodytrack/depth_pgm.h"

#include <cctype>

#include "platform/text_reader.h"

namespace bodytrack {
namespace {

// A read position over bytes it does not own: the view and the file name must outlive it.
struct Header {
    std::string_view bytes;
    std::size_t pos = 0;
    const std::string& file;
    std::size_t token = 0;  // where the last number started

    // Line and column of a byte offset in the header, for messages.
    platform::FileError error_at(std::size_t at, std::string message) const {
        int line = 1, column = 1;
        for (std::size_t i = 0; i < at && i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return {file, line, column, std::move(message)};
    }

    // The samples are binary, where lines mean nothing: a byte offset.
    platform::FileError error_at_byte(std::size_t at, std::string message) const {
        return {file, 0, 0, "at byte " + std::to_string(at) + ": " + std::move(message)};
    }

    void skip_blanks_and_comments() {
        while (pos < bytes.size()) {
            const char c = bytes[pos];
            if (c == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos;
            } else {
                return;
            }
        }
    }

    // A decimal header number, at most 65535.
    bool number(int& out) {
        skip_blanks_and_comments();
        const std::size_t start = pos;
        token = start;
        long v = 0;
        // The bound on v ends the loop at the digit that passes the limit, so v cannot overflow
        // however long the number is: 655359 is the largest value it can reach.
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])) && v <= 65535)
            v = v * 10 + (bytes[pos++] - '0');
        // A number must end at a blank or at the end of the bytes, so 640x480 is refused. The
        // blank stays unread, and the sample offset in parse_depth_pgm relies on that.
        if (pos == start || v > 65535 || (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))))
            return false;
        out = static_cast<int>(v);
        return true;
    }
};

}  // namespace

platform::Parsed<DepthImage> parse_depth_pgm(std::string_view bytes, const std::string& file_name) {
    using Result = platform::Parsed<DepthImage>;
    Header h{bytes, 0, file_name, 0};
    if (bytes.substr(0, 2) != "P5")
        return Result::fail(h.error_at(0, "not a binary PGM depth image (it must start with P5)"));
    h.pos = 2;
    int width = 0, height = 0, maxval = 0;
    // Taken before the blanks are skipped, so a missing number is reported where the text before
    // it ended; token instead marks the digits of a number whose value is refused.
    std::size_t at = h.pos;
    if (!h.number(width))
        return Result::fail(h.error_at(at, "expected the image width"));
    const std::size_t width_at = h.token;
    at = h.pos;
    if (!h.number(height))
        return Result::fail(h.error_at(at, "expected the image height"));
    if (!((width == 640 && height == 480) || (width == 320 && height == 240)))
        return Result::fail(h.error_at(width_at, "the depth image is " + std::to_string(width) + " x " +
                                                     std::to_string(height) + "; it must be 640 x 480 or 320 x 240"));
    at = h.pos;
    if (!h.number(maxval) || maxval == 0)
        return Result::fail(h.error_at(at, "expected the maximum value, 1 to 65535"));
    // From 256 up, PGM stores two bytes a sample. The samples are not scaled by the maximum.
    if (maxval < 256)
        return Result::fail(h.error_at(h.token, "the samples are 8-bit (maximum value " + std::to_string(maxval) +
                                                    "); depth needs 16-bit samples in millimetres"));
    // Exactly one blank separates the header from the samples.
    const std::size_t data = h.pos + 1;
    const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
    // If nothing follows the maximum value, data is one past the size; comparing it first keeps
    // the unsigned subtraction from wrapping. A 640 x 480 image needs 614400 bytes.
    if (data > bytes.size() || bytes.size() - data < need)
        return Result::fail(h.error_at_byte(
            bytes.size(), "the samples end early: " + std::to_string(need) + " bytes expected, " +
                              std::to_string(data > bytes.size() ? 0 : bytes.size() - data) + " present"));
    if (bytes.size() - data > need)
        return Result::fail(h.error_at_byte(data + need, "unexpected bytes after the samples"));
    DepthImage image;
    image.width = width;
    image.height = height;
    image.mm.resize(need / 2);
    // The casts to unsigned char prevent sign extension of bytes from 0x80 up; 0x07 0xD0 gives
    // 2000 mm.
    for (std::size_t i = 0; i < image.mm.size(); ++i)
        image.mm[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[data + 2 * i]) << 8 |
                                                 static_cast<unsigned char>(bytes[data + 2 * i + 1]));
    return Result::ok(std::move(image));
}

platform::Parsed<DepthImage> load_depth_pgm(const std::string& path) {
    return platform::parse_text_file<DepthImage>(
        path, "depth image", kMaxDepthPgmBytes,
        [](const std::string& bytes, const std::string& name) { return parse_depth_pgm(bytes, name); });
}

// Does not check the image: parse_depth_pgm reads the result back only if the size is one it
// accepts and mm holds width x height samples.
std::string write_depth_pgm(const DepthImage& image) {
    std::string out = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n65535\n";
    out.reserve(out.size() + image.mm.size() * 2);
    for (std::uint16_t v : image.mm) {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v & 0xFF));
    }
    return out;
}

}  // namespace bodytrack
