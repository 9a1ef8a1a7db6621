/*
 * Turns a raw depth frame into a work image in metres and finds the people in it. Pixels in front
 * of the learned background and above the fitted floor are grouped into connected components, and
 * these are sorted into persons and loose pieces. The labels written by find_people have the
 * layout that fit_floor takes as its mask and BackgroundModel::learn as its people, so one
 * segmentation can keep people out of the floor and the background. Depth tolerances grow with
 * depth_step, because the sensor's resolution coarsens with distance. A depth of 0 means no
 * reading throughout.
 */
#include "bodytrack/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/vector3.h"
#include "nui/depth_transform.h"

namespace bodytrack {
namespace {

constexpr int kW = WorkImage::kWidth, kH = WorkImage::kHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kW) * kH;
// Disparity step of the real sensor, in inverse metres.
constexpr float kInverseDepthStep = 0.0030711f;
// Foreground lies this far above the floor.
constexpr float kAboveFloor = 0.05f;
// Frames a reading must hold before it counts as background.
constexpr std::uint8_t kStableFrames = 10;

// A linear congruential generator modulo 2^32. The low 8 bits are dropped because in such a
// generator they repeat after short periods, leaving 24 usable bits.
std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Least-squares plane y = a x + b z + c through points, as a floor.
bool refine_plane(const std::vector<TVector3f>& pts, FloorPlane& plane) {
    // s and t gather the normal equations s * (a, b, c) = t, in double because sums of squares
    // over thousands of points would lose digits in float.
    double s[3][3] = {}, t[3] = {};
    for (const TVector3f& p : pts) {
        const double r[3] = {p.x, p.z, 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                s[i][j] += r[i] * r[j];
            t[i] += r[i] * p.y;
        }
    }
    // Cramer's rule on the 3 x 3 normal equations.
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d0 = det(s);
    // A determinant near 0 means the points do not span a plane, for example when they lie on one
    // line. The plane is then left as it was.
    if (std::abs(d0) < 1e-12)
        return false;
    double sol[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        std::memcpy(m, s, sizeof m);
        for (int i = 0; i < 3; ++i)
            m[i][k] = t[i];
        sol[k] = det(m) / d0;
    }
    // Rewrites y = a x + b z + c as normal . p + d = 0 with a unit normal pointing up. A level
    // floor 1 m below the sensor has a = b = 0 and c = -1, giving normal (0, 1, 0) and d = 1.
    const double n = std::sqrt(sol[0] * sol[0] + sol[1] * sol[1] + 1.0);
    plane.normal = {static_cast<float>(-sol[0] / n), static_cast<float>(1.0 / n), static_cast<float>(-sol[1] / n)};
    plane.d = static_cast<float>(-sol[2] / n);
    return true;
}

// Extent of one component.
struct Stats {
    // The bounds start inside out so that the first point sets both ends.
    TVector3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    float area = 0, top = -1e9f, bottom = 1e9f;
    TVector3f sum;
    int col0 = kW, col1 = -1, row0 = kH, row1 = -1;
};

// A person made of one component.
Blob blob_of(const std::vector<int>& pixels, const Stats& s) {
    Blob b;
    b.pixels = pixels;
    b.centroid = s.sum * (1.0f / static_cast<float>(std::max<std::size_t>(1, pixels.size())));
    b.top = s.top;
    b.bottom = s.bottom;
    b.col0 = s.col0;
    b.col1 = s.col1;
    b.row0 = s.row0;
    b.row1 = s.row1;
    return b;
}

// The centroids are weighted by pixel count: 300 pixels at x = 0 and 100 at x = 1 give 0.25. The
// sizes have to be read before the pixels are appended.
void merge_into(Blob& keep, const Blob& other) {
    const float wa = static_cast<float>(keep.pixels.size()), wb = static_cast<float>(other.pixels.size());
    keep.centroid = (keep.centroid * wa + other.centroid * wb) * (1.0f / std::max(1.0f, wa + wb));
    keep.pixels.insert(keep.pixels.end(), other.pixels.begin(), other.pixels.end());
    keep.top = std::max(keep.top, other.top);
    keep.bottom = std::min(keep.bottom, other.bottom);
    keep.col0 = std::min(keep.col0, other.col0);
    keep.col1 = std::max(keep.col1, other.col1);
    keep.row0 = std::min(keep.row0, other.row0);
    keep.row1 = std::max(keep.row1, other.row1);
}

}  // namespace

