/*
 * Exports the flat C functions of a runtime module and routes them to the module's RuntimeHooks.
 * Calls that need a sensor fetch the one at index 0, forward to its method and report
 * E_NUI_NOTCONNECTED when none is attached. Creation by index or id hands a sensor reference to
 * the caller instead, and the depth-to-colour mapping is computed here without any sensor. The
 * functions keep no state of their own; it lives in the hooks and the sensors. Static assertions
 * at the end hold the signatures to their declared function types.
 */
#include "runtimes/common/runtime_exports.h"

#include <cmath>
#include <string_view>
#include <type_traits>

// C linkage keeps the names unmangled so they can be looked up as plain symbols, and default
// visibility keeps them exported even when the module is built with hidden visibility.
#define RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

nuirt::RuntimeHooks& rt() { return nuirt::runtime_hooks(); }

// Looked up anew on each call, so a sensor attached or removed between two calls is noticed. The
// callers keep the Ref in a local until the forwarded call has returned.
nuirt::Ref<nuirt::StreamSensor> first() { return rt().attached_sensor(0); }

// Returns 0 for a resolution not listed, which the coordinate mapping turns into E_INVALIDARG
// before it divides by a width.
int resolution_width(NUI_IMAGE_RESOLUTION r) {
    switch (r) {
    case NUI_IMAGE_RESOLUTION_80x60: return 80;
    case NUI_IMAGE_RESOLUTION_320x240: return 320;
    case NUI_IMAGE_RESOLUTION_640x480: return 640;
    case NUI_IMAGE_RESOLUTION_1280x960: return 1280;
    default: return 0;
    }
}

}  // namespace

RUNTIME_EXPORT HRESULT NuiInitialize(DWORD flags) {
    auto s = first();
    return s ? s->NuiInitialize(flags) : E_NUI_NOTCONNECTED;
}

// With no sensor attached there is nothing to shut down and the call does nothing.
RUNTIME_EXPORT void NuiShutdown() {
    if (auto s = first())
        s->NuiShutdown();
}

RUNTIME_EXPORT HRESULT NuiGetSensorCount(int* count) {
    if (!count)
        return E_POINTER;
    *count = rt().attached_count();
    return S_OK;
}

// The output is nulled before the lookup, so a bad index leaves null rather than an old pointer.
// On success release() passes the Ref's reference to the caller, who balances it with Release.
RUNTIME_EXPORT HRESULT NuiCreateSensorByIndex(int index, INuiSensor** sensor) {
    if (!sensor)
        return E_POINTER;
    *sensor = nullptr;
    auto s = rt().attached_sensor(index);
    if (!s)
        return E_NUI_BADIINDEX;
    *sensor = s.release();
    return S_OK;
}

// Ownership is as in NuiCreateSensorByIndex, but an unknown id reports E_NUI_NOTCONNECTED instead
// of a bad index. The id must be null-terminated, since the view measures its length.
RUNTIME_EXPORT HRESULT NuiCreateSensorById(const wchar_t* id, INuiSensor** sensor) {
    if (!sensor || !id)
        return E_POINTER;
    *sensor = nullptr;
    auto s = rt().attached_sensor(std::wstring_view(id));
    if (!s)
        return E_NUI_NOTCONNECTED;
    *sensor = s.release();
    return S_OK;
}

// Audio is not offered: the output, if given, is nulled and the result is E_NOTIMPL whether or not
// a sensor is attached.
RUNTIME_EXPORT HRESULT NuiGetAudioSource(void** source) {
    if (source)
        *source = nullptr;
    return E_NOTIMPL;
}

// Registered with the hooks rather than with a sensor, so it can be set before any sensor is
// attached.
RUNTIME_EXPORT void NuiSetDeviceStatusCallback(NuiStatusProc callback, void* userData) {
    rt().set_status_callback(callback, userData);
}

