// The sensor runtime interface shared by the application and every runtime
// library it may load (the simulated runtime, a real-sensor runtime).
//
// A runtime library exports the 23 entry points listed in kNuiExportNames as
// extern "C" functions with the signatures of the Nui*Fn types below. Sensors
// are reached through INuiSensor, a reference-counted C++ interface; both sides
// are built by the same compiler, so the virtual-call layout is shared.
//
// Event handles are platform events (platform/event.h): the application creates
// them, the runtime signals them from its own threads.
#pragma once

#include <array>
#include <cstdint>

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using BYTE = std::uint8_t;
using USHORT = std::uint16_t;
using INT64 = std::int64_t;
using HANDLE = void*;

// Codes with the top bit set do not fit a positive 32-bit integer, so the cast wraps them below
// zero: 0x80004005 becomes -2147467259. SUCCEEDED and FAILED rely on that sign.
inline constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

// Result codes. The first four E_NUI codes are plain system error numbers.
inline constexpr HRESULT S_OK = 0;
// Positive, so it passes SUCCEEDED; compare with S_OK where the two must be told apart.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NUI_DEVICE_NOT_READY = 21;
inline constexpr HRESULT E_NUI_NO_MORE_ITEMS = 259;
inline constexpr HRESULT E_NUI_DEVICE_NOT_CONNECTED = 1167;
inline constexpr HRESULT E_NUI_ALREADY_INITIALIZED = 1247;
// From here on the codes have the top bit set, so they are negative and FAILED is true for them.
inline constexpr HRESULT E_PENDING = hr(0x8000000Au);
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002u);
inline constexpr HRESULT E_POINTER = hr(0x80004003u);
inline constexpr HRESULT E_ABORT = hr(0x80004004u);
inline constexpr HRESULT E_FAIL = hr(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFFu);
// In a 0x8007 code the low half is a system error number: 0x80070005 wraps error 5, and 0x80070057
// wraps error 87.
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005u);
inline constexpr HRESULT E_HANDLE = hr(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057u);
// The sensor's own codes share the high half 0x8301, which keeps them apart from the 0x8000 and
// 0x8007 codes above.
inline constexpr HRESULT E_NUI_FRAME_NO_DATA = hr(0x83010001u);
inline constexpr HRESULT E_NUI_STREAM_NOT_ENABLED = hr(0x83010002u);
inline constexpr HRESULT E_NUI_IMAGE_STREAM_IN_USE = hr(0x83010003u);
inline constexpr HRESULT E_NUI_FRAME_LIMIT_EXCEEDED = hr(0x83010004u);
inline constexpr HRESULT E_NUI_FEATURE_NOT_INITIALIZED = hr(0x83010005u);
inline constexpr HRESULT E_NUI_DATABASE_NOT_FOUND = hr(0x8301000Du);
inline constexpr HRESULT E_NUI_DATABASE_VERSION_MISMATCH = hr(0x8301000Eu);
inline constexpr HRESULT E_NUI_NOTCONNECTED = hr(0x83010014u);
inline constexpr HRESULT E_NUI_NOTREADY = hr(0x83010015u);
inline constexpr HRESULT E_NUI_SKELETAL_ENGINE_BUSY = hr(0x830100AAu);
inline constexpr HRESULT E_NUI_NOTPOWERED = hr(0x8301027Fu);
inline constexpr HRESULT E_NUI_BADIINDEX = hr(0x83010585u);

// Tests the sign alone, so a positive code such as S_FALSE (1) or E_NUI_DEVICE_NOT_READY (21)
// passes as well. Code that must know the call did its work compares with S_OK.
inline constexpr bool SUCCEEDED(HRESULT h) { return h >= 0; }
inline constexpr bool FAILED(HRESULT h) { return h < 0; }

