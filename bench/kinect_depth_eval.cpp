// How well our depth tracker follows real people: every sequence of a folder
// of real first-generation depth recordings (person cut out, 320 x 240,
// MATLAB level-5 files d_depth and d_skel) against the sensor's own
// skeletons of the same frames. Prints per sequence, per action, per person
// and per joint the mean and 95th-percentile joint distance (best lag of 0 to
// 2 frames a sequence, as the depth runs ahead of the skeletons), the
// agreement of the OWAS codes posturion-assess gives both, and the time per
// frame (processor time; --full-size gives each frame as 640 x 480). The joint offsets learned from the set are
// measured person by person: learned on the other three, applied to the fourth.
// --dump-owas writes, per observation, what both skeletons' OWAS digits were
// decided on; --dump-frames writes both skeletons of every frame;
// --sensor-against-itself N compares the sensor's skeletons with themselves
// averaged over N frames either side (how much of the codes is jitter).
//
// usage: kinect_depth_eval DATA_DIR [--only TEXT] [--print-offsets] [--raw] [--full-size] [--dump-owas FILE]
// [--dump-frames FILE]
//        [--sensor-against-itself N]
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/eval_support.h"
#include "bodytrack/body_tracker.h"
#include "bodytrack/joint_offsets.h"

namespace {

using geometry::TVector3f;
// The loader needs this to be 20: the reorder table and the strides of 20 in load_sequence are
// written out for that count.
constexpr int kJoints = body::kJointCount;
using Skeleton = std::array<TVector3f, kJoints>;

// One matrix of a MATLAB level-5 file: a 128-byte header, one compressed
// element holding a numeric matrix; samples in whatever type it stored them.
struct Matrix {
    // The first dimension varies fastest in values, so for depth the order is rows, columns,
    // frames.
    std::vector<std::uint32_t> dims;
    std::vector<double> values;  // column-major
};

// Bounds both the compressed file and the inflated matrix. 256 MiB is 268,435,456 bytes; a 320 x
// 240 frame of 16-bit samples takes 153,600, so roughly 1,747 such frames fit.
constexpr std::size_t kMaxMatBytes = 256u << 20;

// Copies the bytes because a tag may sit at an address that is not aligned for a 32-bit read. The
// value is taken in the machine's own byte order, and the caller must have checked that at + 4
// lies within b.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Returns the matrix with every sample widened to double, or nullopt with error set. A file that
// cannot be opened leaves the buffer empty and so fails the same size test as one that is too
// short.
std::optional<Matrix> read_mat(const std::string& path, std::string& error) {
    std::string file;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0 && file.size() < kMaxMatBytes;)
            file.append(buf, n);
        std::fclose(in);
    }
    // 136 is the 128-byte header plus the element's 8-byte tag. The size test has to come first:
    // it keeps both tag reads inside the buffer and the subtraction from wrapping below zero. Type
    // 15 marks a compressed element.
    if (file.size() < 136 || u32(file, 128) != 15 || u32(file, 132) > file.size() - 136) {
        error = path + ": not a compressed MATLAB level-5 file";
        return std::nullopt;
    }
    // The inflated size is not known beforehand, so the buffer starts at the limit. uncompress
    // sets size to what it really wrote, and a matrix that needs more room makes it fail instead
    // of writing past the end.
    std::string data(kMaxMatBytes, '\0');
    uLongf size = data.size();
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(file.data() + 136),
                   u32(file, 132)) != Z_OK) {
        error = path + ": compressed element does not inflate";
        return std::nullopt;
    }
    // Cut to the inflated bytes, so that the bounds tests below compare against real data and not
    // the zero filling of the buffer.
    data.resize(size);
    if (data.size() < 8 || u32(data, 0) != 14) {
        error = path + ": no matrix";
        return std::nullopt;
    }
    // Sub-elements: flags, dimensions, name, real part.
    Matrix m;
    // Skips the matrix's own tag (type 14 and its length) to reach the first sub-element.
    std::size_t at = 8;
    for (int element = 0; element < 4; ++element) {
        if (at + 8 > data.size()) {
            error = path + ": matrix cut short";
            return std::nullopt;
        }
        std::uint32_t type = u32(data, at), bytes = 0;
        std::size_t body = 0, next = 0;
        // In an ordinary tag the first word holds just the type, so anything in its upper half
        // marks the small form. A first word of 0x00020003, for example, means 2 bytes of type 3,
        // stored in the 4 bytes that follow.
        if (type >> 16) {  // small element: size and type in one word, data in the next
            bytes = type >> 16;
            type &= 0xffff;
            body = at + 4;
            next = at + 8;
        } else {
            bytes = u32(data, at + 4);
            body = at + 8;
            // Data is padded to a multiple of 8. Three dimensions take 12 bytes, so the next tag
            // starts (12 + 7) / 8 * 8 = 16 bytes after the body.
            next = body + (bytes + 7u) / 8u * 8u;
        }
        // Tests the data without its padding, so a last element whose padding is absent still
        // passes. For an earlier element the test at the top of the loop catches a next tag that
        // lies outside.
        if (body + bytes > data.size()) {
            error = path + ": element beyond the matrix";
            return std::nullopt;
        }
        if (element == 1) {
            for (std::uint32_t k = 0; k + 4 <= bytes; k += 4)
                m.dims.push_back(u32(data, body + k));
        } else if (element == 3) {
            // Bytes per sample, indexed by the element's type number. A zero marks a number that
            // is refused, which also protects the division below.
            static constexpr int kSize[] = {0, 1, 1, 2, 2, 4, 4, 4, 0, 8};
            if (type == 0 || type > 9 || kSize[type] == 0) {
                error = path + ": unknown sample type";
                return std::nullopt;
            }
            // Bytes left over after the last whole sample are ignored here; if that makes the
            // count wrong, the test against the dimensions rejects the matrix.
            const auto n = bytes / static_cast<std::uint32_t>(kSize[type]);
            m.values.resize(n);
            for (std::uint32_t k = 0; k < n; ++k) {
                const char* p = data.data() + body + static_cast<std::size_t>(k) * kSize[type];
                double v = 0;
                switch (type) {
                case 1: v = static_cast<std::int8_t>(*p); break;
                case 2: v = static_cast<std::uint8_t>(*p); break;
                case 3: {
                    std::int16_t x;
                    std::memcpy(&x, p, 2);
                    v = x;
                } break;
                case 4: {
                    std::uint16_t x;
                    std::memcpy(&x, p, 2);
                    v = x;
                } break;
                case 5: {
                    std::int32_t x;
                    std::memcpy(&x, p, 4);
                    v = x;
                } break;
                case 6: {
                    std::uint32_t x;
                    std::memcpy(&x, p, 4);
                    v = x;
                } break;
                case 7: {
                    float x;
                    std::memcpy(&x, p, 4);
                    v = x;
                } break;
                // Type 9, a double, is the one left here, since 0, 8 and anything above 9 were
                // turned away before the loop.
                default: std::memcpy(&v, p, 8); break;
                }
                m.values[k] = v;
            }
        }
        at = next;
    }
    // The product of the dimensions must equal the sample count, because load_sequence indexes
    // values by the dimensions alone. Missing dimensions need their own test: an empty product is
    // 1 and would match a single sample.
    std::size_t count = 1;
    for (std::uint32_t d : m.dims)
        count *= d;
    if (m.dims.empty() || count != m.values.size()) {
        error = path + ": dimensions do not match the samples";
        return std::nullopt;
    }
    return m;
}

