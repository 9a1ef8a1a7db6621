// Depth pixel to skeleton space, as the runtime's inline helper does it.
#pragma once

#include "nui/nui_api.h"

// Width and height of a resolution; 0 x 0 for any unknown value.
struct NuiImageSize {
    int width = 0;
    int height = 0;
};
NuiImageSize NuiImageResolutionToSize(NUI_IMAGE_RESOLUTION resolution);

// z = (packed >> 3) / 1000; x = (col - w/2)(320/w) 0.003501 z;
// y = -(row - h/2)(240/h) 0.003501 z; w = 1.
Vector4 NuiTransformDepthImageToSkeleton(LONG depthX, LONG depthY, USHORT packedDepth, NUI_IMAGE_RESOLUTION resolution);

// The runtime's nominal depth-camera focal factor (radians per pixel at 320 x 240).
inline constexpr float NUI_CAMERA_DEPTH_NOMINAL_INVERSE_FOCAL_LENGTH_IN_PIXELS = 0.003501f;