// NuiInitialize flags.
inline constexpr DWORD NUI_INITIALIZE_FLAG_USES_AUDIO = 0x10000000;
// Each flag is a single bit and they are combined with OR: depth with player index, colour and
// skeletons together are 0x1 | 0x2 | 0x8 = 0xB.
inline constexpr DWORD NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX = 0x00000001;
inline constexpr DWORD NUI_INITIALIZE_FLAG_USES_COLOR = 0x00000002;
inline constexpr DWORD NUI_INITIALIZE_FLAG_USES_SKELETON = 0x00000008;
inline constexpr DWORD NUI_INITIALIZE_FLAG_USES_DEPTH = 0x00000020;

// Skeleton tracking flags.
inline constexpr DWORD NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA = 0x00000001;
// With this bit the application picks the skeletons to follow, through
// NuiSkeletonSetTrackedSkeletons, instead of leaving the choice to the runtime.
inline constexpr DWORD NUI_SKELETON_TRACKING_FLAG_TITLE_SETS_TRACKED_SKELETONS = 0x00000002;
inline constexpr DWORD NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT = 0x00000004;
inline constexpr DWORD NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE = 0x00000008;

// Skeleton quality flags.
inline constexpr DWORD NUI_SKELETON_QUALITY_CLIPPED_RIGHT = 0x00000001;
// Several edges can cut a body at once, so test single bits rather than compare the whole value:
// right and bottom together give 0x1 | 0x8 = 0x9.
inline constexpr DWORD NUI_SKELETON_QUALITY_CLIPPED_LEFT = 0x00000002;
inline constexpr DWORD NUI_SKELETON_QUALITY_CLIPPED_TOP = 0x00000004;
inline constexpr DWORD NUI_SKELETON_QUALITY_CLIPPED_BOTTOM = 0x00000008;

// Sizes SkeletonData, so changing it changes the layout of NUI_SKELETON_FRAME on both sides of the
// library boundary.
inline constexpr int NUI_SKELETON_COUNT = 6;
// At most this many of the six slots carry full joints; the other people seen are reported by
// position only.
inline constexpr int NUI_SKELETON_MAX_TRACKED_COUNT = 2;

// Joint numbers, used as the index into both joint arrays of NUI_SKELETON_DATA. They count up from
// 0 (HEAD is 3, FOOT_RIGHT is 19), so inserting or moving a name renumbers those after it and
// breaks the agreement with a runtime built earlier.
enum NUI_SKELETON_POSITION_INDEX : int {
    NUI_SKELETON_POSITION_HIP_CENTER = 0,
    NUI_SKELETON_POSITION_SPINE,
    NUI_SKELETON_POSITION_SHOULDER_CENTER,
    NUI_SKELETON_POSITION_HEAD,
    NUI_SKELETON_POSITION_SHOULDER_LEFT,
    NUI_SKELETON_POSITION_ELBOW_LEFT,
    NUI_SKELETON_POSITION_WRIST_LEFT,
    NUI_SKELETON_POSITION_HAND_LEFT,
    NUI_SKELETON_POSITION_SHOULDER_RIGHT,
    NUI_SKELETON_POSITION_ELBOW_RIGHT,
    NUI_SKELETON_POSITION_WRIST_RIGHT,
    NUI_SKELETON_POSITION_HAND_RIGHT,
    NUI_SKELETON_POSITION_HIP_LEFT,
    NUI_SKELETON_POSITION_KNEE_LEFT,
    NUI_SKELETON_POSITION_ANKLE_LEFT,
    NUI_SKELETON_POSITION_FOOT_LEFT,
    NUI_SKELETON_POSITION_HIP_RIGHT,
    NUI_SKELETON_POSITION_KNEE_RIGHT,
    NUI_SKELETON_POSITION_ANKLE_RIGHT,
    NUI_SKELETON_POSITION_FOOT_RIGHT,
    // Must stay last: following FOOT_RIGHT it equals 20, the number of joints, and it sizes the
    // joint arrays.
    NUI_SKELETON_POSITION_COUNT
};