// After loading, depth and sensor have the same number of frames. main empties depth once the
// sequence is tracked, but sensor must stay, as each Run reads it later through its pointer.
struct Sequence {
    std::string name;  // aAA_sSS_tTT
    int action = 0, person = 0;
    std::vector<std::vector<std::uint16_t>> depth;  // 320 x 240 millimetres a frame
    std::vector<Skeleton> sensor;                   // the sensor's skeletons, runtime joint order
};

// The file name must end in _depth.mat, which main's file filter ensures; the length arithmetic
// below relies on it. On false, error says why and s may be partly filled.
bool load_sequence(const std::filesystem::path& depth_file, Sequence& s, std::string& error) {
    const std::string stem = depth_file.filename().string();
    s.name = stem.substr(0, stem.size() - std::strlen("_depth.mat"));
    if (std::sscanf(s.name.c_str(), "a%d_s%d", &s.action, &s.person) != 2) {
        error = stem + ": name is not aAA_sSS_tTT_depth.mat";
        return false;
    }
    const auto depth = read_mat(depth_file.string(), error);
    if (!depth)
        return false;
    // The skeletons are looked up in the same folder under the same sequence name:
    // a21_s01_t01_depth.mat goes with a21_s01_t01_skeleton.mat.
    auto skel_path = depth_file;
    skel_path.replace_filename(s.name + "_skeleton.mat");
    const auto skel = read_mat(skel_path.string(), error);
    if (!skel)
        return false;
    // The exact shape is required because the copying below uses fixed strides of 240, 320 and 20
    // and does no bounds tests of its own.
    if (depth->dims.size() != 3 || depth->dims[0] != 240 || depth->dims[1] != 320 || skel->dims.size() != 3 ||
        skel->dims[0] != kJoints || skel->dims[1] != 3) {
        error = s.name + ": not 240 x 320 x N depth and 20 x 3 x N joints";
        return false;
    }
    // Where the two files differ in length, the surplus frames of the longer one are dropped, so
    // index f exists in both.
    const std::size_t frames = std::min(depth->dims[2], skel->dims[2]);
    // The file lists head, shoulder centre, spine, hip centre first; the runtime starts at the hip centre.
    constexpr int kOrder[kJoints] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (std::size_t f = 0; f < frames; ++f) {
        // Turns the column-major source into rows: for r = 1, c = 2 in frame 0, sample 1 + 240 * 2
        // = 481 goes to pixel 1 * 320 + 2 = 322. Values are clamped first because converting a
        // double outside the 16-bit range is undefined.
        std::vector<std::uint16_t> img(320 * 240);
        for (std::size_t c = 0; c < 320; ++c)
            for (std::size_t r = 0; r < 240; ++r)
                img[r * 320 + c] =
                    static_cast<std::uint16_t>(std::clamp(depth->values[r + 240 * (c + 320 * f)], 0.0, 65535.0));
        s.depth.push_back(std::move(img));
        Skeleton sk{};
        for (int j = 0; j < kJoints; ++j) {
            // Each frame holds 20 x values, then 20 y, then 20 z, so a frame spans 60 samples. For
            // the hip centre (j = 0, row 3) in frame 1 the coordinates are samples 63, 83 and 103.
            const std::size_t src = static_cast<std::size_t>(kOrder[j]);
            sk[static_cast<std::size_t>(j)] = {static_cast<float>(skel->values[src + 20 * (0 + 3 * f)]),
                                               static_cast<float>(skel->values[src + 20 * (1 + 3 * f)]),
                                               static_cast<float>(skel->values[src + 20 * (2 + 3 * f)])};
        }
        s.sensor.push_back(sk);
    }
    return true;
}

// What the tracker gave for one frame: the fitted body, the room it stands in
// and which joints it reported.
struct Tracked {
    // While this is false the other members hold nothing from the tracker, so users of a frame
    // test it first.
    bool present = false;
    bodytrack::BodyModel model;
    bodytrack::RoomFrame room;
    std::array<bool, kJoints> reported{};
};

