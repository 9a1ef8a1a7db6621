// The PLY reader on arbitrary bytes: it loads or refuses with a message, never
// crashes, and every triangle it returns names vertices it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mesh/ply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = mesh::parse_ply(bytes, "fuzz.ply");
    if (!parsed) {
        if (parsed.error.message.empty())
            std::abort();
        return 0;
    }
    for (const auto& t : parsed.value->triangles)
        for (std::uint32_t i : t)
            if (i >= parsed.value->vertices.size())
                std::abort();
    return 0;
}