// Zero means not tracked, so value-initialised joint arrays start out without a usable joint. An
// inferred joint is an estimate, for instance of a hidden limb, and deserves less weight than a
// tracked one.
enum NUI_SKELETON_POSITION_TRACKING_STATE : int {
    NUI_SKELETON_POSITION_NOT_TRACKED = 0,
    NUI_SKELETON_POSITION_INFERRED = 1,
    NUI_SKELETON_POSITION_TRACKED = 2
};

// State of a whole body, separate from the state of its joints. With POSITION_ONLY just the
// Position of the skeleton is meaningful, so check for TRACKED before reading joints.
enum NUI_SKELETON_TRACKING_STATE : int {
    NUI_SKELETON_NOT_TRACKED = 0,
    NUI_SKELETON_POSITION_ONLY = 1,
    NUI_SKELETON_TRACKED = 2
};

// Tells how the pixels of a frame are to be read, since a locked texture gives nothing but raw
// bytes and a pitch.
enum NUI_IMAGE_TYPE : int {
    NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX = 0,
    NUI_IMAGE_TYPE_COLOR = 1,
    NUI_IMAGE_TYPE_COLOR_YUV = 2,
    NUI_IMAGE_TYPE_COLOR_RAW_YUV = 3,
    NUI_IMAGE_TYPE_DEPTH = 4,
    NUI_IMAGE_TYPE_COLOR_INFRARED = 5,
    NUI_IMAGE_TYPE_COLOR_RAW_BAYER = 6
};

enum NUI_IMAGE_RESOLUTION : int {
    // Not a size: NuiImageResolutionToSize sends it to its default branch and returns 0 x 0. It is
    // also the initial resolution of a NUI_IMAGE_FRAME.
    NUI_IMAGE_RESOLUTION_INVALID = -1,
    NUI_IMAGE_RESOLUTION_80x60 = 0,
    NUI_IMAGE_RESOLUTION_320x240 = 1,
    NUI_IMAGE_RESOLUTION_640x480 = 2,
    NUI_IMAGE_RESOLUTION_1280x960 = 3
};

// Image frame flags for NuiImageStreamSetImageFrameFlags.
inline constexpr DWORD NUI_IMAGE_STREAM_FLAG_SUPPRESS_NO_FRAME_DATA = 0x00010000;
inline constexpr DWORD NUI_IMAGE_STREAM_FLAG_ENABLE_NEAR_MODE = 0x00020000;
inline constexpr DWORD NUI_IMAGE_STREAM_FLAG_DISTINCT_OVERFLOW_DEPTH_VALUES = 0x00040000;

// A packed depth value holds the depth in millimetres above these three bits. Sixteen bits less
// three leave thirteen, so the largest depth is 8191.
inline constexpr USHORT NUI_IMAGE_PLAYER_INDEX_SHIFT = 3;
// Equals (1 << 3) - 1 = 7 and extracts the player: packed 16003 gives 16003 & 7 = 3 and a depth of
// 16003 >> 3 = 2000. Three bits are enough for 0 (no player) and the six skeleton slots.
inline constexpr USHORT NUI_IMAGE_PLAYER_INDEX_MASK = (1 << NUI_IMAGE_PLAYER_INDEX_SHIFT) - 1;

// Limits of the camera tilt in degrees, the unit that the elevation calls take and return.
inline constexpr LONG NUI_CAMERA_ELEVATION_MAXIMUM = 27;
inline constexpr LONG NUI_CAMERA_ELEVATION_MINIMUM = -27;

