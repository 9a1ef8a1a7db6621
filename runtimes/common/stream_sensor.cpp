/*
 * Keeps the state of one sensor and passes its frames from a producer to the application. The
 * producer calls begin_frame, fills the buffers it gets without holding the lock, and calls
 * end_frame, which publishes them, sets the events and wakes waiting readers. Readers take the
 * single pending image through take and return it through give_back, while skeletons are copied
 * out. Frames flow after NuiInitialize, once a stream is open or skeleton tracking is enabled. One
 * mutex guards the shared state, and one condition variable serves every waiting reader.
 */
#include "runtimes/common/stream_sensor.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/event.h"

namespace nuirt {
namespace {

// NuiImageStreamOpen accepts limits from 1 to this number.
constexpr DWORD kMaxFrameLimit = 4;

// A texture is part of its frame buffer and lives as long as the sensor; its
// reference count is kept for callers that balance AddRef and Release.
class FrameTexture final : public INuiFrameTexture {
public:
    FrameTexture(std::vector<BYTE>& bits, int pitch) : bits_(bits), pitch_(pitch) {}
    ~FrameTexture() override = default;

    ULONG AddRef() override { return ++references_; }
    // Stops at 1 and deletes nothing, because the texture is a member of its Buffer.
    ULONG Release() override { return references_ > 1 ? --references_ : 1; }
    int BufferLen() override { return static_cast<int>(bits_.size()); }
    int Pitch() override { return pitch_; }
    // Hands out the buffer's own memory without copying or locking. The pointer is good while the
    // caller holds the frame; after release the producer may write there again. UnlockRect
    // therefore has nothing to undo.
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
        desc->Width = kFrameWidth;
        desc->Height = kFrameHeight;
        return S_OK;
    }
    HRESULT UnlockRect(UINT level) override { return level == 0 ? S_OK : E_INVALIDARG; }

private:
    std::vector<BYTE>& bits_;
    const int pitch_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

// One image with its texture and frame record. A buffer goes from Free to Writing in acquire, to
// Pending in end_frame, to Out in take and back to Free in give_back. A pending one also returns
// to Free when a newer frame replaces it, the stream is opened again or the sensor shuts down.
struct StreamSensor::Buffer {
    // Orphaned: taken before a shutdown. Its bits stay valid for the caller
    // and it no longer counts against the new stream's frame limit.
    enum class State { Free, Writing, Pending, Out, Orphaned };

    explicit Buffer(int pitch) : bits(static_cast<std::size_t>(pitch) * kFrameHeight, 0), texture(bits, pitch) {}

    // The texture holds a reference to this vector, so a Buffer has to stay at one address.
    std::vector<BYTE> bits;
    FrameTexture texture;
    NUI_IMAGE_FRAME frame;
    State state = State::Free;
};

// State of the colour or the depth stream. Its address doubles as the HANDLE given to the
// application.
struct StreamSensor::Stream {
    explicit Stream(int row_pitch) : pitch(row_pitch) {}