// The width in metres that one work pixel covers at a depth of 1 m, the inverse of the focal
// length in pixels.
float WorkImage::pixel_angle() { return NUI_CAMERA_DEPTH_NOMINAL_INVERSE_FOCAL_LENGTH_IN_PIXELS; }

// Back-projects a pixel to camera space, x growing with the column and y upwards, hence the
// flipped row. A pixel without a reading comes out as the origin, so callers test the depth first.
TVector3f WorkImage::point(int col, int row) const {
    const float zz = at(col, row);
    const float k = pixel_angle();
    return {(static_cast<float>(col) - kW / 2.0f) * k * zz, (kH / 2.0f - static_cast<float>(row)) * k * zz, zz};
}

// The inverse of point, with fractional results that may lie outside the image. The negated
// comparison also turns away a NaN depth, and on false col and row are untouched.
bool WorkImage::project(const TVector3f& p, float& col, float& row) {
    if (!(p.z > 0.05f))
        return false;
    const float k = pixel_angle();
    col = kW / 2.0f + p.x / (p.z * k);
    row = kH / 2.0f - p.y / (p.z * k);
    return true;
}

bool to_work_image(const DepthFrame& frame, WorkImage& out) {
    int step = 0;
    if (frame.width == 640 && frame.height == 480)
        step = 2;
    else if (frame.width == 320 && frame.height == 240)
        step = 1;
    // The pitch is in bytes and a reading takes two, so a shorter row would be read past its end.
    // On false the output image is unchanged.
    if (step == 0 || frame.pixels == nullptr || frame.pitch < frame.width * 2)
        return false;
    // A packed reading keeps its depth in millimetres above the low three bits: 16000 >> 3 is
    // 2000, or 2 m.
    const int shift = frame.packed ? 3 : 0;
    const auto* base = reinterpret_cast<const std::uint8_t*>(frame.pixels);
    for (int row = 0; row < kH; ++row) {
        const auto* line =
            reinterpret_cast<const std::uint16_t*>(base + static_cast<std::ptrdiff_t>(row * step) * frame.pitch);
        float* dst = out.z.data() + static_cast<std::size_t>(row) * kW;
        // Takes one source pixel per work pixel instead of averaging, which would make up depths
        // between a near and a far surface and blend in missing readings.
        for (int col = 0; col < kW; ++col)
            dst[col] = static_cast<float>(line[col * step] >> shift) * 0.001f;
    }
    return true;
}

// A fixed step in 1 / z becomes z * z times that step in z: about 12 mm at 2 m and 49 mm at 4 m.
float depth_step(float z) { return kInverseDepthStep * z * z; }