// Serves for points as well as planes, so the meaning of w depends on the use: the depth transform
// sets it to 1 for a point, while in a plane it is the constant term.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// One body slot of a skeleton frame. Its defaults describe an empty slot: not tracked, with
// positions and quality flags at zero.
struct NUI_SKELETON_DATA {
    NUI_SKELETON_TRACKING_STATE eTrackingState = NUI_SKELETON_NOT_TRACKED;
    // Follows a person from frame to frame. Use it, not the slot number, to recognise the same
    // body again.
    DWORD dwTrackingID = 0;
    DWORD dwEnrollmentIndex = 0;
    DWORD dwUserIndex = 0;
    // Place of the body as a whole, available even when the tracking state is POSITION_ONLY and
    // the joints are not.
    Vector4 Position;
    // Runs parallel to eSkeletonPositionTrackingState: the same joint index must be used in both,
    // as a position means little without its state.
    std::array<Vector4, NUI_SKELETON_POSITION_COUNT> SkeletonPositions{};
    std::array<NUI_SKELETON_POSITION_TRACKING_STATE, NUI_SKELETON_POSITION_COUNT> eSkeletonPositionTrackingState{};
    DWORD dwQualityFlags = 0;
};

// The array has six slots in every frame, however many people are seen, so a reader must check
// eTrackingState slot by slot.
struct NUI_SKELETON_FRAME {
    INT64 liTimeStamp = 0;  // milliseconds since the sensor started
    DWORD dwFrameNumber = 0;
    DWORD dwFlags = 0;
    // Floor as the plane x*X + y*Y + z*Z + w = 0 in skeleton space. With (0, 1, 0, 0.8) a point at
    // Y = -0.8 lies on the floor, so the camera stands 0.8 m above it.
    Vector4 vFloorClipPlane;
    Vector4 vNormalToGravity;
    std::array<NUI_SKELETON_DATA, NUI_SKELETON_COUNT> SkeletonData{};
};

// Tuning for NuiTransformSmooth. The two radii are lengths in metres, so the default jitter radius
// of 0.05 is 5 cm; the other three are plain factors.
struct NUI_TRANSFORM_SMOOTH_PARAMETERS {
    float fSmoothing = 0.5f;
    float fCorrection = 0.5f;
    float fPrediction = 0.5f;
    float fJitterRadius = 0.05f;
    float fMaxDeviationRadius = 0.04f;
};

// View of a texture's memory, filled by LockRect and usable until UnlockRect; the holder does not
// own pBits. Row r starts at pBits + r * Pitch: a 640-pixel row of 4 bytes takes 2560 bytes, but
// with a Pitch of 2624 row 2 starts at 5248.
struct NUI_LOCKED_RECT {
    int Pitch = 0;  // bytes from one row to the next; may exceed the row width
    int size = 0;   // bytes in the whole buffer
    BYTE* pBits = nullptr;
};

struct NUI_SURFACE_DESC {
    UINT Width = 0;
    UINT Height = 0;
};

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct NUI_IMAGE_VIEW_AREA {
    int eDigitalZoom = 0;
    LONG lCenterX = 0;
    LONG lCenterY = 0;
};

// Pixel buffer behind an image frame. Calls go through the virtual table, so the order of these
// methods is part of the binary contract: adding, removing or moving one requires both sides to be
// rebuilt.
class INuiFrameTexture {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual int BufferLen() = 0;
    virtual int Pitch() = 0;
    // Makes the pixels readable through rect. Pair each successful lock with UnlockRect on the
    // same level, and drop pBits before that.
    virtual HRESULT LockRect(UINT level, NUI_LOCKED_RECT* rect, RECT* area, DWORD flags) = 0;
    virtual HRESULT GetLevelDesc(UINT level, NUI_SURFACE_DESC* desc) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

protected:
    // Protected so that the application cannot delete the object: it belongs to the runtime's
    // allocator and ends through Release.
    virtual ~INuiFrameTexture() = default;
};

// Describes one image and points to its pixels without holding them itself, so copying the struct
// does not copy the image.
struct NUI_IMAGE_FRAME {
    INT64 liTimeStamp = 0;
    DWORD dwFrameNumber = 0;
    NUI_IMAGE_TYPE eImageType = NUI_IMAGE_TYPE_COLOR;
    NUI_IMAGE_RESOLUTION eResolution = NUI_IMAGE_RESOLUTION_INVALID;
    // Usable until the frame goes back through NuiImageStreamReleaseFrame; copy the pixels out
    // first if they are needed longer.
    INuiFrameTexture* pFrameTexture = nullptr;
    DWORD dwFrameFlags = 0;
    NUI_IMAGE_VIEW_AREA ViewArea;
};

