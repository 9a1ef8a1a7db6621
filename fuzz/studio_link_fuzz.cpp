// The studio link's reader on arbitrary bytes in arbitrary pieces: it never
// keeps a line beyond the bound, and every message it accepts formats back to
// the line it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recording/studio_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    studio_link::LineReader reader;
    std::size_t at = 0;
    while (at < size) {
        // The first byte of each piece says how long the piece is.
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[at] % 64);
        reader.feed(reinterpret_cast<const char*>(data + at), piece);
        at += piece;
        std::string line;
        while (reader.next(line)) {
            if (line.size() >= studio_link::kMaxMessageBytes)
                std::abort();
            std::string error;
            if (const auto message = studio_link::parse_message(line, error)) {
                if (studio_link::format_message(*message) != line + "\n")
                    std::abort();
            } else if (error.empty()) {
                std::abort();
            }
        }
    }
    return 0;
}