    const int pitch;
    NUI_IMAGE_TYPE type = NUI_IMAGE_TYPE_COLOR;
    bool open = false;
    DWORD limit = 2;
    DWORD flags = 0;
    HANDLE event = nullptr;
    // Number of buffers in state Out; take compares it with limit.
    DWORD outstanding = 0;
    // Points into buffers and owns nothing; null when no frame waits.
    Buffer* pending = nullptr;
    // Held by pointer so that growing the vector does not move a Buffer that a caller or the
    // producer is using.
    std::vector<std::unique_ptr<Buffer>> buffers;
};

// A sensor that starts unattached reports E_NUI_NOTCONNECTED whatever status the identity carries.
StreamSensor::StreamSensor(const SensorIdentity& identity)
    : identity_(identity), attached_(identity.attached),
      status_(identity.attached ? identity.status : E_NUI_NOTCONNECTED),
      tilt_(std::clamp(identity.tilt, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM)),
      color_(std::make_unique<Stream>(identity.color_pitch)), depth_(std::make_unique<Stream>(identity.depth_pitch)) {}

// Defaulted here because destroying the unique_ptr members needs the complete Stream and Buffer
// types.
StreamSensor::~StreamSensor() = default;

ULONG StreamSensor::AddRef() { return ++references_; }

// The count is kept in a local since no member may be read after the delete.
ULONG StreamSensor::Release() {
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

// A repeated call replaces the flags and leaves open streams as they are.
HRESULT StreamSensor::NuiInitialize(DWORD flags) {
    std::lock_guard lock(mutex_);
    if (status_ != S_OK)
        return status_;
    initialized_ = true;
    init_flags_ = flags;
    return S_OK;
}

void StreamSensor::NuiShutdown() {
    std::lock_guard lock(mutex_);
    shutdown_locked();
}

// The caller must hold mutex_. Shared by NuiShutdown and detach. Buffers in state Writing are left
// alone because the producer is still filling them; end_frame frees them if it finds the stream
// closed.
void StreamSensor::shutdown_locked() {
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
        // Pairs with the orphaning above: give_back does not count orphans down. With two frames
        // out, the count drops to 0 here and stays 0 when they come back, where a decrement would
        // wrap the unsigned value.
        s->outstanding = 0;
    }
    skeleton_enabled_ = false;
    skeleton_event_ = nullptr;
    skeleton_new_ = false;
    frame_end_event_ = nullptr;
    smoother_.reset();
    // Wakes readers blocked in take or NuiSkeletonGetNextFrame, which then see the closed stream
    // and return E_NUI_STREAM_NOT_ENABLED.
    frame_ready_.notify_all();
}

HRESULT StreamSensor::NuiSetFrameEndEvent(HANDLE event, DWORD) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return E_NUI_FEATURE_NOT_INITIALIZED;
    frame_end_event_ = event;
    return S_OK;
}

HRESULT StreamSensor::NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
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
    // Both depth types share the one depth stream, but each requires its own flag from
    // NuiInitialize.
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
    // An open depth stream cannot switch between plain depth and depth with player index; a
    // shutdown has to close it first.
    if (s->open && s->type != type)
        return E_NUI_IMAGE_STREAM_IN_USE;
    // Opening an open stream again hands it a new event and limit; frames
    // already taken stay valid until released.
    s->type = type;
    s->open = true;
    s->limit = frameLimit;
    s->flags = imageFrameFlags;
    s->event = nextFrameEvent;
    // The waiting frame was announced on the earlier event, so it is dropped and the new event
    // starts with the next published frame.
    if (s->pending) {
        s->pending->state = Buffer::State::Free;
        s->pending = nullptr;
    }
    *streamHandle = s;
    return S_OK;
}

// Compares addresses without dereferencing the handle, so a null or foreign handle simply yields
// nullptr.
StreamSensor::Stream* StreamSensor::stream_for(HANDLE handle) {
    if (handle == color_.get())
        return color_.get();
    if (handle == depth_.get())
        return depth_.get();
    return nullptr;
}

// The flags are copied into each frame as it is published, so a change shows from the next
// published frame on; near_range sees it at once.
HRESULT StreamSensor::NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD imageFrameFlags) {
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(stream);
    if (!s || !s->open)
        return E_INVALIDARG;
    s->flags = imageFrameFlags;
    return S_OK;
}

HRESULT StreamSensor::NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* imageFrameFlags) {
    if (!imageFrameFlags)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(stream);
    if (!s || !s->open)
        return E_INVALIDARG;
    *imageFrameFlags = s->flags;
    return S_OK;
}

// Common path of both image getters. Moves the pending buffer to Out and lends it to the caller
// until give_back.
HRESULT StreamSensor::take(HANDLE handle, DWORD millisecondsToWait, Buffer** taken) {
    std::unique_lock lock(mutex_);
    Stream* s = stream_for(handle);
    if (!s)
        return E_INVALIDARG;
    if (!s->open)
        return E_NUI_STREAM_NOT_ENABLED;
    // Tested before waiting, so a caller that holds too many frames fails at once instead of
    // blocking. With limit 2, a third take fails until one frame is released.
    if (s->outstanding >= s->limit)
        return E_NUI_FRAME_LIMIT_EXCEEDED;
    auto ready = [s] { return s->pending != nullptr || !s->open; };
    // A wait of 0 skips both branches and just polls. The closed-stream test in the predicate lets
    // a shutdown end even an infinite wait.
    if (millisecondsToWait == platform::kInfinite)
        frame_ready_.wait(lock, ready);
    else if (millisecondsToWait > 0)
        frame_ready_.wait_for(lock, std::chrono::milliseconds(millisecondsToWait), ready);
    // Checked again because the lock was released during the wait and the stream may have been
    // closed meanwhile.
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

// Finds the buffer by its texture's address, which works for a copied frame record as well as for
// the record inside the buffer.
HRESULT StreamSensor::give_back(HANDLE handle, const INuiFrameTexture* texture) {
    std::lock_guard lock(mutex_);
    Stream* s = stream_for(handle);
    if (!s)
        return E_INVALIDARG;
    for (auto& b : s->buffers) {
        if (&b->texture != texture)
            continue;
        // Out and Orphaned buffers may come back. A buffer in any other state is not in a caller's
        // hands, so releasing a frame twice in a row yields E_INVALIDARG the second time.
        if (b->state == Buffer::State::Out)
            --s->outstanding;
        else if (b->state != Buffer::State::Orphaned)
            break;
        b->state = Buffer::State::Free;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT StreamSensor::NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, NUI_IMAGE_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    Buffer* b = nullptr;
    const HRESULT result = take(stream, millisecondsToWait, &b);
    if (SUCCEEDED(result))
        *frame = b->frame;  // the producer leaves a taken buffer alone
    return result;
}

// Lends the record inside the buffer instead of a copy; it is valid until the frame is released.
// The output stays null on failure.
HRESULT StreamSensor::take_image_frame(HANDLE stream, DWORD millisecondsToWait, const NUI_IMAGE_FRAME** frame) {
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    Buffer* b = nullptr;
    const HRESULT result = take(stream, millisecondsToWait, &b);
    if (SUCCEEDED(result))
        *frame = &b->frame;
    return result;
}

HRESULT StreamSensor::NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) {
    return release_image_frame(stream, frame);
}

HRESULT StreamSensor::release_image_frame(HANDLE stream, const NUI_IMAGE_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    return give_back(stream, frame->pFrameTexture);
}

HRESULT StreamSensor::NuiCameraElevationSetAngle(LONG degrees) {
    std::lock_guard lock(mutex_);
    if (!attached_)
        return E_NUI_NOTCONNECTED;
    // An angle out of range is clamped, not refused. The call needs an attached sensor but no
    // NuiInitialize, and tilt_requested runs with mutex_ held.
    tilt_ = std::clamp(degrees, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM);
    tilt_requested(tilt_);
    return S_OK;
}

HRESULT StreamSensor::NuiCameraElevationGetAngle(LONG* degrees) {
    if (!degrees)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!attached_)
        return E_NUI_NOTCONNECTED;
    *degrees = tilt_;
    return S_OK;
}