struct Run {
    // Not owned. It points into main's vector of sequences, which therefore must not grow or go
    // away while runs are in use.
    const Sequence* seq = nullptr;
    // Indexed by depth frame, with an entry even where no body was found.
    std::vector<Tracked> frames;
    double ms_per_frame = 0;
};

// This thread's processor time in milliseconds: one core's work, however
// busy the machine is.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// full_size: each frame given as 640 x 480, every pixel repeated 2 x 2.
Run track(const Sequence& s, bool full_size) {
    Run run;
    run.seq = &s;
    // A new tracker for each sequence, so that nothing it learned about one person or room carries
    // over into the next recording.
    bodytrack::BodyTracker tracker;
    // The offsets are left out here and added afterwards in skeleton_of. That way one tracking
    // pass can be scored with any set of offsets, and learn_offsets sees the bare model.
    tracker.set_joint_offsets(nullptr);
    tracker.set_part_forest(eval::part_forest());
    double ms = 0;
    std::vector<std::uint16_t> big(full_size ? 640 * 480 : 0);
    for (std::size_t f = 0; f < s.depth.size(); ++f) {
        NUI_SKELETON_FRAME frame;
        // Time stamps follow 30 frames a second, cut to whole milliseconds: frames 0 to 3 get 0,
        // 33, 66 and 100.
        const auto t = static_cast<std::int64_t>(static_cast<double>(f) * 1000.0 / 30.0);
        // Halving row and column picks the source pixel: i = 1283 is row 2, column 3 of the large
        // image and reads row 1, column 1 of the small one, index 321. This is done before the
        // clock starts, so the enlargement does not count as tracking time.
        if (full_size)
            for (std::size_t i = 0; i < big.size(); ++i)
                big[i] = s.depth[f][(i / 640 / 2) * 320 + (i % 640) / 2];
        const double start = cpu_ms();
        if (full_size)
            tracker.produce({big.data(), 640, 480, 1280, false, t}, frame);
        else
            tracker.produce({s.depth[f].data(), 320, 240, 640, false, t}, frame);
        ms += cpu_ms() - start;
        Tracked got;
        // The first slot that is both tracked and backed by a model is taken and ends the search;
        // a recording shows one person, so further slots are not looked at.
        for (int slot = 0; slot < NUI_SKELETON_COUNT && !got.present; ++slot) {
            const NUI_SKELETON_DATA& d = frame.SkeletonData[static_cast<std::size_t>(slot)];
            const bodytrack::BodyModel* m = tracker.model_in_slot(slot);
            if (d.eTrackingState != NUI_SKELETON_TRACKED || m == nullptr)
                continue;
            got.present = true;
            // The model is copied, because the tracker goes on to the next frame while the run
            // keeps this one. The room is stored along with it, since the floor is asked for anew
            // in every frame.
            got.model = *m;
            got.room = bodytrack::RoomFrame::from_floor(tracker.floor());
            for (int j = 0; j < kJoints; ++j)
                got.reported[static_cast<std::size_t>(j)] =
                    d.eSkeletonPositionTrackingState[static_cast<std::size_t>(j)] != NUI_SKELETON_POSITION_NOT_TRACKED;
        }
        // Also added when nobody was found, which keeps run.frames[f] in step with depth frame f.
        run.frames.push_back(got);
    }
    run.ms_per_frame = s.depth.empty() ? 0 : ms / static_cast<double>(s.depth.size());
    return run;
}

// The tracker's skeleton of a frame with the given offsets, in skeleton space.
Skeleton skeleton_of(const Tracked& t, const bodytrack::JointOffsets& offsets) {
    // The offsets are applied to the model's joints in room space, and just the finished joints
    // are turned into the sensor's space, where they can be compared with its skeletons.
    const body::Joints j =
        bodytrack::offset_joints(t.model.pose, t.model.height, bodytrack::model_joints(t.model), offsets);
    Skeleton s{};
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = t.room.to_skeleton(j[k]);
    return s;
}

// Mean distance of a run's joints to the sensor's at a lag (sensor frame f - lag against depth frame f).
double mean_at_lag(const Run& run, const bodytrack::JointOffsets& offsets, int lag) {
    double sum = 0;
    long n = 0;
    // Starting at lag keeps f - lag from wrapping below zero. With a lag of 2, depth frame 2 is
    // compared with sensor frame 0, and the first two depth frames have no partner.
    for (std::size_t f = static_cast<std::size_t>(lag); f < run.frames.size(); ++f) {
        const Tracked& t = run.frames[f];
        if (!t.present)
            continue;
        const Skeleton s = skeleton_of(t, offsets);
        for (std::size_t j = 0; j < s.size(); ++j)
            if (t.reported[j]) {
                sum += geometry::distancef(s[j], run.seq->sensor[f - static_cast<std::size_t>(lag)][j]);
                ++n;
            }
    }
    // With nothing to compare, the result is a huge distance, so that such a lag loses against one
    // that was really measured.
    return n > 0 ? sum / static_cast<double>(n) : 1e9;
}

// A larger lag has to be strictly better, so ties go to the smaller one, and a run without a
// single tracked frame gets 0.
int best_lag(const Run& run, const bodytrack::JointOffsets& offsets) {
    int best = 0;
    for (int lag = 1; lag <= 2; ++lag)
        if (mean_at_lag(run, offsets, lag) < mean_at_lag(run, offsets, best))
            best = lag;
    return best;
}

