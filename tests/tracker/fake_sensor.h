// A sensor that hands out the skeleton frame a test gives it.
#pragma once

#include "nui/nui_api.h"

// Skeleton reads answer from next_frame and frame_result and are counted. Image reads report that
// there is no data, and the remaining calls succeed without doing anything, so a caller sees a
// sensor that starts normally but has no pictures.
class FakeSkeletonSensor : public INuiSensor {
public:
    // Copied out on each successful read and never cleared, so repeated reads deliver the same
    // skeletons until the test changes it.
    NUI_SKELETON_FRAME next_frame{};
    // Any value but S_OK is handed back as it is, with the caller's frame untouched and
    // frames_read not raised.
    HRESULT frame_result = S_OK;
    int smooth_calls = 0;
    int frames_read = 0;
    // Starts at one for the test's own reference; Release lowers the count but never deletes.
    ULONG refs = 1;

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // owned by the test
    HRESULT NuiInitialize(DWORD) override { return S_OK; }
    void NuiShutdown() override {}
    HRESULT NuiSetFrameEndEvent(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE, NUI_IMAGE_RESOLUTION, DWORD, DWORD, HANDLE, HANDLE*) override {
        return S_OK;
    }
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE, DWORD*) override { return S_OK; }
    HRESULT NuiImageStreamGetNextFrame(HANDLE, DWORD, NUI_IMAGE_FRAME*) override { return E_NUI_FRAME_NO_DATA; }
    HRESULT NuiImageStreamReleaseFrame(HANDLE, NUI_IMAGE_FRAME*) override { return S_OK; }
    HRESULT NuiCameraElevationSetAngle(LONG) override { return S_OK; }
    HRESULT NuiCameraElevationGetAngle(LONG* d) override {
        *d = 0;
        return S_OK;
    }
    HRESULT NuiSkeletonTrackingEnable(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiSkeletonTrackingDisable() override { return S_OK; }
    HRESULT NuiSkeletonGetNextFrame(DWORD, NUI_SKELETON_FRAME* frame) override {
        if (frame_result == S_OK) {
            *frame = next_frame;
            ++frames_read;
        }
        return frame_result;
    }
    // Leaves the frame as it was, so positions arrive unsmoothed.
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*) override {
        ++smooth_calls;
        return S_OK;
    }
    int NuiInstanceIndex() override { return 0; }
    const wchar_t* NuiDeviceConnectionId() override { return L"fake"; }
    const wchar_t* NuiUniqueId() override { return L"fake"; }
    HRESULT NuiStatus() override { return S_OK; }
    DWORD NuiInitializationFlags() override { return 0; }
};
