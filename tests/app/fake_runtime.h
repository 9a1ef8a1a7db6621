// A runtime made of test functions and scripted sensors, for detection tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nui/runtime_binding.h"

// One recorded stream-open call. The fake fills it by position, so the field order must match the
// braces there.
struct StreamOpen {
    NUI_IMAGE_TYPE type;
    NUI_IMAGE_RESOLUTION resolution;
    DWORD image_flags;
    DWORD frame_limit;
    HANDLE event;
};

// Answers with results set by the test and keeps a list of the calls that detection makes. Its
// members are public so that tests can script and read them directly.
class FakeSensor : public INuiSensor {
public:
    explicit FakeSensor(std::wstring id, HRESULT initial_status = S_OK) : id_(std::move(id)), status(initial_status) {}

    // A bare counter: reaching zero deletes nothing, because the test owns the object.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT NuiInitialize(DWORD flags) override {
        initialize_flags.push_back(flags);
        // The status changes only when a test has scripted it, and independently of the returned
        // result. This imitates a sensor that drops out during initialization.
        if (status_after_initialize)
            status = *status_after_initialize;
        return initialize_result;
    }
    void NuiShutdown() override {}
    HRESULT NuiSetFrameEndEvent(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD image_flags,
                               DWORD frame_limit, HANDLE event, HANDLE* stream) override {
        // Recorded before the handle is made, so the first stream is 0x101 and the second 0x102,
        // distinct and never null.
        opens.push_back({type, resolution, image_flags, frame_limit, event});
        *stream = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x100 + opens.size()));
        return S_OK;
    }
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD flags) override {
        frame_flags.emplace_back(stream, flags);
        return S_OK;
    }
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE, DWORD*) override { return S_OK; }
    // There is never a frame to deliver; the fake serves detection, not acquisition.
    HRESULT NuiImageStreamGetNextFrame(HANDLE, DWORD, NUI_IMAGE_FRAME*) override { return E_FAIL; }
    HRESULT NuiImageStreamReleaseFrame(HANDLE, NUI_IMAGE_FRAME*) override { return S_OK; }
    HRESULT NuiCameraElevationSetAngle(LONG) override { return S_OK; }
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) override {
        *degrees = angle;
        return S_OK;
    }
    HRESULT NuiSkeletonTrackingEnable(HANDLE event, DWORD flags) override {
        tracking.emplace_back(event, flags);
        return S_OK;
    }
    HRESULT NuiSkeletonTrackingDisable() override { return S_OK; }
    HRESULT NuiSkeletonGetNextFrame(DWORD, NUI_SKELETON_FRAME*) override { return E_FAIL; }
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*) override { return S_OK; }
    // The same for every fake, so sensors can be told apart only by id or address.
    int NuiInstanceIndex() override { return 0; }
    // The pointer stays valid while the fake lives and its id is unchanged.
    const wchar_t* NuiDeviceConnectionId() override { return id_.c_str(); }
    const wchar_t* NuiUniqueId() override { return id_.c_str(); }
    HRESULT NuiStatus() override { return status; }
    DWORD NuiInitializationFlags() override { return 0; }

    ~FakeSensor() override = default;

    std::wstring id_;
    HRESULT status;
    HRESULT initialize_result = S_OK;
    // Empty means that initializing leaves the status alone.
    std::optional<HRESULT> status_after_initialize;
    LONG angle = 0;
    int refs = 1;  // the runtime's own reference
    std::vector<DWORD> initialize_flags;
    // Kept in call order, which lets tests check that colour opens before depth.
    std::vector<StreamOpen> opens;
    std::vector<std::pair<HANDLE, DWORD>> frame_flags;
    std::vector<std::pair<HANDLE, DWORD>> tracking;
};

// The attached sensors, in runtime-index order, and what the count reports.
struct FakeRuntimeState {
    // Not owned: a listed sensor must outlive its place here.
    std::vector<FakeSensor*> sensors;
    // A failure code makes the sensor count unavailable, whatever the list holds.
    HRESULT count_result = S_OK;
    // Runtime indexes in the order they were requested, showing which sensors were never asked
    // for.
    std::vector<int> created_indexes;
};

// The fake runtime's exports read this state; one test at a time.
FakeRuntimeState& fake_state();
nui::NuiRuntime fake_runtime();
