// The sensor table: four fixed sensor slots and the main-sensor record.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "nui/nui_api.h"
#include "platform/event.h"

namespace sensors {

// A counted reference to a runtime sensor: copying adds a reference, dropping
// one releases it, so a slot and the main-sensor record can share a sensor.
class SensorRef {
public:
    SensorRef() = default;
    // Takes over the reference the runtime handed out (NuiCreateSensorByIndex).
    static SensorRef adopt(INuiSensor* sensor) {
        SensorRef ref;
        ref.sensor_ = sensor;
        return ref;
    }
    SensorRef(const SensorRef& other) : sensor_(other.sensor_) {
        if (sensor_)
            sensor_->AddRef();
    }
    SensorRef(SensorRef&& other) noexcept : sensor_(std::exchange(other.sensor_, nullptr)) {}
    SensorRef& operator=(SensorRef other) noexcept {
        std::swap(sensor_, other.sensor_);
        return *this;
    }
    ~SensorRef() { reset(); }

    void reset() {
        if (INuiSensor* s = std::exchange(sensor_, nullptr))
            s->Release();
    }
    INuiSensor* get() const { return sensor_; }
    INuiSensor* operator->() const { return sensor_; }
    explicit operator bool() const { return sensor_ != nullptr; }

private:
    INuiSensor* sensor_ = nullptr;
};

// One sensor slot. The event handles belong to the slot; a copy (the
// main-sensor record) shares them and never creates or closes one.
struct Tdispositivo {
    SensorRef device;
    std::string nombre;
    HANDLE FCamVideoEvent = platform::kInvalidHandle;
    HANDLE FCamVideoStream = nullptr;
    NUI_IMAGE_FRAME FPDepthFrame{};
    HANDLE FDepthEvents = platform::kInvalidHandle;
    HANDLE FDepthStream = nullptr;
    HANDLE FSkeletonEvent = platform::kInvalidHandle;
    NUI_SKELETON_FRAME FSkeletonFrame{};
    // Date-time (days since 1899-12-30) of the last tracked skeleton; 0 = never.
    double skeleton_tracked_time = 0.0;
};

inline constexpr int kSlotCount = 4;

struct SensorTable {
    // Slot k (0-based here) belongs to the runtime's sensor index k.
    std::array<Tdispositivo, kSlotCount> dispositivos;
    // Copy of the slot chosen as main sensor; what the views and the acquisition read.
    Tdispositivo principal;
    // Attached-sensor count reported at the last detection.
    int sensores_conocidos = 0;
};

}  // namespace sensors
