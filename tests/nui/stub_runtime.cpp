// A runtime library whose every export does nothing, built in variants: one that
// lacks an export (STUB_OMIT names it) and one that declares another interface
// version (STUB_VERSION).
#include "nui/nui_api.h"

// C linkage keeps the plain name that a lookup by string needs, and default visibility exports it
// even when the build hides symbols.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

// ret{} is zero, which is S_OK for an HRESULT, so these calls report success. The parameters have
// types but no names, and output pointers are left untouched: NuiImageStreamOpen succeeds without
// writing its handle.
#define STUB_FN(name, ret, ...)                                                                                        \
    STUB_EXPORT ret name(__VA_ARGS__) { return ret{}; }

#ifndef STUB_OMIT_NuiInitialize
// Defining STUB_OMIT_ plus this name drops the export altogether, so looking it up fails; a stub
// that merely returned an error would still bind.
STUB_FN(NuiInitialize, HRESULT, DWORD)
#endif
STUB_EXPORT void NuiShutdown() {}
// Written out because the binding test reads the count back. The pointer must be valid, and 0
// stands for a runtime with no sensors.
STUB_EXPORT HRESULT NuiGetSensorCount(int* count) {
    *count = 0;
    return S_OK;
}
STUB_FN(NuiCreateSensorByIndex, HRESULT, int, INuiSensor**)
STUB_FN(NuiCreateSensorById, HRESULT, const wchar_t*, INuiSensor**)
STUB_FN(NuiGetAudioSource, HRESULT, void**)
STUB_EXPORT void NuiSetDeviceStatusCallback(NuiStatusProc, void*) {}
// Giving only a name and a return type, as for NuiSkeletonTrackingDisable, yields an empty
// parameter list.
STUB_FN(NuiSkeletonTrackingEnable, HRESULT, HANDLE, DWORD)
STUB_FN(NuiSkeletonTrackingDisable, HRESULT)
STUB_FN(NuiSkeletonGetNextFrame, HRESULT, DWORD, NUI_SKELETON_FRAME*)
STUB_FN(NuiSkeletonSetTrackedSkeletons, HRESULT, DWORD*)
STUB_FN(NuiTransformSmooth, HRESULT, NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*)
STUB_FN(NuiSkeletonCalculateBoneOrientations, HRESULT, const NUI_SKELETON_DATA*, void*)
STUB_FN(NuiImageStreamSetImageFrameFlags, HRESULT, HANDLE, DWORD)
STUB_FN(NuiImageStreamGetImageFrameFlags, HRESULT, HANDLE, DWORD*)
STUB_FN(NuiSetFrameEndEvent, HRESULT, HANDLE, DWORD)
#ifndef STUB_OMIT_NuiImageStreamOpen
STUB_FN(NuiImageStreamOpen, HRESULT, NUI_IMAGE_TYPE, NUI_IMAGE_RESOLUTION, DWORD, DWORD, HANDLE, HANDLE*)
#endif
STUB_FN(NuiImageStreamGetNextFrame, HRESULT, HANDLE, DWORD, const NUI_IMAGE_FRAME**)
STUB_FN(NuiImageStreamReleaseFrame, HRESULT, HANDLE, const NUI_IMAGE_FRAME*)
STUB_FN(NuiImageGetColorPixelCoordinatesFromDepthPixel, HRESULT, NUI_IMAGE_RESOLUTION, const NUI_IMAGE_VIEW_AREA*, LONG,
        LONG, USHORT, LONG*, LONG*)
STUB_FN(NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution, HRESULT, NUI_IMAGE_RESOLUTION, NUI_IMAGE_RESOLUTION,
        const NUI_IMAGE_VIEW_AREA*, LONG, LONG, USHORT, LONG*, LONG*)
STUB_FN(NuiCameraElevationGetAngle, HRESULT, LONG*)
#ifndef STUB_OMIT_NuiCameraElevationSetAngle
STUB_FN(NuiCameraElevationSetAngle, HRESULT, LONG)
#endif

#ifdef STUB_VERSION
STUB_EXPORT int PosturionNuiInterfaceVersion() { return STUB_VERSION; }
#endif
