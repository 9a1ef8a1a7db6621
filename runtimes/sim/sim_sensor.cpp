#include "runtimes/sim/sim_sensor.h"

#include <algorithm>
#include <chrono>

#include "platform/event.h"

namespace sim {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr DWORD kMaxFrameLimit = 4;

// A texture is part of its frame buffer and lives as long as the sensor; its
// reference count is kept for callers that balance AddRef and Release.
class SimTexture final : public INuiFrameTexture {
public:
    SimTexture(std::vector<BYTE>& bits, int pitch) : bits_(bits), pitch_(pitch) {}
    ~SimTexture() override = default;

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return references_ > 1 ? --references_ : 1; }
    int BufferLen() override { return static_cast<int>(bits_.size()); }
    int Pitch() override { return pitch_; }
    HRESULT LockRect(UINT level, NUI_LOCKED_RECT* rect, RECT*, DWORD) override {
        if (level != 0)
            return E_INVALIDARG;
        if (!rect)
            return E_POINTER;
        rect->Pitch = pitch_;
        rect->size = static_cast<int>(bits_.size());
        rect->pBits = bits_.data();
        return S_OK;
    }
    HRESULT GetLevelDesc(UINT level, NUI_SURFACE_DESC* desc) override {
        if (level != 0)
            return E_INVALIDARG;
        if (!desc)
            return E_POINTER;
        desc->Width = kWidth;
        desc->Height = kHeight;
        return S_OK;
    }
    HRESULT UnlockRect(UINT level) override { return level == 0 ? S_OK : E_INVALIDARG; }

private:
    std::vector<BYTE>& bits_;
    const int pitch_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

struct SimSensor::Buffer {
    // Orphaned: taken before a shutdown. Its bits stay valid for the caller
    // and it no longer counts against the new stream's frame limit.
    enum class State { Free, Writing, Pending, Out, Orphaned };

    explicit Buffer(int pitch) : bits(static_cast<std::size_t>(pitch) * kHeight, 0), texture(bits, pitch) {}

    std::vector<BYTE> bits;
    SimTexture texture;
    NUI_IMAGE_FRAME frame;
    State state = State::Free;
};

struct SimSensor::Stream {
    explicit Stream(int row_pitch) : pitch(row_pitch) {}

