/*
 * Loads a runtime library with dlopen and fills a table of function pointers from it, all or
 * nothing. A path is chosen first, then carga_runtime resolves the names and checks the interface
 * version. Only a full success stores the handle, which the two text queries use afterwards.
 */
#include "nui/runtime_binding.h"

#include <dlfcn.h>

#include <cstdlib>

namespace nui {

BindResult RuntimeLibrary::carga_runtime(const std::string& path) {
    BindResult result;
    if (bound_) {
        result.error = "a runtime is already bound";
        return result;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's names out of the global scope.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        result.error = why ? why : ("cannot load " + path);
        return result;
    }

    // Paired by index with kNuiExportNames. The casts erase the types, so a swapped pair would
    // compile and bind the wrong function.
    void** slots[] = {
        reinterpret_cast<void**>(&api_.NuiInitialize),
        reinterpret_cast<void**>(&api_.NuiShutdown),
        reinterpret_cast<void**>(&api_.NuiGetSensorCount),
        reinterpret_cast<void**>(&api_.NuiCreateSensorByIndex),
        reinterpret_cast<void**>(&api_.NuiCreateSensorById),
        reinterpret_cast<void**>(&api_.NuiGetAudioSource),
        reinterpret_cast<void**>(&api_.NuiSetDeviceStatusCallback),
        reinterpret_cast<void**>(&api_.NuiSkeletonTrackingEnable),
        reinterpret_cast<void**>(&api_.NuiSkeletonTrackingDisable),
        reinterpret_cast<void**>(&api_.NuiSkeletonGetNextFrame),
        reinterpret_cast<void**>(&api_.NuiSkeletonSetTrackedSkeletons),
        reinterpret_cast<void**>(&api_.NuiTransformSmooth),
        reinterpret_cast<void**>(&api_.NuiSkeletonCalculateBoneOrientations),
        reinterpret_cast<void**>(&api_.NuiImageStreamSetImageFrameFlags),
        reinterpret_cast<void**>(&api_.NuiImageStreamGetImageFrameFlags),
        reinterpret_cast<void**>(&api_.NuiSetFrameEndEvent),
        reinterpret_cast<void**>(&api_.NuiImageStreamOpen),
        reinterpret_cast<void**>(&api_.NuiImageStreamGetNextFrame),
        reinterpret_cast<void**>(&api_.NuiImageStreamReleaseFrame),
        reinterpret_cast<void**>(&api_.NuiImageGetColorPixelCoordinatesFromDepthPixel),
        reinterpret_cast<void**>(&api_.NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution),
        reinterpret_cast<void**>(&api_.NuiCameraElevationGetAngle),
        reinterpret_cast<void**>(&api_.NuiCameraElevationSetAngle),
    };
    // Checks the number of slots, not their order.
    static_assert(std::size(slots) == kNuiExportNames.size());

    for (std::size_t i = 0; i < kNuiExportNames.size(); ++i) {
        void* symbol = dlsym(library, kNuiExportNames[i]);
        if (!symbol) {
            result.error = std::string("the runtime lacks ") + kNuiExportNames[i];
            // Slots filled so far point into the library, so they are cleared before it is
            // unloaded.
            api_ = NuiRuntime{};
            dlclose(library);
            return result;
        }
        *slots[i] = symbol;
        ++result.resolved;
    }

    // A runtime without this export skips the check. On a mismatch ok stays false although
    // resolved is already 23.
    if (auto version = reinterpret_cast<PosturionNuiInterfaceVersionFn>(dlsym(library, kNuiInterfaceVersionExport))) {
        const int v = version();
        if (v != kNuiInterfaceVersion) {
            result.error = "the runtime speaks interface version " + std::to_string(v) + ", this application " +
                           std::to_string(kNuiInterfaceVersion);
            api_ = NuiRuntime{};
            dlclose(library);
            return result;
        }
    }

    // Set after the last check, so a failed attempt leaves the object unbound and another path can
    // be tried.
    bound_ = true;
    path_ = path;
    handle_ = library;
    result.ok = true;
    return result;
}

std::string choose_runtime_path(const std::string& option_value, const std::string& app_dir) {
    if (!option_value.empty())
        return option_value;
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("POSTURION_RUNTIME"); env && *env)
        return env;
    return app_dir + "/" + kSimRuntimeFileName;
}

namespace {

// The text an optional export of type const char* () gives, empty without it.
std::string optional_text(void* handle, const char* name) {
    // Needed before binding: dlsym takes a null handle as a search of the global scope on Linux.
    if (!handle)
        return {};
    // Both optional text exports have this signature, so one type serves for either name.
    auto fn = reinterpret_cast<PosturionRuntimeStartupErrorFn>(dlsym(handle, name));
    if (!fn)
        return {};
    const char* text = fn();
    return text ? std::string(text) : std::string();
}

}  // namespace

std::string RuntimeLibrary::startup_error() const { return optional_text(handle_, kRuntimeStartupErrorExport); }

std::string RuntimeLibrary::notice() const { return optional_text(handle_, kRuntimeNoticeExport); }

}  // namespace nui