// Sensor-minus-model offset per joint in its segment frame over the runs: a
// least-squares line in the trunk flexion that bends at kDeepFlexion. A share
// the runs hold too little of to tell is left out (its mean alone where even
// the flexion does not vary).
bodytrack::JointOffsets learn_offsets(const std::vector<const Run*>& runs) {
    // The lag of each run has to be found with no offsets at all, since the offsets are what is
    // being worked out here.
    const bodytrack::JointOffsets none{};
    constexpr std::size_t kShares = 3;  // 1, flexion, deep flexion
    // Running sums of the normal equations for one joint: a collects the products of the shares
    // with each other, b the shares times the measured offset. n counts the samples and deep those
    // with any deep flexion.
    struct Sums {
        double n = 0, deep = 0;
        std::array<std::array<double, kShares>, kShares> a{};
        std::array<TVector3f, kShares> b{};
    };
    std::array<Sums, kJoints> sums{};
    for (const Run* run : runs) {
        const int lag = best_lag(*run, none);
        for (std::size_t f = static_cast<std::size_t>(lag); f < run->frames.size(); ++f) {
            const Tracked& t = run->frames[f];
            if (!t.present)
                continue;
            const body::Joints model = bodytrack::model_joints(t.model);
            const Skeleton& sensor = run->seq->sensor[f - static_cast<std::size_t>(lag)];
            // The constant 1 gives the fixed part of the line; the other two are the slopes'
            // inputs.
            const std::array<float, kShares> share = {1.0f, bodytrack::flexion_share(t.model.pose),
                                                      bodytrack::deep_flexion_share(t.model.pose)};
            for (int j = 0; j < kJoints; ++j) {
                const auto ju = static_cast<std::size_t>(j);
                const TVector3f d = t.room.to_room(sensor[ju]) - model[ju];
                // The distance is in metres, so a joint more than 30 cm off is left out. This is
                // decided joint by joint, and the rest of the frame still counts.
                if (geometry::lengthf(d) > 0.3f)
                    continue;  // a lost fit, not a convention
                // The transpose of a rotation is its inverse, so this turns the room-space
                // difference into the joint's segment frame. Scaling to the common height lets
                // people of different size be pooled: for someone twice kOffsetHeight tall, 4 cm
                // counts as 2.
                const TVector3f local = bodytrack::transposed(bodytrack::joint_frame(t.model.pose, j)) * d *
                                        (bodytrack::kOffsetHeight / t.model.height);
                Sums& s = sums[ju];
                s.n += 1;
                s.deep += share[2] > 0;
                // As share[0] is 1, a[0][0] ends up as the sample count, a[0][1] as the sum of the
                // flexion shares and b[0] as the plain sum of the offsets.
                for (std::size_t p = 0; p < kShares; ++p) {
                    for (std::size_t q = 0; q < kShares; ++q)
                        s.a[p][q] += static_cast<double>(share[p]) * share[q];
                    s.b[p] = s.b[p] + local * share[p];
                }
            }
        }
    }
    bodytrack::JointOffsets learned;
    for (std::size_t j = 0; j < sums.size(); ++j) {
        Sums& s = sums[j];
        // A joint without samples keeps the offsets it started with; going on would divide by
        // zero.
        if (s.n <= 0)
            continue;
        // Sum of squared deviations of the flexion share from its mean. Four samples of 0, 0, 1
        // and 1 give 2 - 2 * 2 / 4 = 1, well above the limit of 0.001 * 4. Below that limit the
        // flexion column is nearly a multiple of the constant one, and the slope would be noise.
        const double var = s.a[1][1] - s.a[0][1] * s.a[0][1] / s.n;
        std::vector<std::size_t> kept = {0};
        if (var >= 1e-3 * s.n)
            kept.push_back(1);
        // The deep part needs the flexion slope it bends away from, and at least 20 samples that
        // reach into the bend.
        if (kept.size() == 2 && s.deep >= 20)
            kept.push_back(2);
        // Normal equations over the kept shares, by elimination with partial pivoting.
        const std::size_t k = kept.size();
        // m and r are the reduced system, with kept translating its rows back to share numbers.
        // With just the constant kept, m is the count and r the sum, so the solution is the mean.
        std::vector<std::vector<double>> m(k, std::vector<double>(k));
        std::vector<TVector3f> r(k);
        for (std::size_t p = 0; p < k; ++p) {
            for (std::size_t q = 0; q < k; ++q)
                m[p][q] = s.a[kept[p]][kept[q]];
            r[p] = s.b[kept[p]];
        }
        for (std::size_t c = 0; c < k; ++c) {
            // The row with the largest entry in this column becomes the pivot row, which avoids
            // dividing by a tiny or zero value. Both sides must be swapped together.
            std::size_t pivot = c;
            for (std::size_t p = c + 1; p < k; ++p)
                if (std::fabs(m[p][c]) > std::fabs(m[pivot][c]))
                    pivot = p;
            std::swap(m[c], m[pivot]);
            std::swap(r[c], r[pivot]);
            // Clears the column above the pivot as well as below it. At the end only the diagonal
            // is left and no back substitution is needed.
            for (std::size_t p = 0; p < k; ++p)
                if (p != c) {
                    const double factor = m[p][c] / m[c][c];
                    for (std::size_t q = c; q < k; ++q)
                        m[p][q] -= factor * m[c][q];
                    r[p] = r[p] - r[c] * static_cast<float>(factor);
                }
        }
        // Same order as the shares. A share that was not kept is not written, so its part stays as
        // it was initialised.
        std::array<TVector3f*, kShares> part = {&learned.offset[j], &learned.per_flexion[j],
                                                &learned.per_deep_flexion[j]};
        for (std::size_t p = 0; p < k; ++p)
            *part[kept[p]] = r[p] * static_cast<float>(1.0 / m[p][p]);
    }
    return learned;
}

// Results of one sequence, or of several once merged. The single distances are kept, in metres,
// because a 95th percentile cannot be worked out from the percentiles of the parts.
struct Tally {
    std::vector<float> errors;
    std::array<std::vector<float>, kJoints> joint;
    std::size_t observations = 0, agree = 0;
    std::array<std::size_t, 3> digit{};                        // back, arms, legs agreeing
    std::array<std::array<std::size_t, 8>, 8> back{}, legs{};  // sensor's digit x ours
    // Total time and not a mean, so that merging sequences weighs each one by its length.
    double ms = 0;
    long frames = 0, tracked = 0;

