// A sensor with no device behind it, the base of every sensor that delivers
// frames from elsewhere (a recording, a test): each call has an answer, so a
// sensor overrides only what it provides. Calls that set up image streams, the
// frame-end event or the motor give `unsupported` (S_OK for a fake that
// accepts everything, E_NOTIMPL for a sensor that has no streams); there are
// never image or skeleton frames.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "nui/nui_api.h"

namespace nui {

class SensorStub : public INuiSensor {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            last_release();
        return left;
    }
    HRESULT NuiInitialize(DWORD flags) override {
        flags_ = flags;
        return S_OK;
    }
    void NuiShutdown() override {}
    HRESULT NuiSetFrameEndEvent(HANDLE, DWORD) override { return unsupported_; }
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE, NUI_IMAGE_RESOLUTION, DWORD, DWORD, HANDLE, HANDLE*) override {
        return unsupported_;
    }
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE, DWORD) override { return unsupported_; }
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE, DWORD*) override { return unsupported_; }
    HRESULT NuiImageStreamGetNextFrame(HANDLE, DWORD, NUI_IMAGE_FRAME*) override {
        return SUCCEEDED(unsupported_) ? E_NUI_FRAME_NO_DATA : unsupported_;
    }
    HRESULT NuiImageStreamReleaseFrame(HANDLE, NUI_IMAGE_FRAME*) override { return unsupported_; }
    HRESULT NuiCameraElevationSetAngle(LONG) override { return unsupported_; }
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) override {
        if (!degrees)
            return E_POINTER;
        *degrees = 0;
        return S_OK;
    }
    HRESULT NuiSkeletonTrackingEnable(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiSkeletonTrackingDisable() override { return S_OK; }
    HRESULT NuiSkeletonGetNextFrame(DWORD, NUI_SKELETON_FRAME*) override { return E_NUI_FRAME_NO_DATA; }
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*) override { return S_OK; }
    int NuiInstanceIndex() override { return 0; }
    const wchar_t* NuiDeviceConnectionId() override { return id_.c_str(); }
    const wchar_t* NuiUniqueId() override { return id_.c_str(); }
    HRESULT NuiStatus() override { return S_OK; }
    DWORD NuiInitializationFlags() override { return flags_; }

    ULONG references() const { return refs_; }

protected:
    SensorStub(std::wstring id, HRESULT unsupported) : id_(std::move(id)), unsupported_(unsupported) {}
    ~SensorStub() override = default;

    // At the last Release; a sensor that owns itself deletes itself here.
    virtual void last_release() {}

private:
    std::atomic<ULONG> refs_{1};
    std::wstring id_;
    HRESULT unsupported_;
    DWORD flags_ = 0;
};

}  // namespace nui
