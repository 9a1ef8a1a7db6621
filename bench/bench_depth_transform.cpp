/*
 * Times the conversion of every pixel of a depth frame to skeleton space, summing the x results so
 * that the calls cannot be optimised away.
 */
#include <benchmark/benchmark.h>

#include "nui/depth_transform.h"

// One whole 640 x 480 frame through the depth-to-skeleton transform.
static void BM_DepthTransformFrame(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0;
        for (LONG y = 0; y < 480; ++y)
            for (LONG x = 0; x < 640; ++x) {
                // The depth sits above three low bits. As x + y reaches at most 1118, depths run
                // from 800 to 1918, and the shifted value fits 16 bits.
                const auto packed = static_cast<USHORT>((800 + ((x + y) & 2047)) << 3);
                sum += NuiTransformDepthImageToSkeleton(x, y, packed, NUI_IMAGE_RESOLUTION_640x480).x;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_DepthTransformFrame);