    void merge(const Tally& o) {
        errors.insert(errors.end(), o.errors.begin(), o.errors.end());
        for (std::size_t j = 0; j < joint.size(); ++j)
            joint[j].insert(joint[j].end(), o.joint[j].begin(), o.joint[j].end());
        observations += o.observations;
        agree += o.agree;
        for (std::size_t k = 0; k < digit.size(); ++k)
            digit[k] += o.digit[k];
        for (std::size_t a = 0; a < 8; ++a)
            for (std::size_t b = 0; b < 8; ++b) {
                back[a][b] += o.back[a][b];
                legs[a][b] += o.legs[a][b];
            }
        ms += o.ms;
        frames += o.frames;
        tracked += o.tracked;
    }
};

// A null s gives a frame without any tracked skeleton, which keeps a gap in tracking on the time
// line. A null reported means that every joint counts as tracked, as for the sensor's own
// skeletons.
recording::RecordedFrame recorded(std::int64_t t_ms, const Skeleton* s, const std::array<bool, kJoints>* reported) {
    NUI_SKELETON_FRAME frame{};
    if (s != nullptr) {
        NUI_SKELETON_DATA& d = frame.SkeletonData[0];
        d.eTrackingState = NUI_SKELETON_TRACKED;
        d.dwTrackingID = 1;
        d.Position = {(*s)[0].x, (*s)[0].y, (*s)[0].z, 1};
        for (std::size_t j = 0; j < s->size(); ++j) {
            const bool on = reported == nullptr || (*reported)[j];
            d.eSkeletonPositionTrackingState[j] =
                on ? NUI_SKELETON_POSITION_TRACKED : NUI_SKELETON_POSITION_NOT_TRACKED;
            // A joint that was not reported gets a zero position as well as its state, so the
            // model's guess for it does not reach the recording.
            d.SkeletonPositions[j] = on ? Vector4{(*s)[j].x, (*s)[j].y, (*s)[j].z, 1} : Vector4{};
        }
    }
    return recording::record_frame(1, t_ms, frame);
}

// --dump-owas: per observation, what the OWAS digits are decided on, for the
// sensor's skeletons (s_) and ours (o_), with the raw skeletons' feet and hips.
void dump_header(std::FILE* out) {
    // The columns must keep the order of the values printed in dump_observations: five for the
    // observation, then the same 14 for each skeleton.
    std::fprintf(out, "seq,action,person,k,frame");
    for (const char* who : {"s", "o"})
        std::fprintf(out,
                     ",%s_trunk,%s_flex,%s_lat,%s_tors,%s_arms,%s_gap_mm,%s_knee_l,%s_knee_r,%s_kneel,%s_speed,%s_legs,"
                     "%s_kept,%s_foot_dy,%s_hip_y",
                     who, who, who, who, who, who, who, who, who, who, who, who, who, who);
    std::fprintf(out, "\n");
}

void dump_observations(std::FILE* out, const Run& run, int lag, const recording::Recording& want,
                       const recording::Recording& got, const bodytrack::JointOffsets& offsets) {
    // The two lists are paired by position, which works because measure gives both recordings the
    // same frames and time stamps; the longer list's extra entries are left out.
    const auto a = eval::observations_of(want), b = eval::observations_of(got);
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        // Observation tick n comes after the sensor's frame 6n (200 ms at 30 frames a second).
        const auto sensor_frame = static_cast<std::size_t>(a[k].tick) * 6;
        // With a lag of 1, tick 3 belongs to sensor frame 18 and depth frame 19. Testing the depth
        // frame is enough for both, as the sensor frame is not the later one and the sequence has
        // equally many of each.
        const std::size_t depth_frame = sensor_frame + static_cast<std::size_t>(lag);
        if (depth_frame >= run.frames.size())
            break;
        std::fprintf(out, "%s,%d,%d,%zu,%zu", run.seq->name.c_str(), run.seq->action, run.seq->person, k, sensor_frame);
        const Skeleton& sensor = run.seq->sensor[sensor_frame];
        const Tracked& t = run.frames[depth_frame];
        // Without a fitted body an empty skeleton takes its place, so that the row keeps its full
        // number of columns.
        const Skeleton ours = t.present ? skeleton_of(t, offsets) : Skeleton{};
        for (int who = 0; who < 2; ++who) {
            const owas::ClassificationResult& r = (who == 0 ? a : b)[k].result;
            const Skeleton& sk = who == 0 ? sensor : ours;
            // A speed that is not known is written as -1. The last two columns are centimetres
            // from the raw skeleton: right foot height minus left foot height, and the height of
            // the hip centre.
            std::fprintf(out, ",%d,%.1f,%.1f,%.1f,%d,%lld,%.1f,%.1f,%d,%.1f,%d,%d,%.1f,%.1f", r.trunk,
                         static_cast<double>(r.flexion.degrees), static_cast<double>(r.lateralisation.degrees),
                         static_cast<double>(r.torsion.degrees), r.arms, static_cast<long long>(r.feet_gap_mm),
                         static_cast<double>(r.knee_left), static_cast<double>(r.knee_right), r.kneeling ? 1 : 0,
                         r.speed_cm_s.value_or(-1.0), r.legs, r.legs_kept ? 1 : 0,
                         100.0 * static_cast<double>(sk[NUI_SKELETON_POSITION_FOOT_RIGHT].y -
                                                     sk[NUI_SKELETON_POSITION_FOOT_LEFT].y),
                         100.0 * static_cast<double>(sk[NUI_SKELETON_POSITION_HIP_CENTER].y));
        }
        std::fprintf(out, "\n");
    }
}