HRESULT StreamSensor::NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) {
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

HRESULT StreamSensor::NuiSkeletonTrackingDisable() {
    std::lock_guard lock(mutex_);
    skeleton_enabled_ = false;
    skeleton_event_ = nullptr;
    skeleton_new_ = false;
    frame_ready_.notify_all();
    return S_OK;
}

HRESULT StreamSensor::NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    if (!skeleton_enabled_)
        return E_NUI_STREAM_NOT_ENABLED;
    // The condition variable also signals images, so the predicate sends this reader back to sleep
    // when no skeleton arrived.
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
    // Each skeleton frame is delivered once; a second call waits for the next.
    skeleton_new_ = false;
    platform::reset_event(skeleton_event_);
    return S_OK;
}

// Smooths the caller's frame in place. The smoother carries state from call to call until a
// shutdown resets it, hence the lock; null parameters mean a value-initialised set.
HRESULT StreamSensor::NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) {
    if (!frame)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    smoother_.smooth(*frame, parameters ? *parameters : NUI_TRANSFORM_SMOOTH_PARAMETERS{});
    return S_OK;
}

int StreamSensor::NuiInstanceIndex() { return instance_index_.load(); }
const wchar_t* StreamSensor::NuiDeviceConnectionId() { return identity_.connection_id.c_str(); }
const wchar_t* StreamSensor::NuiUniqueId() { return identity_.unique_id.c_str(); }

HRESULT StreamSensor::NuiStatus() {
    std::lock_guard lock(mutex_);
    return status_;
}

DWORD StreamSensor::NuiInitializationFlags() {
    std::lock_guard lock(mutex_);
    return init_flags_;
}

bool StreamSensor::attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

// Does not initialise: after a detach the application has to call NuiInitialize and open its
// streams again.
void StreamSensor::attach(HRESULT status) {
    std::lock_guard lock(mutex_);
    attached_ = true;
    status_ = status;
}

// Shutdown and the status change happen under one lock, so no other thread sees a detached sensor
// with open streams.
void StreamSensor::detach() {
    std::lock_guard lock(mutex_);
    shutdown_locked();
    attached_ = false;
    status_ = E_NUI_NOTCONNECTED;
}

