// Binding of a sensor runtime library at run time.
#pragma once

#include <string>

#include "nui/nui_api.h"

namespace nui {

// The runtime's entry points, in binding order.
struct NuiRuntime {
    NuiInitializeFn NuiInitialize = nullptr;
    NuiShutdownFn NuiShutdown = nullptr;
    NuiGetSensorCountFn NuiGetSensorCount = nullptr;
    NuiCreateSensorByIndexFn NuiCreateSensorByIndex = nullptr;
    NuiCreateSensorByIdFn NuiCreateSensorById = nullptr;
    NuiGetAudioSourceFn NuiGetAudioSource = nullptr;
    NuiSetDeviceStatusCallbackFn NuiSetDeviceStatusCallback = nullptr;
    NuiSkeletonTrackingEnableFn NuiSkeletonTrackingEnable = nullptr;
    NuiSkeletonTrackingDisableFn NuiSkeletonTrackingDisable = nullptr;
    NuiSkeletonGetNextFrameFn NuiSkeletonGetNextFrame = nullptr;
    NuiSkeletonSetTrackedSkeletonsFn NuiSkeletonSetTrackedSkeletons = nullptr;
    NuiTransformSmoothFn NuiTransformSmooth = nullptr;
    NuiSkeletonCalculateBoneOrientationsFn NuiSkeletonCalculateBoneOrientations = nullptr;
    NuiImageStreamSetImageFrameFlagsFn NuiImageStreamSetImageFrameFlags = nullptr;
    NuiImageStreamGetImageFrameFlagsFn NuiImageStreamGetImageFrameFlags = nullptr;
    NuiSetFrameEndEventFn NuiSetFrameEndEvent = nullptr;
    NuiImageStreamOpenFn NuiImageStreamOpen = nullptr;
    NuiImageStreamGetNextFrameFn NuiImageStreamGetNextFrame = nullptr;
    NuiImageStreamReleaseFrameFn NuiImageStreamReleaseFrame = nullptr;
    NuiImageGetColorPixelCoordinatesFromDepthPixelFn NuiImageGetColorPixelCoordinatesFromDepthPixel = nullptr;
    NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolutionFn
        NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution = nullptr;
    NuiCameraElevationGetAngleFn NuiCameraElevationGetAngle = nullptr;
    NuiCameraElevationSetAngleFn NuiCameraElevationSetAngle = nullptr;
};

struct BindResult {
    bool ok = false;
    // What went wrong, for the log line; the user sees the fixed start-up message.
    std::string error;
    // How many of the 23 names resolved before the first missing one.
    int resolved = 0;
};

// A loaded runtime library. Unloading it while sensors are alive would pull code
// from under the runtime's threads, so the library stays loaded for the life of
// the process once bound.
class RuntimeLibrary {
public:
    RuntimeLibrary() = default;
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // carga_runtime: loads the library at path and resolves the 23 names in
    // order, stopping at the first one missing.
    BindResult carga_runtime(const std::string& path);

    bool bound() const { return bound_; }
    const NuiRuntime& api() const { return api_; }
    const std::string& path() const { return path_; }
    // The dlopen handle, for looking up a runtime's own extra exports (the
    // simulated runtime's test control); null until bound.
    void* handle() const { return handle_; }
    // The runtime's own start-up complaint, empty when it has none.
    std::string startup_error() const;
    // What the runtime asks the application to tell its user once, empty when
    // nothing.
    std::string notice() const;

private:
    NuiRuntime api_;
    bool bound_ = false;
    std::string path_;
    void* handle_ = nullptr;
};

// Which runtime to load: the --runtime option, then $POSTURION_RUNTIME, then the
// simulated runtime in the application's folder.
std::string choose_runtime_path(const std::string& option_value, const std::string& app_dir);

inline constexpr const char* kSimRuntimeFileName = "posturion_sim_runtime.so";

}  // namespace nui
