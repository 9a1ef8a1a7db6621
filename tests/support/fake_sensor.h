// A sensor a test scripts and inspects: it hands out the skeleton frame the
// test gives it, accepts every setting and records what was asked of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nui/sensor_stub.h"

namespace test_support {

// Filled by position in NuiImageStreamOpen, so the fields must keep the order of its parameters.
struct StreamOpen {
    NUI_IMAGE_TYPE type;
    NUI_IMAGE_RESOLUTION resolution;
    DWORD image_flags;
    DWORD frame_limit;
    HANDLE event;
};

// Owned by the test: the last Release does not delete it.
class FakeSensor : public nui::SensorStub {
public:
    // The base always gets S_OK; the scripted status is kept here and is what NuiStatus reports.
    explicit FakeSensor(std::wstring id = L"fake", HRESULT initial_status = S_OK)
        : SensorStub(std::move(id), S_OK), status(initial_status) {}
    ~FakeSensor() override = default;

    // The status change applies even when initialize_result is a failure, so a test can script
    // both independently.
    HRESULT NuiInitialize(DWORD flags) override {
        SensorStub::NuiInitialize(flags);
        initialize_flags.push_back(flags);
        if (status_after_initialize)
            status = *status_after_initialize;
        return initialize_result;
    }
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD image_flags,
                               DWORD frame_limit, HANDLE event, HANDLE* stream) override {
        // The call is stored first, so handles count up from 0x101, then 0x102. They are only
        // distinct numbers and must not be dereferenced or closed.
        opens.push_back({type, resolution, image_flags, frame_limit, event});
        *stream = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x100 + opens.size()));
        return S_OK;
    }
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD flags) override {
        frame_flags.emplace_back(stream, flags);
        return S_OK;
    }
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) override {
        *degrees = angle;
        return S_OK;
    }
    HRESULT NuiSkeletonTrackingEnable(HANDLE event, DWORD flags) override {
        tracking.emplace_back(event, flags);
        return S_OK;
    }
    // Ignores the timeout and never waits. On S_OK it hands out next_frame, the same one again
    // until the test changes it; with any other result the caller's frame and frames_read stay
    // untouched.
    HRESULT NuiSkeletonGetNextFrame(DWORD, NUI_SKELETON_FRAME* frame) override {
        if (frame_result == S_OK) {
            *frame = next_frame;
            ++frames_read;
        }
        return frame_result;
    }
    // Leaves the frame as it is, so joint positions reach the code under test exactly as scripted.
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*) override {
        ++smooth_calls;
        return S_OK;
    }
    HRESULT NuiStatus() override { return status; }
    // Counted even when disable_result is a failure.
    HRESULT NuiSkeletonTrackingDisable() override {
        ++tracking_disables;
        return disable_result;
    }
    // Only counts; the base's shutdown is not run.
    void NuiShutdown() override { ++shutdowns; }

    // The script.
    HRESULT status;
    HRESULT initialize_result = S_OK;
    // While empty, NuiInitialize leaves status alone.
    std::optional<HRESULT> status_after_initialize;
    LONG angle = 0;
    NUI_SKELETON_FRAME next_frame{};
    HRESULT frame_result = S_OK;
    HRESULT disable_result = S_OK;

    // What was asked.
    int tracking_disables = 0;
    int shutdowns = 0;
    std::vector<DWORD> initialize_flags;
    std::vector<StreamOpen> opens;
    // Each pair holds the stream handle and its flags, in call order; tracking holds the event and
    // flags likewise.
    std::vector<std::pair<HANDLE, DWORD>> frame_flags;
    std::vector<std::pair<HANDLE, DWORD>> tracking;
    int smooth_calls = 0;
    int frames_read = 0;
};

}  // namespace test_support