// Leaves initialisation and open streams untouched, but begin_frame gives no frames while the
// status is not S_OK.
void StreamSensor::set_status(HRESULT status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

LONG StreamSensor::tilt() const {
    std::lock_guard lock(mutex_);
    return tilt_;
}

DWORD StreamSensor::tracking_flags() const {
    std::lock_guard lock(mutex_);
    return skeleton_flags_;
}

bool StreamSensor::skeleton_enabled() const {
    std::lock_guard lock(mutex_);
    return skeleton_enabled_;
}

bool StreamSensor::color_open() const {
    std::lock_guard lock(mutex_);
    return color_->open;
}

bool StreamSensor::depth_open() const {
    std::lock_guard lock(mutex_);
    return depth_->open;
}

bool StreamSensor::near_range() const {
    std::lock_guard lock(mutex_);
    return (depth_->open && (depth_->flags & NUI_IMAGE_STREAM_FLAG_ENABLE_NEAR_MODE) != 0) ||
           (skeleton_enabled_ && (skeleton_flags_ & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE) != 0);
}

// The caller must hold mutex_. Adds a buffer when none is free, so the producer never waits for
// the application. Two frames out, one pending and one being written make four buffers; they are
// kept for reuse.
StreamSensor::Buffer* StreamSensor::acquire(Stream& stream) {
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

// Returns false when no open stream or enabled tracking wants what is offered. After true,
// end_frame must follow, since nothing else takes the buffers out of Writing.
bool StreamSensor::begin_frame(FrameWrite& frame, bool color, bool depth, bool skeleton, std::optional<DWORD> number) {
    std::lock_guard lock(mutex_);
    frame = FrameWrite{};
    if (!attached_ || status_ != S_OK || !initialized_)
        return false;
    color = color && color_->open;
    depth = depth && depth_->open;
    skeleton = skeleton && skeleton_enabled_;
    if (!color && !depth && !skeleton)
        return false;
    if (color) {
        frame.color_buffer = acquire(*color_);
        frame.color = frame.color_buffer->bits.data();
        frame.color_pitch = color_->pitch;
    }
    if (depth) {
        frame.depth_buffer = acquire(*depth_);
        frame.depth = reinterpret_cast<std::uint16_t*>(frame.depth_buffer->bits.data());
        frame.depth_pitch = depth_->pitch;
        frame.strip_player = depth_->type == NUI_IMAGE_TYPE_DEPTH;
    }
    frame.skeleton = skeleton;
    frame.tracking_flags = skeleton_flags_;
    frame.tilt = tilt_;
    // A supplied number leaves the counter alone: with the counter at 7, a frame given 100 carries
    // 100 and the next unnumbered one carries 8.
    frame.number = number ? *number : ++frame_number_;
    return true;
}

void StreamSensor::end_frame(FrameWrite& frame, std::int64_t t_ms, const NUI_SKELETON_FRAME* skeleton) {
    // Runs before locking, as a buffer in Writing belongs to the producer alone. The pitch counts
    // bytes, so rows are stepped through a BYTE pointer.
    if (frame.strip_player) {
        for (int r = 0; r < kFrameHeight; ++r) {
            auto* row = reinterpret_cast<std::uint16_t*>(reinterpret_cast<BYTE*>(frame.depth) +
                                                         static_cast<std::size_t>(r) *
                                                             static_cast<std::size_t>(frame.depth_pitch));
            for (int c = 0; c < kFrameWidth; ++c)
                row[c] = static_cast<std::uint16_t>(row[c] & ~NUI_IMAGE_PLAYER_INDEX_MASK);
        }
    }

    std::lock_guard lock(mutex_);
    // Events are set under the lock, so that a consumer that takes the frame
    // and resets the event cannot be overtaken by a late signal.
    auto publish = [&](Stream& s, Buffer* b) {
        if (!b)
            return;
        // The stream was closed while the frame was being filled.
        if (!s.open) {
            b->state = Buffer::State::Free;
            return;
        }
        // The newest frame wins: an untaken one is recycled, and the reader sees a gap in the
        // frame numbers.
        if (s.pending)
            s.pending->state = Buffer::State::Free;
        b->state = Buffer::State::Pending;
        b->frame = NUI_IMAGE_FRAME{};
        b->frame.liTimeStamp = t_ms;
        b->frame.dwFrameNumber = frame.number;
        b->frame.eImageType = s.type;
        b->frame.eResolution = NUI_IMAGE_RESOLUTION_640x480;
        b->frame.pFrameTexture = &b->texture;
        b->frame.dwFrameFlags = s.flags;
        s.pending = b;
        platform::set_event(s.event);
    };
    publish(*color_, frame.color_buffer);
    publish(*depth_, frame.depth_buffer);
    // Cleared so that the producer's record no longer refers to buffers it has given up.
    frame.color_buffer = frame.depth_buffer = nullptr;
    // Tracking may have been disabled since begin_frame, so it is checked again. Time and number
    // are overwritten to match the images of the same frame.
    if (frame.skeleton && skeleton && skeleton_enabled_) {
        skeleton_latest_ = *skeleton;
        skeleton_latest_.liTimeStamp = t_ms;
        skeleton_latest_.dwFrameNumber = frame.number;
        skeleton_new_ = true;
        platform::set_event(skeleton_event_);
    }
    if (frame_end_event_)
        platform::set_event(frame_end_event_);
    // Wakes all, since image and skeleton readers share the condition variable and a single
    // wake-up could reach one whose data has not come.
    frame_ready_.notify_all();
}

}  // namespace nuirt