RUNTIME_EXPORT HRESULT NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) {
    auto s = first();
    return s ? s->NuiSkeletonTrackingEnable(nextFrameEvent, flags) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiSkeletonTrackingDisable() {
    auto s = first();
    return s ? s->NuiSkeletonTrackingDisable() : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) {
    auto s = first();
    return s ? s->NuiSkeletonGetNextFrame(millisecondsToWait, frame) : E_NUI_NOTCONNECTED;
}

// The ids themselves are not read; the result tells whether a sensor is attached.
RUNTIME_EXPORT HRESULT NuiSkeletonSetTrackedSkeletons(DWORD* trackingIds) {
    if (!trackingIds)
        return E_POINTER;
    return first() ? S_OK : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame,
                                          const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) {
    auto s = first();
    return s ? s->NuiTransformSmooth(frame, parameters) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiSkeletonCalculateBoneOrientations(const NUI_SKELETON_DATA*, void*) { return E_NOTIMPL; }

RUNTIME_EXPORT HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD flags) {
    auto s = first();
    return s ? s->NuiImageStreamSetImageFrameFlags(stream, flags) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* flags) {
    auto s = first();
    return s ? s->NuiImageStreamGetImageFrameFlags(stream, flags) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiSetFrameEndEvent(HANDLE event, DWORD frameEventFlag) {
    auto s = first();
    return s ? s->NuiSetFrameEndEvent(event, frameEventFlag) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                                          DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) {
    auto s = first();
    return s ? s->NuiImageStreamOpen(type, resolution, imageFrameFlags, frameLimit, nextFrameEvent, streamHandle)
             : E_NUI_NOTCONNECTED;
}

// Goes to take_image_frame, not to the sensor method of the same name, because the flat call hands
// out a pointer to the frame record while the method copies the record into the caller's struct.
RUNTIME_EXPORT HRESULT NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait,
                                                  const NUI_IMAGE_FRAME** frame) {
    auto s = first();
    return s ? s->take_image_frame(stream, millisecondsToWait, frame) : E_NUI_NOTCONNECTED;
}

// Takes the pointer that NuiImageStreamGetNextFrame gave out; the frame must not be used
// afterwards, as its buffer may be filled again.
RUNTIME_EXPORT HRESULT NuiImageStreamReleaseFrame(HANDLE stream, const NUI_IMAGE_FRAME* frame) {
    auto s = first();
    return s ? s->release_image_frame(stream, frame) : E_NUI_NOTCONNECTED;
}

// The colour camera sits 2.5 cm to the sensor's right of the depth camera, so a
// point shows further right in colour by 0.025 m / (z * angle per pixel); a
// pixel without a reading maps straight across.
RUNTIME_EXPORT HRESULT NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
    NUI_IMAGE_RESOLUTION colorResolution, NUI_IMAGE_RESOLUTION depthResolution, const NUI_IMAGE_VIEW_AREA*, LONG depthX,
    LONG depthY, USHORT depthValue, LONG* colorX, LONG* colorY) {
    if (!colorX || !colorY)
        return E_POINTER;
    const int color_width = resolution_width(colorResolution);
    const int depth_width = resolution_width(depthResolution);
    // Also keeps depth_width from being a zero divisor below.
    if (color_width == 0 || depth_width == 0)
        return E_INVALIDARG;
    // The shift drops the player index and leaves millimetres, so a shifted value of 1000 gives z
    // = 1.0 m.
    const double z = static_cast<double>(depthValue >> NUI_IMAGE_PLAYER_INDEX_SHIFT) / 1000.0;
    double column = depthX;
    if (z > 0.0)
        column += 0.025 / (z * 0.003501 * 320.0 / depth_width);
    // The shift is found in depth pixels and scaled afterwards. At 1 m and depth width 640 it is
    // 0.025 / (0.003501 * 0.5), about 14.28, so depth column 100 becomes 114 at colour width 640
    // and 229 at 1280. The result is not clamped: column 639 becomes 653, outside a 640-wide
    // image.
    const double scale = static_cast<double>(color_width) / depth_width;
    *colorX = static_cast<LONG>(std::lround(column * scale));
    *colorY = static_cast<LONG>(std::lround(depthY * scale));
    return S_OK;
}