// RANSAC over a sparse grid, then a least-squares fit to the inliers. An empty mask excludes
// nothing. When fitted is false the normal and d are either the defaults or the best rejected
// guess.
FloorPlane fit_floor(const WorkImage& image, const std::vector<std::uint8_t>& mask) {
    // Candidates from the lower part of the image, where the floor is seen.
    std::vector<TVector3f> pts;
    pts.reserve(4000);
    for (int row = kH / 3; row < kH; row += 3)
        for (int col = 1; col < kW; col += 3) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            if (image.z[i] > 0 && (mask.empty() || mask[i] == 0))
                pts.push_back(image.point(col, row));
        }
    FloorPlane best;
    best.fitted = false;
    if (pts.size() < 200)
        return best;
    // A fixed seed makes the same image and mask give the same floor.
    std::uint32_t seed = 12345u;
    std::size_t best_inliers = 0;
    const auto n = static_cast<std::uint32_t>(pts.size());
    for (int iter = 0; iter < 120; ++iter) {
        // The three picks may coincide or lie on a line. The cross product is then close to 0 and
        // the length test drops the attempt.
        const TVector3f& a = pts[next_random(seed) % n];
        const TVector3f& b = pts[next_random(seed) % n];
        const TVector3f& c = pts[next_random(seed) % n];
        TVector3f normal = geometry::crossf(b - a, c - a);
        const float len = geometry::lengthf(normal);
        if (len < 1e-6f)
            continue;
        normal = normal * (1.0f / len);
        if (normal.y < 0)
            normal = normal * -1.0f;
        if (normal.y < 0.82f)  // more than ~35 degrees from level
            continue;
        // With the camera at the origin and a unit normal facing up, d is the sensor's height
        // above the plane.
        const float d = -geometry::dotf(normal, a);
        if (d < 0.1f || d > 3.0f)  // the sensor stands above the floor
            continue;
        std::size_t inliers = 0;
        // The band widens with distance: about 26 mm to either side at 2 m and 45 mm at 4 m.
        for (const TVector3f& p : pts)
            inliers += std::abs(geometry::dotf(normal, p) + d) < 0.02f + 0.5f * depth_step(p.z);
        if (inliers > best_inliers) {
            best_inliers = inliers;
            best.normal = normal;
            best.d = d;
        }
    }
    // The floor must explain a sixth of the candidates and at least 150 of them: 3000 points need
    // 500 inliers.
    if (best_inliers < std::max<std::size_t>(150, pts.size() / 6))
        return best;
    std::vector<TVector3f> in;
    in.reserve(best_inliers);
    for (const TVector3f& p : pts)
        if (std::abs(geometry::dotf(best.normal, p) + best.d) < 0.02f + 0.5f * depth_step(p.z))
            in.push_back(p);
    FloorPlane refined = best;
    // The refined plane is taken only if it is still close to level; otherwise the sampled one
    // stands.
    if (refine_plane(in, refined) && refined.normal.y > 0.8f)
        best = refined;
    best.fitted = true;
    return best;
}

// A background of 0 marks a pixel as unknown, which in_front treats as being in front.
void BackgroundModel::reset() {
    background_.assign(kPixels, 0.0f);
    candidate_.assign(kPixels, 0.0f);
    count_.assign(kPixels, 0);
}

void BackgroundModel::learn(const WorkImage& image, const std::vector<std::uint8_t>& people) {
    if (background_.size() != kPixels)
        reset();
    // Nothing near a person is learned: a part of a person standing still
    // that the segmentation missed would otherwise become background.
    constexpr int kMargin = 10;
    std::vector<std::uint8_t> near(kPixels, 0);
    // With nobody in the image the box stays inside out, so the marking loops below do not run and
    // the whole image can be learned.
    int c0 = kW, c1 = -1, r0 = kH, r1 = -1;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            if (people[static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col)] != 0) {
                c0 = std::min(c0, col);
                c1 = std::max(c1, col);
                r0 = std::min(r0, row);
                r1 = std::max(r1, row);
            }
    // One box around everybody is cautious enough and cheap.
    for (int row = std::max(0, r0 - kMargin); row <= std::min(kH - 1, r1 + kMargin); ++row)
        for (int col = std::max(0, c0 - kMargin); col <= std::min(kW - 1, c1 + kMargin); ++col)
            near[static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col)] = 1;
    for (std::size_t i = 0; i < kPixels; ++i) {
        const float z = image.z[i];
        if (near[i] != 0 || z <= 0)
            continue;
        // Compares with the reading that began the run, not the latest one, so a slow drift starts
        // a new run once it leaves the band, about 55 mm at 2 m. Missing readings and pixels near
        // people are skipped above and neither advance nor break a run.
        if (std::abs(z - candidate_[i]) < 0.03f + 2.0f * depth_step(z)) {
            if (count_[i] < kStableFrames)
                ++count_[i];
        } else {
            candidate_[i] = z;
            count_[i] = 1;
        }
        // Until a new depth has held long enough the old background stays in force, so something
        // passing by does not erase it.
        if (count_[i] >= kStableFrames)
            background_[i] = candidate_[i];
    }
}

// Makes the given pixels background at once, without the wait in learn. The count is set to
// stable, so a later change still has to hold for the full number of frames. A negative index
// becomes a huge unsigned one and fails the range test.
void BackgroundModel::take(const WorkImage& image, const std::vector<int>& pixels) {
    if (background_.size() != kPixels)
        reset();
    for (int p : pixels) {
        const auto i = static_cast<std::size_t>(p);
        if (i < kPixels && image.z[i] > 0) {
            background_[i] = candidate_[i] = image.z[i];
            count_[i] = kStableFrames;
        }
    }
}

