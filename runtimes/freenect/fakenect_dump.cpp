/*
 * Converts packed depth and BGRX images into a folder of numbered image files plus an index naming
 * them. Call open first, add_frame once per frame, then close, which reports index errors that
 * surfaced late. Each frame yields a depth file and then a colour file, both through write_file,
 * which adds the name to the index.
 */
#include "runtimes/freenect/fakenect_dump.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fnrt {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The first depth frame at 0.5 seconds becomes "d-0.500000-1.pgm".
std::string file_name(char type, double seconds, std::uint32_t timestamp, const char* extension) {
    char name[96];
    std::snprintf(name, sizeof name, "%c-%f-%u.%s", type, seconds, timestamp, extension);
    return name;
}

}  // namespace

bool FakenectDumpWriter::open(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": cannot create the folder (" + ec.message() + ")";
        return false;
    }
    folder_ = folder;
    frames_ = 0;
    index_.open(folder + "/INDEX.txt", std::ios::binary | std::ios::trunc);
    if (!index_) {
        error = folder + "/INDEX.txt: cannot write the file";
        return false;
    }
    return true;
}

bool FakenectDumpWriter::write_file(const std::string& name, const std::string& header, const char* data,
                                    std::size_t size, std::string& error) {
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header;
    out.write(data, static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write error that appears only then is still caught by the
    // test below.
    out.close();
    if (!out) {
        error = path + ": cannot write the file";
        return false;
    }
    // Listed only after the file is completely written, so the index names no file that failed.
    index_ << name << '\n';
    return true;
}

bool FakenectDumpWriter::add_frame(double seconds, const std::uint16_t* packed_depth, int depth_pitch,
                                   const std::uint8_t* bgrx, int color_pitch, DepthRange range, std::string& error) {
    // fakenect only hands the time stamp on to the callback; the frame's
    // place will do.
    const std::uint32_t timestamp = ++frames_;
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int row = 0; row < kHeight; ++row) {
        // The pitch counts bytes, not pixels, so the row offset is added to a byte pointer.
        const auto* d = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(packed_depth) +
                                                               static_cast<std::size_t>(row) *
                                                                   static_cast<std::size_t>(depth_pitch));
        const std::uint8_t* c = bgrx + static_cast<std::size_t>(row) * static_cast<std::size_t>(color_pitch);
        for (int col = 0; col < kWidth; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(col);
            // The shift drops the three player bits: 8003 >> 3 is 1000 mm.
            raw[i] = static_cast<std::uint16_t>(raw_for_reading(d[col] >> 3, range));
            // Red is the third source byte and blue the first, so the two change places.
            rgb[i * 3] = c[col * 4 + 2];
            rgb[i * 3 + 1] = c[col * 4 + 1];
            rgb[i * 3 + 2] = c[col * 4];
        }
    }
    // Depth goes first, and if it fails the colour file is not attempted.
    return write_file(file_name('d', seconds, timestamp, "pgm"), "P5 640 480 65535\n",
                      reinterpret_cast<const char*>(raw.data()), raw.size() * sizeof(std::uint16_t), error) &&
           write_file(file_name('r', seconds, timestamp, "ppm"), "P6 640 480 255\n",
                      reinterpret_cast<const char*>(rgb.data()), rgb.size(), error);
}

bool FakenectDumpWriter::close(std::string& error) {
    index_.close();
    // The stream keeps its error state, so this also catches index lines that failed in
    // write_file.
    if (!index_) {
        error = folder_ + "/INDEX.txt: cannot write the file";
        return false;
    }
    return true;
}

}  // namespace fnrt