// One sensor, obtained from NuiCreateSensorByIndex or NuiCreateSensorById. The usual order is
// NuiInitialize, then opening streams or enabling skeletons, then fetching frames, NuiShutdown and
// finally Release. As with the texture, the order of the virtual methods is part of the binary
// contract.
class INuiSensor {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // The flags must name each kind of data wanted later, as a stream or skeleton tracking depends
    // on its feature being initialised here.
    virtual HRESULT NuiInitialize(DWORD flags) = 0;
    virtual void NuiShutdown() = 0;
    virtual HRESULT NuiSetFrameEndEvent(HANDLE event, DWORD frameEventFlag) = 0;
    // On success streamHandle receives the handle that the frame and flag calls take. It is not an
    // event, although nextFrameEvent has the same HANDLE type, so the compiler will not catch a
    // mix-up.
    virtual HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                                       DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) = 0;
    virtual HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD imageFrameFlags) = 0;
    virtual HRESULT NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* imageFrameFlags) = 0;
    // Fills a struct supplied by the caller, whereas the export of the same name hands back a
    // pointer to a frame. The two signatures are not interchangeable.
    virtual HRESULT NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, NUI_IMAGE_FRAME* frame) = 0;
    // Gives a fetched frame back. Frames kept too long use up the frameLimit buffers of the
    // stream, so release each one, also on error paths.
    virtual HRESULT NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) = 0;
    virtual HRESULT NuiCameraElevationSetAngle(LONG degrees) = 0;
    virtual HRESULT NuiCameraElevationGetAngle(LONG* degrees) = 0;
    virtual HRESULT NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) = 0;
    virtual HRESULT NuiSkeletonTrackingDisable() = 0;
    virtual HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) = 0;
    // Works in place: frame is both input and output, so keep a copy if the raw joints are still
    // needed.
    virtual HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame,
                                       const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) = 0;
    virtual int NuiInstanceIndex() = 0;
    virtual const wchar_t* NuiDeviceConnectionId() = 0;
    virtual const wchar_t* NuiUniqueId() = 0;
    // The returned code is the state of the sensor, not the outcome of the call:
    // E_NUI_NOTCONNECTED here describes the device.
    virtual HRESULT NuiStatus() = 0;
    virtual DWORD NuiInitializationFlags() = 0;

protected:
    virtual ~INuiSensor() = default;
};

// Device-status callback: status, instance name, unique device name, user data.
using NuiStatusProc = void (*)(HRESULT status, const wchar_t* instanceName, const wchar_t* uniqueDeviceName,
                               void* userData);