    const int pitch;
    NUI_IMAGE_TYPE type = NUI_IMAGE_TYPE_COLOR;
    bool open = false;
    DWORD limit = 2;
    DWORD flags = 0;
    HANDLE event = nullptr;
    DWORD outstanding = 0;
    Buffer* pending = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

SimSensor::SimSensor(const SensorSettings& settings)
    : settings_(settings), wide_id_(settings.id.begin(), settings.id.end()), connection_id_(L"SIM\\" + wide_id_),
      attached_(settings.attached), status_(settings.attached ? settings.status : E_NUI_NOTCONNECTED),
      tilt_(std::clamp(settings.tilt, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM)),
      color_(std::make_unique<Stream>(settings.color_pitch)), depth_(std::make_unique<Stream>(settings.depth_pitch)) {}

SimSensor::~SimSensor() = default;

ULONG SimSensor::AddRef() { return ++references_; }

ULONG SimSensor::Release() {
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SimSensor::NuiInitialize(DWORD flags) {
    std::lock_guard lock(mutex_);
    if (status_ != S_OK)
        return status_;
    initialized_ = true;
    init_flags_ = flags;
    return S_OK;
}

void SimSensor::NuiShutdown() {
    std::lock_guard lock(mutex_);
    shutdown_locked();
}

void SimSensor::shutdown_locked() {
    initialized_ = false;
    init_flags_ = 0;
    for (Stream* s : {color_.get(), depth_.get()}) {
        s->open = false;
        s->event = nullptr;
        if (s->pending) {
            s->pending->state = Buffer::State::Free;
            s->pending = nullptr;
        }
        for (auto& b : s->buffers)
            if (b->state == Buffer::State::Out)
                b->state = Buffer::State::Orphaned;
        s->outstanding = 0;
    }
    skeleton_enabled_ = false;
    skeleton_event_ = nullptr;
    skeleton_new_ = false;
    frame_end_event_ = nullptr;
    smoother_.reset();
    frame_ready_.notify_all();
}

HRESULT SimSensor::NuiSetFrameEndEvent(HANDLE event, DWORD) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return E_NUI_FEATURE_NOT_INITIALIZED;
    frame_end_event_ = event;
    return S_OK;
}

HRESULT SimSensor::NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                                      DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) {
    if (!streamHandle)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (status_ != S_OK)
        return status_;
    if (!initialized_)
        return E_NUI_FEATURE_NOT_INITIALIZED;
    if (resolution != NUI_IMAGE_RESOLUTION_640x480 || frameLimit < 1 || frameLimit > kMaxFrameLimit)
        return E_INVALIDARG;
    Stream* s = nullptr;
    DWORD needed = 0;
    switch (type) {
    case NUI_IMAGE_TYPE_COLOR:
        s = color_.get();
        needed = NUI_INITIALIZE_FLAG_USES_COLOR;
        break;
    case NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX:
        s = depth_.get();
        needed = NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX;
        break;
    case NUI_IMAGE_TYPE_DEPTH:
        s = depth_.get();
        needed = NUI_INITIALIZE_FLAG_USES_DEPTH;
        break;
    default: return E_INVALIDARG;
    }
    if ((init_flags_ & needed) == 0)
        return E_NUI_FEATURE_NOT_INITIALIZED;
    if (s->open && s->type != type)
        return E_NUI_IMAGE_STREAM_IN_USE;
    // Opening an open stream again hands it a new event and limit; frames
    // already taken stay valid until released.
    s->type = type;
    s->open = true;
    s->limit = frameLimit;
    s->flags = imageFrameFlags;
    s->event = nextFrameEvent;
    if (s->pending) {
        s->pending->state = Buffer::State::Free;
        s->pending = nullptr;
    }
    *streamHandle = s;
    return S_OK;
}

SimSensor::Stream* SimSensor::stream_for(HANDLE handle) {
    if (handle == color_.get())
        return color_.get();
    if (handle == depth_.get())
        return depth_.get();
    return nullptr;
}

HRESULT SimSensor::NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD imageFrameFlags) {
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(stream);
    if (!s || !s->open)
        return E_INVALIDARG;
    s->flags = imageFrameFlags;
    return S_OK;
}

HRESULT SimSensor::NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* imageFrameFlags) {
    if (!imageFrameFlags)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(stream);
    if (!s || !s->open)
        return E_INVALIDARG;
    *imageFrameFlags = s->flags;
    return S_OK;
}

HRESULT SimSensor::take(HANDLE handle, DWORD millisecondsToWait, Buffer** taken) {
    std::unique_lock lock(mutex_);
    Stream* s = stream_for(handle);
    if (!s)
        return E_INVALIDARG;
    if (!s->open)
        return E_NUI_STREAM_NOT_ENABLED;
    if (s->outstanding >= s->limit)
        return E_NUI_FRAME_LIMIT_EXCEEDED;
    auto ready = [s] { return s->pending != nullptr || !s->open; };
    if (millisecondsToWait == platform::kInfinite)
        frame_ready_.wait(lock, ready);
    else if (millisecondsToWait > 0)
        frame_ready_.wait_for(lock, std::chrono::milliseconds(millisecondsToWait), ready);
    if (!s->open)
        return E_NUI_STREAM_NOT_ENABLED;
    if (!s->pending)
        return E_NUI_FRAME_NO_DATA;
    Buffer* b = std::exchange(s->pending, nullptr);
    b->state = Buffer::State::Out;
    ++s->outstanding;
    // Only one frame waits at a time, so none is left behind this one.
    platform::reset_event(s->event);
    *taken = b;
    return S_OK;
}