// --dump-frames: every frame's two skeletons (sensor's, then ours; joints in
// the runtime's order, x y z in metres) and the fitted height and knees.
void dump_frames(std::FILE* out, const Run& run, int lag, const bodytrack::JointOffsets& offsets) {
    // Frames without a fitted body leave no row, so the frame numbers can have gaps; the number
    // written is the sensor's. A row has 125 columns: name, frame, 2 x 20 x 3 coordinates, height
    // and two knees.
    for (std::size_t f = static_cast<std::size_t>(lag); f < run.frames.size(); ++f) {
        const Tracked& t = run.frames[f];
        if (!t.present)
            continue;
        const Skeleton ours = skeleton_of(t, offsets);
        std::fprintf(out, "%s,%zu", run.seq->name.c_str(), f - static_cast<std::size_t>(lag));
        for (const Skeleton* k : {&run.seq->sensor[f - static_cast<std::size_t>(lag)], &ours})
            for (const TVector3f& v : *k)
                std::fprintf(out, ",%.4f,%.4f,%.4f", static_cast<double>(v.x), static_cast<double>(v.y),
                             static_cast<double>(v.z));
        std::fprintf(out, ",%.3f,%.1f,%.1f\n", static_cast<double>(t.model.height),
                     static_cast<double>(t.model.pose.left.knee), static_cast<double>(t.model.pose.right.knee));
    }
}

// The sensor's own skeleton of frame f averaged over the frames within
// window of it: a stand-in for a tracker right on average, without the
// sensor's jitter from frame to frame.
Skeleton sensor_average(const Sequence& seq, std::size_t f, int window) {
    Skeleton sum{};
    int n = 0;
    // Counted in signed numbers because f - window can be negative. At the ends fewer frames are
    // averaged: for f = 0 and a window of 2 they are 0, 1 and 2. The window must not be negative,
    // or n stays 0 and the division fails.
    for (long g = static_cast<long>(f) - window; g <= static_cast<long>(f) + window; ++g)
        if (g >= 0 && g < static_cast<long>(seq.sensor.size())) {
            for (std::size_t j = 0; j < sum.size(); ++j)
                sum[j] = sum[j] + seq.sensor[static_cast<std::size_t>(g)][j];
            ++n;
        }
    for (TVector3f& v : sum)
        v = v * (1.0f / static_cast<float>(n));
    return sum;
}

// self_window >= 0: the sensor's averaged skeletons stand in for ours.
Tally measure(const Run& run, const bodytrack::JointOffsets& offsets, std::FILE* dump, std::FILE* frames,
              int self_window) {
    Tally tally;
    // The lag is chosen with the same offsets that are scored below. It comes from the tracker's
    // own fit even when the sensor's averaged skeletons are put in its place.
    const int lag = best_lag(run, offsets);
    recording::Recording got, want;
    for (std::size_t f = static_cast<std::size_t>(lag); f < run.frames.size(); ++f) {
        const Tracked& t = run.frames[f];
        const Skeleton& sensor = run.seq->sensor[f - static_cast<std::size_t>(lag)];
        // Both recordings run on the sensor's time, starting at 0 for its first frame. The lag is
        // thereby taken out before the codes are compared.
        const auto t_ms =
            static_cast<std::int64_t>(static_cast<double>(f - static_cast<std::size_t>(lag)) * 1000.0 / 30.0);
        want.frames.push_back(recorded(t_ms, &sensor, nullptr));
        ++tally.frames;
        if (!t.present) {
            // A frame without a skeleton is added instead of being skipped; otherwise the two
            // recordings would no longer line up observation by observation.
            got.frames.push_back(recorded(t_ms, nullptr, nullptr));
            continue;
        }
        ++tally.tracked;
        // The averaged skeletons are used just where the tracker found a body, and the distances
        // below still cover only the joints it reported, so both modes are measured on the same
        // samples.
        const Skeleton s = self_window >= 0 ? sensor_average(*run.seq, f - static_cast<std::size_t>(lag), self_window)
                                            : skeleton_of(t, offsets);
        got.frames.push_back(recorded(t_ms, &s, self_window >= 0 ? nullptr : &t.reported));
        for (std::size_t j = 0; j < s.size(); ++j)
            if (t.reported[j]) {
                const float e = geometry::distancef(s[j], sensor[j]);
                tally.errors.push_back(e);
                tally.joint[j].push_back(e);
            }
        // Prints a line per tracked frame when this environment variable is set, whatever its
        // value. Joints 7 and 11 are the hands, 4 and 8 the shoulders.
        if (std::getenv("KINECT_EVAL_FRAMES") != nullptr)
            std::printf(
                "  %3zu hands %5.1f %5.1f cm  shoulder flexion %4.0f %4.0f abduction %4.0f %4.0f elbow %4.0f %4.0f "
                "sensor hand-shoulder z %5.2f %5.2f\n",
                f, 100.0 * geometry::distancef(s[7], sensor[7]), 100.0 * geometry::distancef(s[11], sensor[11]),
                static_cast<double>(t.model.pose.left.shoulder_flexion),
                static_cast<double>(t.model.pose.right.shoulder_flexion),
                static_cast<double>(t.model.pose.left.shoulder_abduction),
                static_cast<double>(t.model.pose.right.shoulder_abduction),
                static_cast<double>(t.model.pose.left.elbow), static_cast<double>(t.model.pose.right.elbow),
                static_cast<double>(sensor[7].z - sensor[4].z), static_cast<double>(sensor[11].z - sensor[8].z));
    }
    if (dump != nullptr)
        dump_observations(dump, run, lag, want, got, offsets);
    if (frames != nullptr)
        dump_frames(frames, run, lag, offsets);
    // The codes are worked out after the loop, from the whole recordings, since an observation
    // draws on more than one frame.
    const auto a = eval::codes_of(want), b = eval::codes_of(got);
    tally.observations = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < tally.observations; ++k) {
        tally.agree += eval::same_posture(a[k], b[k]);
        tally.digit[0] += a[k].espalda == b[k].espalda;
        tally.digit[1] += a[k].brazos == b[k].brazos;
        tally.digit[2] += a[k].piernas == b[k].piernas;
        // Digits above 7 are counted under 7, which keeps the index inside the 8 x 8 table.
        ++tally.back[std::min<std::size_t>(a[k].espalda, 7)][std::min<std::size_t>(b[k].espalda, 7)];
        ++tally.legs[std::min<std::size_t>(a[k].piernas, 7)][std::min<std::size_t>(b[k].piernas, 7)];
    }
    tally.ms = run.ms_per_frame * static_cast<double>(run.frames.size());
    return tally;
}