// The 23 exports, as function-pointer types.
extern "C" {
using NuiInitializeFn = HRESULT (*)(DWORD flags);
using NuiShutdownFn = void (*)();
using NuiGetSensorCountFn = HRESULT (*)(int* count);
using NuiCreateSensorByIndexFn = HRESULT (*)(int index, INuiSensor** sensor);
using NuiCreateSensorByIdFn = HRESULT (*)(const wchar_t* id, INuiSensor** sensor);
using NuiGetAudioSourceFn = HRESULT (*)(void** source);
using NuiSetDeviceStatusCallbackFn = void (*)(NuiStatusProc callback, void* userData);
using NuiSkeletonTrackingEnableFn = HRESULT (*)(HANDLE nextFrameEvent, DWORD flags);
using NuiSkeletonTrackingDisableFn = HRESULT (*)();
using NuiSkeletonGetNextFrameFn = HRESULT (*)(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame);
using NuiSkeletonSetTrackedSkeletonsFn = HRESULT (*)(DWORD* trackingIds);
using NuiTransformSmoothFn = HRESULT (*)(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters);
using NuiSkeletonCalculateBoneOrientationsFn = HRESULT (*)(const NUI_SKELETON_DATA* skeleton, void* boneOrientations);
using NuiImageStreamSetImageFrameFlagsFn = HRESULT (*)(HANDLE stream, DWORD flags);
using NuiImageStreamGetImageFrameFlagsFn = HRESULT (*)(HANDLE stream, DWORD* flags);
using NuiSetFrameEndEventFn = HRESULT (*)(HANDLE event, DWORD frameEventFlag);
using NuiImageStreamOpenFn = HRESULT (*)(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                                         DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle);
using NuiImageStreamGetNextFrameFn = HRESULT (*)(HANDLE stream, DWORD millisecondsToWait,
                                                 const NUI_IMAGE_FRAME** frame);
using NuiImageStreamReleaseFrameFn = HRESULT (*)(HANDLE stream, const NUI_IMAGE_FRAME* frame);
using NuiImageGetColorPixelCoordinatesFromDepthPixelFn = HRESULT (*)(NUI_IMAGE_RESOLUTION colorResolution,
                                                                     const NUI_IMAGE_VIEW_AREA* viewArea, LONG depthX,
                                                                     LONG depthY, USHORT depthValue, LONG* colorX,
                                                                     LONG* colorY);
using NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolutionFn = HRESULT (*)(
    NUI_IMAGE_RESOLUTION colorResolution, NUI_IMAGE_RESOLUTION depthResolution, const NUI_IMAGE_VIEW_AREA* viewArea,
    LONG depthX, LONG depthY, USHORT depthValue, LONG* colorX, LONG* colorY);
using NuiCameraElevationGetAngleFn = HRESULT (*)(LONG* degrees);
using NuiCameraElevationSetAngleFn = HRESULT (*)(LONG degrees);

// Optional 24th export: a runtime that has it declares the interface version it
// was built for, and is refused when it differs from ours.
using PosturionNuiInterfaceVersionFn = int (*)();
// Optional export: a runtime that could not start as configured (a simulated
// runtime whose configuration does not parse) says why; null or "" when fine.
using PosturionRuntimeStartupErrorFn = const char* (*)();
// Optional export: what the application tells its user once about the runtime
// (a runtime that gives no skeletons says so); null or "" for nothing.
using PosturionRuntimeNoticeFn = const char* (*)();
}

// RuntimeLibrary::carga_runtime compares this for equality, so neither an older nor a newer number
// is accepted. Raise it whenever a signature, a struct layout or the order of virtual methods
// changes.
inline constexpr int kNuiInterfaceVersion = 1;
// This name and the two below are looked up as text with dlsym, so they must match the exported
// symbols letter for letter.
inline constexpr const char* kNuiInterfaceVersionExport = "PosturionNuiInterfaceVersion";
inline constexpr const char* kRuntimeStartupErrorExport = "PosturionRuntimeStartupError";
inline constexpr const char* kRuntimeNoticeExport = "PosturionRuntimeNotice";

// Binding order: resolution stops at the first name that is missing.
inline constexpr std::array<const char*, 23> kNuiExportNames = {
    "NuiInitialize",
    "NuiShutdown",
    "NuiGetSensorCount",
    "NuiCreateSensorByIndex",
    "NuiCreateSensorById",
    "NuiGetAudioSource",
    "NuiSetDeviceStatusCallback",
    "NuiSkeletonTrackingEnable",
    "NuiSkeletonTrackingDisable",
    "NuiSkeletonGetNextFrame",
    "NuiSkeletonSetTrackedSkeletons",
    "NuiTransformSmooth",
    "NuiSkeletonCalculateBoneOrientations",
    "NuiImageStreamSetImageFrameFlags",
    "NuiImageStreamGetImageFrameFlags",
    "NuiSetFrameEndEvent",
    "NuiImageStreamOpen",
    "NuiImageStreamGetNextFrame",
    "NuiImageStreamReleaseFrame",
    "NuiImageGetColorPixelCoordinatesFromDepthPixel",
    "NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution",
    "NuiCameraElevationGetAngle",
    "NuiCameraElevationSetAngle",
};
