/*
 * Turns a depth pixel into a point in metres, looking up the image size first so that one focal
 * factor serves every known resolution.
 */
#include "nui/depth_transform.h"

NuiImageSize NuiImageResolutionToSize(NUI_IMAGE_RESOLUTION resolution) {
    switch (resolution) {
    case NUI_IMAGE_RESOLUTION_80x60: return {80, 60};
    case NUI_IMAGE_RESOLUTION_320x240: return {320, 240};
    case NUI_IMAGE_RESOLUTION_640x480: return {640, 480};
    case NUI_IMAGE_RESOLUTION_1280x960: return {1280, 960};
    default: return {0, 0};
    }
}

Vector4 NuiTransformDepthImageToSkeleton(LONG depthX, LONG depthY, USHORT packedDepth,
                                         NUI_IMAGE_RESOLUTION resolution) {
    const NuiImageSize size = NuiImageResolutionToSize(resolution);
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    // The low three bits hold the player index: packed 16000 gives 16000 >> 3 = 2000 mm, so z =
    // 2.0.
    const float z = static_cast<float>(packedDepth >> NUI_IMAGE_PLAYER_INDEX_SHIFT) / 1000.0f;
    Vector4 p;
    // With an unknown resolution (w = h = 0) the scale factors are not finite;
    // the point then is meaningless but the call does not fail.
    p.x = (static_cast<float>(depthX) - w / 2.0f) * (320.0f / w) *
          NUI_CAMERA_DEPTH_NOMINAL_INVERSE_FOCAL_LENGTH_IN_PIXELS * z;
    // Rows count downwards but y points up, hence the minus: at 320x240, row 0 with z = 2 gives y
    // = 120 * 0.003501 * 2 = 0.84.
    p.y = -(static_cast<float>(depthY) - h / 2.0f) * (240.0f / h) *
          NUI_CAMERA_DEPTH_NOMINAL_INVERSE_FOCAL_LENGTH_IN_PIXELS * z;
    p.z = z;
    p.w = 1.0f;
    return p;
}