void print_header(const char* what) {
    std::printf("%-16s %7s %8s %8s %8s %14s %9s\n", what, "frames", "tracked", "mean cm", "p95 cm", "OWAS agree",
                "ms/frame");
}

void print_row(const std::string& name, const Tally& t) {
    const double owas =
        t.observations > 0 ? 100.0 * static_cast<double>(t.agree) / static_cast<double>(t.observations) : 0;
    char agree[32];
    // Put together as one text first, so that count and percentage can be aligned as a single
    // column 14 wide.
    std::snprintf(agree, sizeof agree, "%zu/%zu %3.0f%%", t.agree, t.observations, owas);
    std::printf("%-16s %7ld %7.1f%% %8.1f %8.1f %14s %9.2f\n", name.c_str(), t.frames,
                t.frames > 0 ? 100.0 * static_cast<double>(t.tracked) / static_cast<double>(t.frames) : 0.0,
                100 * eval::mean(t.errors), 100 * eval::p95(t.errors), agree,
                t.ms / static_cast<double>(std::max(1L, t.frames)));
}

// Segment lengths of the sensor's skeletons and of the fitted body, median over the run.
void trace_shape(const Run& run) {
    // Pairs of joints in the runtime's order: 0-2 runs from hip centre to shoulder centre, 2-3 on
    // to the head, 4-8 from shoulder to shoulder.
    static constexpr int kBones[][2] = {{0, 2}, {2, 3}, {4, 8}, {4, 5}, {5, 6}, {12, 13}, {13, 14}, {12, 16}, {0, 1}};
    std::printf("   height");
    std::vector<float> h;
    for (const Tracked& t : run.frames)
        if (t.present)
            h.push_back(t.model.height);
    std::printf(" %.2f |", h.empty() ? 0.0 : static_cast<double>(h[h.size() / 2]));
    for (const auto& b : kBones) {
        std::vector<float> sensor, ours;
        for (std::size_t f = 0; f < run.frames.size(); ++f) {
            const auto& s = run.seq->sensor[f];
            // No lag is applied here: the lengths are compared as medians over the run, so it does
            // not matter which frames belong together.
            sensor.push_back(geometry::distancef(s[static_cast<std::size_t>(b[0])], s[static_cast<std::size_t>(b[1])]));
            if (run.frames[f].present) {
                const body::Joints j = bodytrack::model_joints(run.frames[f].model);
                ours.push_back(
                    geometry::distancef(j[static_cast<std::size_t>(b[0])], j[static_cast<std::size_t>(b[1])]));
            }
        }
        // Sorted to take the middle element; with an even number that is the upper of the two, for
        // example the third of four.
        std::sort(sensor.begin(), sensor.end());
        std::sort(ours.begin(), ours.end());
        std::printf(" %d-%d %.2f/%.2f", b[0], b[1], static_cast<double>(sensor[sensor.size() / 2]),
                    ours.empty() ? 0.0 : static_cast<double>(ours[ours.size() / 2]));
    }
    std::printf("\n");
}

