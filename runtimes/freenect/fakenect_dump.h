// Writes a dump that libfreenect's replay library (fakenect) plays through the
// libfreenect API: a folder with INDEX.txt, one file name a line, in playing
// order, and one file per frame. A name is TYPE-SECONDS-TIMESTAMP.EXT: TYPE
// d (depth) or r (colour), SECONDS the time of the frame (fakenect sleeps the
// differences), TIMESTAMP the device time stamp handed to the frame callback.
// A depth file is the line "P5 640 480 65535" and 640 x 480 11-bit raw values,
// two bytes each in the machine's order; a colour file is "P6 640 480 255"
// and 640 x 480 red, green, blue bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "runtimes/freenect/frame_conversion.h"

namespace fnrt {

class FakenectDumpWriter {
public:
    // Creates folder (and its parents) and starts its INDEX.txt; false and
    // error set when it cannot.
    bool open(const std::string& folder, std::string& error);
    // One frame of both streams at seconds: packed depth (millimetres << 3,
    // player bits ignored, 0 no reading) written as raw through the inverse of
    // the runtime's conversion, colour as blue, green, red, fourth byte.
    bool add_frame(double seconds, const std::uint16_t* packed_depth, int depth_pitch, const std::uint8_t* bgrx,
                   int color_pitch, DepthRange range, std::string& error);
    bool close(std::string& error);

private:
    bool write_file(const std::string& name, const std::string& header, const char* data, std::size_t size,
                    std::string& error);

    std::string folder_;
    std::ofstream index_;
    std::uint32_t frames_ = 0;
};

}  // namespace fnrt
