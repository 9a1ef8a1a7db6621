// posturion-mesh check FILE: loads an environment file exactly as the tracker's
// import does and prints what it found, or the loader's error.
#include <cstdio>
#include <cstring>

#include "mesh/ply_reader.h"

namespace {

constexpr const char* kUsage = "Usage: posturion-mesh check FILE.ply\n"
                               "Loads a PLY environment file as the tracker's import does and prints what it holds\n"
                               "(format, vertices, faces, triangles, bounding box), or the loader's error.\n"
                               "\n"
                               "Options:\n"
                               "  -h, --help     show this help and exit\n"
                               "  -v, --version  show the version and exit\n";

// Gives main its exit code for a malformed command line: 2, so that a script can tell it from 1, a
// file that did not load, and 0, success. The text goes to stderr, which leaves stdout to the
// report.
int usage_error(const char* message) {
    std::fprintf(stderr, "posturion-mesh: %s\nTry 'posturion-mesh --help'.\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Looks through all arguments before the command is examined, so 'check room.ply --help'
    // prints the help and returns 0 instead of failing the count test further down. If both
    // options are given, the earlier one wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("posturion-mesh %s\n", POSTURION_VERSION);
            return 0;
        }
    }
    // Has to precede the strcmp on argv[1], which is a null pointer when no argument was given.
    if (argc < 2)
        return usage_error("missing command");
    if (std::strcmp(argv[1], "check") != 0) {
        std::fprintf(stderr,
                     "posturion-mesh: unknown command %s (the only one is check)\nTry 'posturion-mesh --help'.\n",
                     argv[1]);
        return 2;
    }
    // Program name, command and file make three; this refuses a surplus argument as well as a
    // missing file, before argv[2] is read.
    if (argc != 3)
        return usage_error("check takes one PLY file");
    const platform::Parsed<mesh::Mesh> loaded = mesh::load_ply(argv[2]);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error.text().c_str());
        return 1;
    }
    const mesh::Mesh& m = *loaded.value;
    std::printf("format: %s\n", mesh::format_name(m.format));
    std::printf("vertices: %zu\n", m.vertices.size());
    std::printf("faces: %zu\n", m.faces);
    // The reader counts strips apart from faces, so for a file that holds only strips this line
    // accounts for the triangles that 'faces: 0' does not.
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
