// The exported entry points of posturion_sim_runtime.so. The flat (non-member)
// sensor calls act on the sensor at runtime index 0.
#include <cmath>
#include <string_view>
#include <type_traits>

#include "nui/nui_api.h"
#include "runtimes/sim/sim_control.h"
#include "runtimes/sim/sim_runtime.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

sim::Runtime& rt() { return sim::Runtime::instance(); }

sim::Ref<sim::SimSensor> first() { return rt().attached_sensor(0); }

int resolution_width(NUI_IMAGE_RESOLUTION r) {
    switch (r) {
    case NUI_IMAGE_RESOLUTION_80x60: return 80;
    case NUI_IMAGE_RESOLUTION_320x240: return 320;
    case NUI_IMAGE_RESOLUTION_640x480: return 640;
    case NUI_IMAGE_RESOLUTION_1280x960: return 1280;
    default: return 0;
    }
}

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

SIM_EXPORT HRESULT NuiInitialize(DWORD flags) {
    auto s = first();
    return s ? s->NuiInitialize(flags) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT void NuiShutdown() {
    if (auto s = first())
        s->NuiShutdown();
}

SIM_EXPORT HRESULT NuiGetSensorCount(int* count) {
    if (!count)
        return E_POINTER;
    *count = rt().attached_count();
    return S_OK;
}

SIM_EXPORT HRESULT NuiCreateSensorByIndex(int index, INuiSensor** sensor) {
    if (!sensor)
        return E_POINTER;
    *sensor = nullptr;
    auto s = rt().attached_sensor(index);
    if (!s)
        return E_NUI_BADIINDEX;
    *sensor = s.release();
    return S_OK;
}

SIM_EXPORT HRESULT NuiCreateSensorById(const wchar_t* id, INuiSensor** sensor) {
    if (!sensor || !id)
        return E_POINTER;
    *sensor = nullptr;
    auto s = rt().attached_sensor(std::wstring_view(id));
    if (!s)
        return E_NUI_NOTCONNECTED;
    *sensor = s.release();
    return S_OK;
}

SIM_EXPORT HRESULT NuiGetAudioSource(void** source) {
    if (source)
        *source = nullptr;
    return E_NOTIMPL;
}

SIM_EXPORT void NuiSetDeviceStatusCallback(NuiStatusProc callback, void* userData) {
    rt().set_status_callback(callback, userData);
}

SIM_EXPORT HRESULT NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) {
    auto s = first();
    return s ? s->NuiSkeletonTrackingEnable(nextFrameEvent, flags) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiSkeletonTrackingDisable() {
    auto s = first();
    return s ? s->NuiSkeletonTrackingDisable() : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) {
    auto s = first();
    return s ? s->NuiSkeletonGetNextFrame(millisecondsToWait, frame) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiSkeletonSetTrackedSkeletons(DWORD* trackingIds) {
    if (!trackingIds)
        return E_POINTER;
    return first() ? S_OK : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) {
    auto s = first();
    return s ? s->NuiTransformSmooth(frame, parameters) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiSkeletonCalculateBoneOrientations(const NUI_SKELETON_DATA*, void*) { return E_NOTIMPL; }

SIM_EXPORT HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD flags) {
    auto s = first();
    return s ? s->NuiImageStreamSetImageFrameFlags(stream, flags) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* flags) {
    auto s = first();
    return s ? s->NuiImageStreamGetImageFrameFlags(stream, flags) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiSetFrameEndEvent(HANDLE event, DWORD frameEventFlag) {
    auto s = first();
    return s ? s->NuiSetFrameEndEvent(event, frameEventFlag) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                                      DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) {
    auto s = first();
    return s ? s->NuiImageStreamOpen(type, resolution, imageFrameFlags, frameLimit, nextFrameEvent, streamHandle)
             : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, const NUI_IMAGE_FRAME** frame) {
    auto s = first();
    return s ? s->take_image_frame(stream, millisecondsToWait, frame) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiImageStreamReleaseFrame(HANDLE stream, const NUI_IMAGE_FRAME* frame) {
    auto s = first();
    return s ? s->release_image_frame(stream, frame) : E_NUI_NOTCONNECTED;
}

// The colour camera sits 2.5 cm to the sensor's right of the depth camera, so a
// point shows further right in colour by 0.025 m / (z * angle per pixel); a
// pixel without a reading maps straight across.
SIM_EXPORT HRESULT NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(NUI_IMAGE_RESOLUTION colorResolution,
                                                                              NUI_IMAGE_RESOLUTION depthResolution,
                                                                              const NUI_IMAGE_VIEW_AREA*, LONG depthX,
                                                                              LONG depthY, USHORT depthValue,
                                                                              LONG* colorX, LONG* colorY) {
    if (!colorX || !colorY)
        return E_POINTER;
    const int color_width = resolution_width(colorResolution);
    const int depth_width = resolution_width(depthResolution);
    if (color_width == 0 || depth_width == 0)
        return E_INVALIDARG;
    const double z = static_cast<double>(depthValue >> NUI_IMAGE_PLAYER_INDEX_SHIFT) / 1000.0;
    double column = depthX;
    if (z > 0.0)
        column += 0.025 / (z * 0.003501 * 320.0 / depth_width);
    const double scale = static_cast<double>(color_width) / depth_width;
    *colorX = static_cast<LONG>(std::lround(column * scale));
    *colorY = static_cast<LONG>(std::lround(depthY * scale));
    return S_OK;
}

// The depth images of this runtime are 640 x 480, so that is the depth
// resolution assumed here.
SIM_EXPORT HRESULT NuiImageGetColorPixelCoordinatesFromDepthPixel(NUI_IMAGE_RESOLUTION colorResolution,
                                                                  const NUI_IMAGE_VIEW_AREA* viewArea, LONG depthX,
                                                                  LONG depthY, USHORT depthValue, LONG* colorX,
                                                                  LONG* colorY) {
    return NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
        colorResolution, NUI_IMAGE_RESOLUTION_640x480, viewArea, depthX, depthY, depthValue, colorX, colorY);
}

SIM_EXPORT HRESULT NuiCameraElevationGetAngle(LONG* degrees) {
    if (!degrees)
        return E_POINTER;
    auto s = first();
    return s ? s->NuiCameraElevationGetAngle(degrees) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT HRESULT NuiCameraElevationSetAngle(LONG degrees) {
    auto s = first();
    return s ? s->NuiCameraElevationSetAngle(degrees) : E_NUI_NOTCONNECTED;
}

SIM_EXPORT int PosturionNuiInterfaceVersion() { return kNuiInterfaceVersion; }

SIM_EXPORT const char* PosturionRuntimeStartupError() { return rt().startup_error(); }

// Test control.

SIM_EXPORT HRESULT PosturionSimLoadConfig(const char* text_, const char* file_name) {
    return rt().load_config(text(text_), file_name ? text(file_name) : "control");
}

SIM_EXPORT HRESULT PosturionSimReloadConfig() { return rt().reload_from_environment(); }

SIM_EXPORT HRESULT PosturionSimPlug(const char* id, HRESULT status) { return rt().plug(text(id), status); }

SIM_EXPORT HRESULT PosturionSimUnplug(const char* id) { return rt().unplug(text(id)); }

SIM_EXPORT HRESULT PosturionSimSetStatus(const char* id, HRESULT status) { return rt().set_status(text(id), status); }

SIM_EXPORT void PosturionSimSetManualTime(int manual) { rt().set_manual_time(manual != 0); }

SIM_EXPORT HRESULT PosturionSimAdvance(std::int64_t ms) { return rt().advance(ms); }

SIM_EXPORT std::int64_t PosturionSimTimeMs() { return rt().time_ms(); }

SIM_EXPORT int PosturionSimAttachedCount() { return rt().attached_count(); }

SIM_EXPORT HRESULT PosturionSimSensorTilt(const char* id, LONG* tilt) {
    if (!tilt)
        return E_POINTER;
    auto s = rt().sensor(text(id));
    if (!s)
        return E_INVALIDARG;
    *tilt = s->tilt();
    return S_OK;
}

SIM_EXPORT HRESULT PosturionSimSensorTracking(const char* id, int* enabled, DWORD* flags) {
    if (!enabled || !flags)
        return E_POINTER;
    auto s = rt().sensor(text(id));
    if (!s)
        return E_INVALIDARG;
    *enabled = s->skeleton_enabled() ? 1 : 0;
    *flags = s->tracking_flags();
    return S_OK;
}

// The exports must keep the signatures that binding casts them to.
#define SIM_SAME_SIGNATURE(name) static_assert(std::is_same_v<decltype(&name), name##Fn>, #name)
SIM_SAME_SIGNATURE(NuiInitialize);
SIM_SAME_SIGNATURE(NuiShutdown);
SIM_SAME_SIGNATURE(NuiGetSensorCount);
SIM_SAME_SIGNATURE(NuiCreateSensorByIndex);
SIM_SAME_SIGNATURE(NuiCreateSensorById);
SIM_SAME_SIGNATURE(NuiGetAudioSource);
SIM_SAME_SIGNATURE(NuiSetDeviceStatusCallback);
SIM_SAME_SIGNATURE(NuiSkeletonTrackingEnable);
SIM_SAME_SIGNATURE(NuiSkeletonTrackingDisable);
SIM_SAME_SIGNATURE(NuiSkeletonGetNextFrame);
SIM_SAME_SIGNATURE(NuiSkeletonSetTrackedSkeletons);
SIM_SAME_SIGNATURE(NuiTransformSmooth);
SIM_SAME_SIGNATURE(NuiSkeletonCalculateBoneOrientations);
SIM_SAME_SIGNATURE(NuiImageStreamSetImageFrameFlags);
SIM_SAME_SIGNATURE(NuiImageStreamGetImageFrameFlags);
SIM_SAME_SIGNATURE(NuiSetFrameEndEvent);
SIM_SAME_SIGNATURE(NuiImageStreamOpen);
SIM_SAME_SIGNATURE(NuiImageStreamGetNextFrame);
SIM_SAME_SIGNATURE(NuiImageStreamReleaseFrame);
SIM_SAME_SIGNATURE(NuiImageGetColorPixelCoordinatesFromDepthPixel);
SIM_SAME_SIGNATURE(NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution);
SIM_SAME_SIGNATURE(NuiCameraElevationGetAngle);
SIM_SAME_SIGNATURE(NuiCameraElevationSetAngle);
SIM_SAME_SIGNATURE(PosturionNuiInterfaceVersion);
SIM_SAME_SIGNATURE(PosturionRuntimeStartupError);
SIM_SAME_SIGNATURE(PosturionSimLoadConfig);
SIM_SAME_SIGNATURE(PosturionSimReloadConfig);
SIM_SAME_SIGNATURE(PosturionSimPlug);
SIM_SAME_SIGNATURE(PosturionSimUnplug);
SIM_SAME_SIGNATURE(PosturionSimSetStatus);
SIM_SAME_SIGNATURE(PosturionSimSetManualTime);
SIM_SAME_SIGNATURE(PosturionSimAdvance);
SIM_SAME_SIGNATURE(PosturionSimTimeMs);
SIM_SAME_SIGNATURE(PosturionSimAttachedCount);
SIM_SAME_SIGNATURE(PosturionSimSensorTilt);
SIM_SAME_SIGNATURE(PosturionSimSensorTracking);