// Row titles for the action numbers read from the file names.
const char* action_name(int a) {
    switch (a) {
    case 21: return "pick up, throw";
    case 22: return "jog";
    case 23: return "walk";
    case 24: return "sit to stand";
    case 25: return "stand to sit";
    case 26: return "lunge";
    case 27: return "squat";
    default: return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kinect_depth_eval DATA_DIR [--only TEXT] [--print-offsets] [--raw] [--full-size] "
                             "[--dump-owas FILE] [--dump-frames FILE] [--sensor-against-itself N]\n");
        return 2;
    }
    std::string only;
    bool print_offsets = false, raw = false, trace = false, full_size = false;
    std::string dump_path, frames_path;
    // Negative means off. Zero is a valid window and compares the sensor's skeletons with
    // themselves unaveraged.
    int self_window = -1;
    // An option that takes a value is recognised only if another argument follows it. Anything
    // that matches no branch is passed over.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--print-offsets") == 0)
            print_offsets = true;
        else if (std::strcmp(argv[i], "--raw") == 0)
            raw = true;
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[i], "--full-size") == 0)
            full_size = true;
        else if (std::strcmp(argv[i], "--dump-owas") == 0 && i + 1 < argc)
            dump_path = argv[++i];
        else if (std::strcmp(argv[i], "--dump-frames") == 0 && i + 1 < argc)
            frames_path = argv[++i];
        else if (std::strcmp(argv[i], "--sensor-against-itself") == 0 && i + 1 < argc)
            self_window = std::atoi(argv[++i]);
    }
    std::filesystem::path dir = argv[1];
    if (std::filesystem::is_directory(dir / "mat"))
        dir /= "mat";
    std::vector<std::filesystem::path> files;
    // With an error code the iterator reports a missing folder through ec instead of throwing, and
    // the test below turns that into a message.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().ends_with("_depth.mat") &&
            (only.empty() || e.path().filename().string().find(only) != std::string::npos))
            files.push_back(e.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "%s: no *_depth.mat files\n", dir.string().c_str());
        return 1;
    }
    // The order in which a directory is listed is not specified; sorting makes the table the same
    // on every run.
    std::sort(files.begin(), files.end());

    // Both vectors get their final size before the loop, because every Run keeps a pointer to its
    // element of seqs.
    std::vector<Sequence> seqs(files.size());
    std::vector<Run> runs(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::string error;
        if (!load_sequence(files[k], seqs[k], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        runs[k] = track(seqs[k], full_size);
        // The images are no longer needed once tracked, and at 153,600 bytes a frame they would
        // add up over a folder. clear alone would keep the memory allocated.
        seqs[k].depth.clear();
        seqs[k].depth.shrink_to_fit();
    }

    // Offsets for each person learned from the others (or none with --raw).
    std::map<int, bodytrack::JointOffsets> offsets_for;
    for (const Sequence& s : seqs)
        if (!offsets_for.count(s.person)) {
            // Training runs are those of all other persons. With a single person in the folder the
            // list is empty, and learn_offsets then returns offsets without any correction
            // learned.
            std::vector<const Run*> train;
            for (const Run& r : runs)
                if (r.seq->person != s.person)
                    train.push_back(&r);
            offsets_for[s.person] = raw ? bodytrack::JointOffsets{} : learn_offsets(train);
        }

    std::printf("%s\n\n", raw ? "no learned offsets" : "offsets learned leaving the person out");
    std::FILE* dump = dump_path.empty() ? nullptr : std::fopen(dump_path.c_str(), "w");
    std::FILE* frames = frames_path.empty() ? nullptr : std::fopen(frames_path.c_str(), "w");
    if ((!dump_path.empty() && dump == nullptr) || (!frames_path.empty() && frames == nullptr)) {
        std::fprintf(stderr, "%s: cannot write\n", (dump == nullptr ? dump_path : frames_path).c_str());
        return 1;
    }
    if (dump != nullptr)
        dump_header(dump);
    print_header("sequence");
    Tally all;
    std::map<int, Tally> by_action, by_person;
    for (const Run& r : runs) {
        const Tally t = measure(r, offsets_for[r.seq->person], dump, frames, self_window);
        print_row(r.seq->name, t);
        if (trace)
            trace_shape(r);
        // The same tally goes into three sums: the total, its action and its person. The maps
        // create an empty tally when a number first comes up and list them in ascending order.
        all.merge(t);
        by_action[r.seq->action].merge(t);
        by_person[r.seq->person].merge(t);
    }
    for (std::FILE* f : {dump, frames})
        if (f != nullptr)
            std::fclose(f);
    std::printf("\n");
    print_header("action");
    for (const auto& [a, t] : by_action)
        print_row(action_name(a), t);
    std::printf("\n");
    print_header("person left out");
    for (const auto& [p, t] : by_person)
        print_row("s" + std::to_string(p), t);
    std::printf("\n");
    print_row("all", all);
    // Percentage of all observations, or 0 when there are none.
    const auto share = [&](std::size_t n) {
        return all.observations > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(all.observations) : 0.0;
    };
    std::printf("OWAS digits agreeing: back %.0f%%, arms %.0f%%, legs %.0f%%\n", share(all.digit[0]),
                share(all.digit[1]), share(all.digit[2]));
    for (const auto* digit : {&all.back, &all.legs}) {
        std::printf("%s digit, sensor's (rows) against ours (columns 1-7):\n", digit == &all.back ? "back" : "legs");
        // Agreement lies on the diagonal, and an entry off it shows which digit was taken for
        // which. Row and column 0 are not printed.
        for (std::size_t a = 1; a < 8; ++a) {
            std::printf("  %zu:", a);
            for (std::size_t b = 1; b < 8; ++b)
                std::printf(" %4zu", (*digit)[a][b]);
            std::printf("\n");
        }
    }
    // How soon a person coming into view gets a skeleton (each sequence starts with the person in view).
    std::size_t first_worst = 0;
    // Keeps the latest first skeleton over all sequences. If the slowest one has it at index 4,
    // the line says frame 5 and 133 ms. A sequence that gets no skeleton counts with its full
    // length.
    for (const Run& r : runs) {
        std::size_t f = 0;
        while (f < r.frames.size() && !r.frames[f].present)
            ++f;
        first_worst = std::max(first_worst, f);
    }
    std::printf("first skeleton: by frame %zu of every sequence (%.0f ms)\n", first_worst + 1,
                static_cast<double>(first_worst) * 1000.0 / 30.0);
    std::printf("\n%-16s %8s %8s\n", "joint", "mean cm", "p95 cm");
    for (std::size_t j = 0; j < all.joint.size(); ++j)
        std::printf("%-16s %8.1f %8.1f\n", eval::kJointNames[j], 100 * eval::mean(all.joint[j]),
                    100 * eval::p95(all.joint[j]));

    if (print_offsets) {
        std::vector<const Run*> every;
        for (const Run& r : runs)
            every.push_back(&r);
        // Learned from every person, the ones being scored included, so these values are just
        // printed and do not enter any figure above.
        const bodytrack::JointOffsets learned = learn_offsets(every);
        std::printf(
            "\noffsets learned from everyone (metres, segment frames; then per 90 degrees of trunk flexion; then per "
            "90 degrees beyond %.0f):\n",
            static_cast<double>(bodytrack::kDeepFlexion));
        // Written as C++ initialiser rows with the joint's name behind each, one block per part,
        // so that they can be pasted into source as a table.
        for (const auto* part : {&learned.offset, &learned.per_flexion, &learned.per_deep_flexion})
            for (std::size_t j = 0; j < part->size(); ++j)
                std::printf("        {%.4ff, %.4ff, %.4ff},  // %s\n", static_cast<double>((*part)[j].x),
                            static_cast<double>((*part)[j].y), static_cast<double>((*part)[j].z), eval::kJointNames[j]);
    }
    return 0;
}