bool BackgroundModel::in_front(std::size_t i, float z) const {
    if (i >= background_.size() || background_[i] <= 0)
        return true;
    // The margin follows the background's depth: at 3 m it is about 82 mm, so a reading counts as
    // in front below roughly 2.92 m.
    const float bg = background_[i];
    return z < bg - (0.04f + 1.5f * depth_step(bg));
}

std::vector<Blob> find_people(const WorkImage& image, const FloorPlane& floor, const BackgroundModel& background,
                              std::vector<std::uint8_t>& labels) {
    std::vector<std::uint8_t> fg(kPixels, 0);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            const float z = image.z[i];
            if (z <= 0 || !background.in_front(i, z))
                continue;
            // Drops the floor itself and the feet's lowest edge, with a margin of about 53 mm at 2
            // m. Without a fitted floor nothing is cut away here.
            if (floor.fitted && floor.height_of(image.point(col, row)) < kAboveFloor + 0.25f * depth_step(z))
                continue;
            fg[i] = 1;
        }

    // Components: 4-neighbours whose depths differ less than a body's surface can jump.
    std::vector<int> comp(kPixels, -1);
    std::vector<std::vector<int>> comps;
    std::vector<int> stack;
    for (std::size_t start = 0; start < kPixels; ++start) {
        if (!fg[start] || comp[start] >= 0)
            continue;
        const int id = static_cast<int>(comps.size());
        comps.emplace_back();
        std::vector<int>& members = comps.back();
        stack.assign(1, static_cast<int>(start));
        // Marked when pushed, not when popped, so a pixel enters the stack only once.
        comp[start] = id;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            members.push_back(p);
            const int col = p % kW, row = p / kW;
            const float z = image.z[static_cast<std::size_t>(p)];
            // Measured from the pixel being expanded, about 97 mm at 2 m, so a sloping surface can
            // span far more depth than one jump.
            const float jump = 0.06f + 3.0f * depth_step(z);
            // Neighbours beyond the image edge become -1; without the column tests the end of one
            // row would join the start of the next.
            const int nb[4] = {col > 0 ? p - 1 : -1, col + 1 < kW ? p + 1 : -1, row > 0 ? p - kW : -1,
                               row + 1 < kH ? p + kW : -1};
            for (int q : nb) {
                if (q < 0)
                    continue;
                const auto qu = static_cast<std::size_t>(q);
                if (!fg[qu] || comp[qu] >= 0 || std::abs(image.z[qu] - z) > jump)
                    continue;
                comp[qu] = id;
                stack.push_back(q);
            }
        }
    }

    const float k = WorkImage::pixel_angle();
    std::vector<Stats> stats(comps.size());
    for (std::size_t c = 0; c < comps.size(); ++c) {
        Stats& s = stats[c];
        for (int p : comps[c]) {
            const int col = p % kW, row = p / kW;
            const TVector3f pt = image.point(col, row);
            s.lo = {std::min(s.lo.x, pt.x), std::min(s.lo.y, pt.y), std::min(s.lo.z, pt.z)};
            s.hi = {std::max(s.hi.x, pt.x), std::max(s.hi.y, pt.y), std::max(s.hi.z, pt.z)};
            // A pixel covers a square of side z * k, so the area is in square metres as seen from
            // the camera and does not shrink with distance.
            s.area += (pt.z * k) * (pt.z * k);
            s.sum = s.sum + pt;
            const float h = floor.height_of(pt);
            s.top = std::max(s.top, h);
            s.bottom = std::min(s.bottom, h);
            s.col0 = std::min(s.col0, col);
            s.col1 = std::max(s.col1, col);
            s.row0 = std::min(s.row0, row);
            s.row1 = std::max(s.row1, row);
        }
    }
    // A person: enough surface, tall enough, not wider than arms can reach.
    // Without a floor the heights are relative to a guess, so only the size counts.
    std::vector<int> person_of(comps.size(), -1);
    // For each blob, the component whose Stats entry holds its bounding box. It is kept in step
    // with blobs through the merging below.
    std::vector<std::size_t> blob_comp;
    std::vector<Blob> blobs;
    for (std::size_t c = 0; c < comps.size(); ++c) {
        const Stats& s = stats[c];
        const float extent_x = s.hi.x - s.lo.x, extent_y = s.hi.y - s.lo.y;
        const bool sized = s.area > 0.06f && std::max(extent_x, extent_y) > 0.5f && extent_x < 2.2f &&
                           extent_y < 2.4f && s.hi.z - s.lo.z < 2.0f;
        const bool tall = !floor.fitted || (s.top > 0.5f && s.top < 2.5f && s.bottom < 1.0f);
        // At most six persons are kept, in scan order. Components turned away here keep owner -1
        // and may still join a person as a piece.
        if (!sized || !tall || blobs.size() >= 6)
            continue;
        person_of[c] = static_cast<int>(blobs.size());
        blob_comp.push_back(c);
        blobs.push_back(blob_of(comps[c], s));
    }
    // Two person-sized parts standing on the same spot are one person cut in
    // two (an arm across the body, a bent trunk over the legs).
    for (std::size_t a = 0; a < blobs.size(); ++a)
        for (std::size_t b = a + 1; b < blobs.size();) {
            const TVector3f d = blobs[a].centroid - blobs[b].centroid;
            // Removes the part of the distance along the floor's normal, so a trunk straight above
            // its legs counts as the same spot.
            const TVector3f across = d - floor.normal * geometry::dotf(floor.normal, d);
            if (geometry::lengthf(across) > 0.45f) {
                ++b;
                continue;
            }
            merge_into(blobs[a], blobs[b]);
            const Stats& sb = stats[blob_comp[b]];
            Stats& sa = stats[blob_comp[a]];
            // The box of the kept blob has to grow too, since the loose pieces are tested against
            // it later.
            sa.lo = {std::min(sa.lo.x, sb.lo.x), std::min(sa.lo.y, sb.lo.y), std::min(sa.lo.z, sb.lo.z)};
            sa.hi = {std::max(sa.hi.x, sb.hi.x), std::max(sa.hi.y, sb.hi.y), std::max(sa.hi.z, sb.hi.z)};
            // Erasing blob b moves the later ones down by one. Merging 2 into 0 turns owner 2 into
            // 0 and owner 3 into 2. b is not advanced afterwards, because it already names the
            // next blob.
            for (int& owner : person_of)
                if (owner == static_cast<int>(b))
                    owner = static_cast<int>(a);
                else if (owner > static_cast<int>(b))
                    --owner;
            blobs.erase(blobs.begin() + static_cast<std::ptrdiff_t>(b));
            blob_comp.erase(blob_comp.begin() + static_cast<std::ptrdiff_t>(b));
        }
    // Pieces cut off by a depth jump (a hand before the chest) join the person
    // whose box, grown by a hand's reach, holds them.
    for (std::size_t c = 0; c < comps.size(); ++c) {
        // Specks of fewer than four pixels are left out and keep label 0.
        if (person_of[c] >= 0 || comps[c].size() < 4)
            continue;
        const Stats& s = stats[c];
        const TVector3f mid = (s.lo + s.hi) * 0.5f;
        for (std::size_t b = 0; b < blobs.size(); ++b) {
            const Stats& ps = stats[blob_comp[b]];
            constexpr float g = 0.3f;
            // The piece is tested by the middle of its box, and the first person that holds it
            // wins. The person's box is not grown by the pieces it gains, so they cannot chain
            // outwards and their order does not matter.
            if (mid.x > ps.lo.x - g && mid.x < ps.hi.x + g && mid.y > ps.lo.y - g && mid.y < ps.hi.y + g &&
                mid.z > ps.lo.z - g && mid.z < ps.hi.z + g) {
                person_of[c] = static_cast<int>(b);
                merge_into(blobs[b], blob_of(comps[c], s));
                break;
            }
        }
    }
    // Written only after the merging, when blob indices are final: label n belongs to the returned
    // blob n - 1, and 0 means nobody.
    labels.assign(kPixels, 0);
    for (std::size_t b = 0; b < blobs.size(); ++b)
        for (int p : blobs[b].pixels)
            labels[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(b + 1);
    return blobs;
}

}  // namespace bodytrack
