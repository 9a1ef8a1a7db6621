// Environment meshes in the PLY (Stanford polygon) format: ASCII and both
// binary byte orders, every scalar type under both spellings, faces as fans,
// triangle strips, and point clouds without faces.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/vector3.h"
#include "platform/file_error.h"

namespace mesh {

using geometry::TVector3f;

enum class PlyFormat { Ascii, BinaryLittleEndian, BinaryBigEndian };

// The header's name of a format: "ascii", "binary_little_endian", ...
const char* format_name(PlyFormat format);

struct Box {
    TVector3f min;
    TVector3f max;
};

struct Mesh {
    PlyFormat format = PlyFormat::Ascii;
    std::vector<TVector3f> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::size_t faces = 0;   // records of the face element
    std::size_t strips = 0;  // strips of the tristrips element (between -1 separators)

    // A file without faces or strips is a point cloud: it is shown as points.
    bool is_point_cloud() const { return triangles.empty(); }
    // All zero for an empty mesh.
    Box bounds() const;
};

// Parses a whole PLY file held in memory. Errors name the line of the header or
// of an ASCII body, or the byte offset in a binary body. Nothing is allocated
// for a declared count before the file is known to be large enough to hold it.
platform::Parsed<Mesh> parse_ply(std::string_view bytes, const std::string& file_name);

// Reads and parses a file, as the import does.
// Tens of millions of triangles in binary: more than the 3D view can show.
inline constexpr std::uintmax_t kMaxPlyBytes = 2ull << 30;

platform::Parsed<Mesh> load_ply(const std::filesystem::path& path);

// Moves the vertices so that their mean lies at the origin; returns the mean.
TVector3f centre_on_barycentre(Mesh& mesh);

// One unit normal per vertex, the mean of its triangles' normals; inverted
// turns them all around.
std::vector<TVector3f> vertex_normals(const Mesh& mesh, bool inverted);

}  // namespace mesh
