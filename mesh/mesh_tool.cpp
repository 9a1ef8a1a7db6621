// posturion-mesh check FILE: loads an environment file exactly as the tracker's
// import does and prints what it found, or the loader's error.
#include <cstdio>
#include <cstring>

#include "mesh/ply_reader.h"

namespace {

// Goes to stderr, and the returned 2 becomes the exit status, apart from the 1 that main returns
// for a file that failed to load.
int usage() {
    std::fprintf(stderr, "usage: posturion-mesh check FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: posturion-mesh check FILE\n"
                    "Loads a PLY environment file as the tracker's import does and prints what it holds.\n");
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "check") != 0)
        return usage();
    const platform::Parsed<mesh::Mesh> loaded = mesh::load_ply(argv[2]);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.text().c_str());
        return 1;
    }
    // Refers to the mesh held inside loaded, so it may be used only after the check above and
    // while loaded lives.
    const mesh::Mesh& m = *loaded.value;
    std::printf("format: %s\n", mesh::format_name(m.format));
    std::printf("vertices: %zu\n", m.vertices.size());
    // Faces counts the file's face records, triangles what they were cut into: one quad gives 1
    // face and 2 triangles, a face of two indices gives 1 and 0.
    std::printf("faces: %zu\n", m.faces);
    if (m.strips > 0)
        std::printf("strips: %zu\n", m.strips);
    std::printf("triangles: %zu\n", m.triangles.size());
    if (m.is_point_cloud())
        std::printf("points: %zu (no faces: shown as a point cloud)\n", m.vertices.size());
    const mesh::Box b = m.bounds();
    std::printf("bounding box: (%g, %g, %g) to (%g, %g, %g)\n", double(b.min.x), double(b.min.y), double(b.min.z),
                double(b.max.x), double(b.max.y), double(b.max.z));
    return 0;
}