// The depth images of this runtime are 640 x 480, so that is the depth
// resolution assumed here.
RUNTIME_EXPORT HRESULT NuiImageGetColorPixelCoordinatesFromDepthPixel(NUI_IMAGE_RESOLUTION colorResolution,
                                                                      const NUI_IMAGE_VIEW_AREA* viewArea, LONG depthX,
                                                                      LONG depthY, USHORT depthValue, LONG* colorX,
                                                                      LONG* colorY) {
    return NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
        colorResolution, NUI_IMAGE_RESOLUTION_640x480, viewArea, depthX, depthY, depthValue, colorX, colorY);
}

// The pointer is checked before the lookup, so null gives E_POINTER even with no sensor attached.
RUNTIME_EXPORT HRESULT NuiCameraElevationGetAngle(LONG* degrees) {
    if (!degrees)
        return E_POINTER;
    auto s = first();
    return s ? s->NuiCameraElevationGetAngle(degrees) : E_NUI_NOTCONNECTED;
}

RUNTIME_EXPORT HRESULT NuiCameraElevationSetAngle(LONG degrees) {
    auto s = first();
    return s ? s->NuiCameraElevationSetAngle(degrees) : E_NUI_NOTCONNECTED;
}

// Answers from a constant compiled into the module, so it works without touching the hooks or a
// sensor.
RUNTIME_EXPORT int PosturionNuiInterfaceVersion() { return kNuiInterfaceVersion; }

RUNTIME_EXPORT const char* PosturionRuntimeStartupError() { return rt().startup_error(); }

RUNTIME_EXPORT const char* PosturionRuntimeNotice() { return rt().notice(); }

// The exports must keep the signatures that binding casts them to.
#define RUNTIME_SAME_SIGNATURE(name) static_assert(std::is_same_v<decltype(&name), name##Fn>, #name)
// The macro appends Fn to the name, so this line compares NuiInitialize with NuiInitializeFn, and
// any difference in return or parameter types stops the build. A new export is covered once it has
// its own line here.
RUNTIME_SAME_SIGNATURE(NuiInitialize);
RUNTIME_SAME_SIGNATURE(NuiShutdown);
RUNTIME_SAME_SIGNATURE(NuiGetSensorCount);
RUNTIME_SAME_SIGNATURE(NuiCreateSensorByIndex);
RUNTIME_SAME_SIGNATURE(NuiCreateSensorById);
RUNTIME_SAME_SIGNATURE(NuiGetAudioSource);
RUNTIME_SAME_SIGNATURE(NuiSetDeviceStatusCallback);
RUNTIME_SAME_SIGNATURE(NuiSkeletonTrackingEnable);
RUNTIME_SAME_SIGNATURE(NuiSkeletonTrackingDisable);
RUNTIME_SAME_SIGNATURE(NuiSkeletonGetNextFrame);
RUNTIME_SAME_SIGNATURE(NuiSkeletonSetTrackedSkeletons);
RUNTIME_SAME_SIGNATURE(NuiTransformSmooth);
RUNTIME_SAME_SIGNATURE(NuiSkeletonCalculateBoneOrientations);
RUNTIME_SAME_SIGNATURE(NuiImageStreamSetImageFrameFlags);
RUNTIME_SAME_SIGNATURE(NuiImageStreamGetImageFrameFlags);
RUNTIME_SAME_SIGNATURE(NuiSetFrameEndEvent);
RUNTIME_SAME_SIGNATURE(NuiImageStreamOpen);
RUNTIME_SAME_SIGNATURE(NuiImageStreamGetNextFrame);
RUNTIME_SAME_SIGNATURE(NuiImageStreamReleaseFrame);
RUNTIME_SAME_SIGNATURE(NuiImageGetColorPixelCoordinatesFromDepthPixel);
RUNTIME_SAME_SIGNATURE(NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution);
RUNTIME_SAME_SIGNATURE(NuiCameraElevationGetAngle);
RUNTIME_SAME_SIGNATURE(NuiCameraElevationSetAngle);
RUNTIME_SAME_SIGNATURE(PosturionNuiInterfaceVersion);
RUNTIME_SAME_SIGNATURE(PosturionRuntimeStartupError);
RUNTIME_SAME_SIGNATURE(PosturionRuntimeNotice);