HRESULT SimSensor::give_back(HANDLE handle, const INuiFrameTexture* texture) {
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(handle);
    if (!s)
        return E_INVALIDARG;
    for (auto& b : s->buffers) {
        if (&b->texture != texture)
            continue;
        if (b->state == Buffer::State::Out)
            --s->outstanding;
        else if (b->state != Buffer::State::Orphaned)
            break;
        b->state = Buffer::State::Free;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT SimSensor::NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, NUI_IMAGE_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    Buffer* b = nullptr;
    const HRESULT result = take(stream, millisecondsToWait, &b);
    if (SUCCEEDED(result))
        *frame = b->frame;  // the producer leaves a taken buffer alone
    return result;
}

HRESULT SimSensor::take_image_frame(HANDLE stream, DWORD millisecondsToWait, const NUI_IMAGE_FRAME** frame) {
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    Buffer* b = nullptr;
    const HRESULT result = take(stream, millisecondsToWait, &b);
    if (SUCCEEDED(result))
        *frame = &b->frame;
    return result;
}

HRESULT SimSensor::NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) {
    return release_image_frame(stream, frame);
}

HRESULT SimSensor::release_image_frame(HANDLE stream, const NUI_IMAGE_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    return give_back(stream, frame->pFrameTexture);
}

HRESULT SimSensor::NuiCameraElevationSetAngle(LONG degrees) {
    std::lock_guard lock(mutex_);
    if (!attached_)
        return E_NUI_NOTCONNECTED;
    tilt_ = std::clamp(degrees, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM);
    return S_OK;
}

HRESULT SimSensor::NuiCameraElevationGetAngle(LONG* degrees) {
    if (!degrees)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!attached_)
        return E_NUI_NOTCONNECTED;
    *degrees = tilt_;
    return S_OK;
}

HRESULT SimSensor::NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) {
    std::lock_guard lock(mutex_);
    if (status_ != S_OK)
        return status_;
    if (!initialized_ || (init_flags_ & NUI_INITIALIZE_FLAG_USES_SKELETON) == 0)
        return E_NUI_FEATURE_NOT_INITIALIZED;
    skeleton_enabled_ = true;
    skeleton_event_ = nextFrameEvent;
    skeleton_flags_ = flags;
    return S_OK;
}

HRESULT SimSensor::NuiSkeletonTrackingDisable() {
    std::lock_guard lock(mutex_);
    skeleton_enabled_ = false;
    skeleton_event_ = nullptr;
    skeleton_new_ = false;
    frame_ready_.notify_all();
    return S_OK;
}

HRESULT SimSensor::NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    if (!skeleton_enabled_)
        return E_NUI_STREAM_NOT_ENABLED;
    auto ready = [this] { return skeleton_new_ || !skeleton_enabled_; };
    if (millisecondsToWait == platform::kInfinite)
        frame_ready_.wait(lock, ready);
    else if (millisecondsToWait > 0)
        frame_ready_.wait_for(lock, std::chrono::milliseconds(millisecondsToWait), ready);
    if (!skeleton_enabled_)
        return E_NUI_STREAM_NOT_ENABLED;
    if (!skeleton_new_)
        return E_NUI_FRAME_NO_DATA;
    *frame = skeleton_latest_;
    skeleton_new_ = false;
    platform::reset_event(skeleton_event_);
    return S_OK;
}

HRESULT SimSensor::NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) {
    if (!frame)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    smoother_.smooth(*frame, parameters ? *parameters : NUI_TRANSFORM_SMOOTH_PARAMETERS{});
    return S_OK;
}

int SimSensor::NuiInstanceIndex() { return instance_index_.load(); }
const wchar_t* SimSensor::NuiDeviceConnectionId() { return connection_id_.c_str(); }
const wchar_t* SimSensor::NuiUniqueId() { return wide_id_.c_str(); }

HRESULT SimSensor::NuiStatus() {
    std::lock_guard lock(mutex_);
    return status_;
}

DWORD SimSensor::NuiInitializationFlags() {
    std::lock_guard lock(mutex_);
    return init_flags_;
}

bool SimSensor::attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

void SimSensor::attach(HRESULT status) {
    std::lock_guard lock(mutex_);
    attached_ = true;
    status_ = status;
}

void SimSensor::detach() {
    std::lock_guard lock(mutex_);
    shutdown_locked();
    attached_ = false;
    status_ = E_NUI_NOTCONNECTED;
}

