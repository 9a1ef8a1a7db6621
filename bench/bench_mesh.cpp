// Loading an environment mesh against cat of the same file, in one run: a
// binary mesh of a million triangles and an ASCII one of 100,000.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mesh/ply_reader.h"

namespace {

// A grid of quads split into triangles, written as PLY.
std::filesystem::path write_grid(int triangles, bool binary) {
    // Finds the smallest n whose n by n grid of quads gives enough triangles. For 1,000,000 that
    // is 708, as 707 gives only 999,698 and 708 gives 1,002,528; the surplus is never written.
    int n = 1;
    while (2 * n * n < triangles)
        ++n;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("posturion-bench-" + std::to_string(triangles) + (binary ? "-bin" : "-ascii") + ".ply");
    std::ofstream out(path, std::ios::binary);
    const int vertices = (n + 1) * (n + 1);
    // The header states the counts ahead of the data, so the loops below must write exactly that
    // many vertices and triangles.
    out << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\nelement vertex " << vertices
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << triangles
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float v[3] = {float(i) / float(n), 0.01f * float((i * j) % 7), float(j) / float(n)};
            // Binary values are written in the machine's own byte order, which matches the header
            // only on a little-endian machine.
            if (binary)
                out.write(reinterpret_cast<const char*>(v), sizeof v);
            else
                out << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        }
    int written = 0;
    for (int i = 0; i < n && written < triangles; ++i)
        for (int j = 0; j < n && written < triangles; ++j)
            for (int half = 0; half < 2 && written < triangles; ++half, ++written) {
                // Vertices are numbered row by row with n + 1 to a row, and both halves share the
                // diagonal from a to a + n + 2. With n = 2 the first quad gives 0 1 4 and 0 4 3.
                const int a = i * (n + 1) + j;
                const int tri[3] = {a, half ? a + n + 2 : a + 1, half ? a + n + 1 : a + n + 2};
                if (binary) {
                    // The corner count is a single byte, as the header's uchar declares, followed
                    // by the three indices.
                    out.put(3);
                    out.write(reinterpret_cast<const char*>(tri), sizeof tri);
                } else {
                    out << "3 " << tri[0] << ' ' << tri[1] << ' ' << tri[2] << '\n';
                }
            }
    // The stream is closed and flushed as it goes out of scope here, so the caller finds a
    // complete file.
    return path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times cat and the loader in turn on the same file. A failure leaves the loop with break, not
// return, so that the file is still removed at the end.
void load_against_cat(benchmark::State& state, int triangles, bool binary) {
    const std::filesystem::path path = write_grid(triangles, binary);
    // The command runs through a shell, so cat's time includes starting both processes; the quotes
    // keep a path with spaces in one piece.
    const std::string cat = "cat '" + path.string() + "' > /dev/null";
    double load_s = 0, cat_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(cat.c_str()) != 0) {
            state.SkipWithError("cat failed");
            break;
        }
        cat_s += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const auto loaded = mesh::load_ply(path);
        // The clock is read while the mesh is still alive, so freeing it is not counted.
        load_s += seconds_since(start);
        if (!loaded || loaded.value->triangles.size() != std::size_t(triangles)) {
            state.SkipWithError(loaded ? "wrong triangle count" : loaded.error.text().c_str());
            break;
        }
        benchmark::DoNotOptimize(loaded.value->vertices.data());
    }
    const auto n = static_cast<double>(state.iterations());
    // The size has to be read before the file is removed below.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["load_ms"] = load_s / n * 1000.0;
    state.counters["cat_ms"] = cat_s / n * 1000.0;
    state.counters["load_over_cat"] = load_s / cat_s;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void BM_BinaryMillionTrianglesAgainstCat(benchmark::State& state) { load_against_cat(state, 1'000'000, true); }
void BM_Ascii100kTrianglesAgainstCat(benchmark::State& state) { load_against_cat(state, 100'000, false); }

BENCHMARK(BM_BinaryMillionTrianglesAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Ascii100kTrianglesAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