void SimSensor::set_status(HRESULT status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

LONG SimSensor::tilt() const {
    std::lock_guard lock(mutex_);
    return tilt_;
}

DWORD SimSensor::tracking_flags() const {
    std::lock_guard lock(mutex_);
    return skeleton_flags_;
}

bool SimSensor::skeleton_enabled() const {
    std::lock_guard lock(mutex_);
    return skeleton_enabled_;
}

SimSensor::Buffer* SimSensor::acquire(Stream& stream) {
    for (auto& b : stream.buffers) {
        if (b->state == Buffer::State::Free) {
            b->state = Buffer::State::Writing;
            return b.get();
        }
    }
    stream.buffers.push_back(std::make_unique<Buffer>(stream.pitch));
    stream.buffers.back()->state = Buffer::State::Writing;
    return stream.buffers.back().get();
}

void SimSensor::produce(std::int64_t t_ms, FrameSource& source, int source_key) {
    std::unique_lock lock(mutex_);
    if (!attached_ || status_ != S_OK || !initialized_)
        return;
    const bool want_skeleton = skeleton_enabled_;
    if (!color_->open && !depth_->open && !want_skeleton)
        return;
    Buffer* color = color_->open ? acquire(*color_) : nullptr;
    Buffer* depth = depth_->open ? acquire(*depth_) : nullptr;
    const bool strip_player = depth && depth_->type == NUI_IMAGE_TYPE_DEPTH;
    SensorView view;
    view.index = source_key;
    view.x = settings_.x;
    view.height = settings_.height;
    view.z = settings_.z;
    view.heading_deg = settings_.heading_deg;
    view.tilt_deg = tilt_;
    view.tracking_flags = skeleton_flags_;
    view.skeleton_enabled = want_skeleton;
    const DWORD number = ++frame_number_;
    lock.unlock();

    // Buffers marked Writing belong to this thread until published.
    SensorFrame frame;
    if (want_skeleton) {
        skeleton_scratch_ = NUI_SKELETON_FRAME{};
        frame.skeleton = &skeleton_scratch_;
    }
    if (depth) {
        frame.depth = reinterpret_cast<std::uint16_t*>(depth->bits.data());
        frame.depth_pitch = depth_->pitch;
    }
    if (color) {
        frame.color = color->bits.data();
        frame.color_pitch = color_->pitch;
    }
    source.produce(t_ms, view, frame);
    if (strip_player) {
        for (int r = 0; r < kHeight; ++r) {
            auto* row = reinterpret_cast<std::uint16_t*>(
                depth->bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(depth_->pitch));
            for (int c = 0; c < kWidth; ++c)
                row[c] = static_cast<std::uint16_t>(row[c] & ~NUI_IMAGE_PLAYER_INDEX_MASK);
        }
    }

    lock.lock();
    // Events are set under the lock, so that a consumer that takes the frame
    // and resets the event cannot be overtaken by a late signal.
    auto publish = [&](Stream& s, Buffer* b) {
        if (!b)
            return;
        if (!s.open) {
            b->state = Buffer::State::Free;
            return;
        }
        if (s.pending)
            s.pending->state = Buffer::State::Free;
        b->state = Buffer::State::Pending;
        b->frame = NUI_IMAGE_FRAME{};
        b->frame.liTimeStamp = t_ms;
        b->frame.dwFrameNumber = number;
        b->frame.eImageType = s.type;
        b->frame.eResolution = NUI_IMAGE_RESOLUTION_640x480;
        b->frame.pFrameTexture = &b->texture;
        b->frame.dwFrameFlags = s.flags;
        s.pending = b;
        platform::set_event(s.event);
    };
    publish(*color_, color);
    publish(*depth_, depth);
    if (want_skeleton && skeleton_enabled_) {
        skeleton_latest_ = skeleton_scratch_;
        skeleton_latest_.liTimeStamp = t_ms;
        skeleton_latest_.dwFrameNumber = number;
        skeleton_new_ = true;
        platform::set_event(skeleton_event_);
    }
    if (frame_end_event_)
        platform::set_event(frame_end_event_);
    frame_ready_.notify_all();
}

}  // namespace sim
