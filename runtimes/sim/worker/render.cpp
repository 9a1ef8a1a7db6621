#include "runtimes/sim/worker/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace sim {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Nothing nearer than this to the optical centre is drawn; it also keeps the
// projected bounds of a shape finite.
constexpr float kNearClip = 0.05f;
// The colour camera sits 2.5 cm to the sensor's own right, which is skeleton -x
// (the image is mirror-like).
constexpr float kColorCameraX = -0.025f;

// A camera's skeleton axes in world coordinates and its optical centre.
struct Frame {
    TVector3f origin, ex, ey, ez;

    TVector3f to_camera(const TVector3f& world) const {
        const TVector3f d = world - origin;
        return {dotf(d, ex), dotf(d, ey), dotf(d, ez)};
    }
    TVector3f to_world(const TVector3f& s) const { return origin + ex * s.x + ey * s.y + ez * s.z; }
    TVector3f direction_to_camera(const TVector3f& d) const { return {dotf(d, ex), dotf(d, ey), dotf(d, ez)}; }
};

// Heading 0 looks along world -z with skeleton x along world -x; tilt turns
// about the sensor's x axis first, then heading about world y.
Frame camera_frame(const Camera& camera) {
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    const float h = camera.heading_deg * kDegToRad;
    const float t = camera.tilt_deg * kDegToRad;
    const float ch = std::cos(h), sh = std::sin(h), ct = std::cos(t), st = std::sin(t);
    Frame f;
    f.origin = camera.position;
    f.ex = {-ch, 0.0f, sh};
    f.ey = {st * sh, ct, st * ch};
    f.ez = {-ct * sh, st, -ct * ch};
    return f;
}

Frame color_frame(const Camera& camera) {
    Frame f = camera_frame(camera);
    f.origin = f.to_world({kColorCameraX, 0.0f, 0.0f});
    return f;
}

// Pixel grid of an image with the depth camera's field of view. Pixel (col,
// row) looks along ((col - cx) * kc, (cy - row) * kr, 1) in camera space, so
// the ray parameter of a hit is its skeleton z.
struct Grid {
    int width = kWidth, height = kHeight;
    float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    float kc = kDepthPixelAngle, kr = kDepthPixelAngle;

    static Grid of(int w, int h) {
        Grid g;
        g.width = w;
        g.height = h;
        g.cx = static_cast<float>(w) / 2.0f;
        g.cy = static_cast<float>(h) / 2.0f;
        g.kc = kDepthPixelAngle * static_cast<float>(kWidth) / static_cast<float>(w);
        g.kr = kDepthPixelAngle * static_cast<float>(kHeight) / static_cast<float>(h);
        return g;
    }
    float u(int col) const { return (static_cast<float>(col) - cx) * kc; }
    float v(int row) const { return (cy - static_cast<float>(row)) * kr; }
};

struct Rect {
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;  // inclusive; empty when c1 < c0
    bool empty() const { return c1 < c0 || r1 < r0; }
};

// A capsule or sphere in camera space with its screen bounds.
struct Shape {
    TVector3f a, b;  // b == a for a sphere
    float radius = 0;
    bool sphere = false;
    std::uint8_t player = 0;
    body::BodyPart part = body::BodyPart::Torso;
    Rect rect;
};

// Conservative screen bounds: the box around each end sphere projected at its
// corners (perspective keeps convex hulls, so the two ends bound a capsule).
Rect bounds(const Shape& s, const Grid& g) {
    const float zmin = std::min(s.a.z, s.b.z) - s.radius;
    const float zmax = std::max(s.a.z, s.b.z) + s.radius;
    if (zmax <= kNearClip)
        return {};
    if (zmin <= kNearClip)
        return {0, 0, g.width - 1, g.height - 1};
    float xlo = kInfinity, xhi = -kInfinity, ylo = kInfinity, yhi = -kInfinity;
    for (const TVector3f* c : {&s.a, &s.b})
        for (float dz : {-s.radius, s.radius}) {
            const float iz = 1.0f / (c->z + dz);
            for (float d : {-s.radius, s.radius}) {
                xlo = std::min(xlo, (c->x + d) * iz);
                xhi = std::max(xhi, (c->x + d) * iz);
                ylo = std::min(ylo, (c->y + d) * iz);
                yhi = std::max(yhi, (c->y + d) * iz);
            }
        }
    const float fc0 = std::floor(g.cx + xlo / g.kc), fc1 = std::ceil(g.cx + xhi / g.kc);
    const float fr0 = std::floor(g.cy - yhi / g.kr), fr1 = std::ceil(g.cy - ylo / g.kr);
    Rect r;
    r.c0 = static_cast<int>(std::clamp(fc0, -1.0f, static_cast<float>(g.width)));
    r.c1 = static_cast<int>(std::clamp(fc1, -1.0f, static_cast<float>(g.width)));
    r.r0 = static_cast<int>(std::clamp(fr0, -1.0f, static_cast<float>(g.height)));
    r.r1 = static_cast<int>(std::clamp(fr1, -1.0f, static_cast<float>(g.height)));
    r.c0 = std::max(r.c0, 0);
    r.r0 = std::max(r.r0, 0);
    r.c1 = std::min(r.c1, g.width - 1);
    r.r1 = std::min(r.r1, g.height - 1);
    return r;
}

void collect(const Frame& frame, const Grid& grid, const std::vector<body::BodyShape>& bodies,
             std::vector<Shape>& out) {
    out.clear();
    for (const body::BodyShape& shape : bodies) {
        for (const body::Capsule& c : shape.capsules) {
            Shape s;
            s.a = frame.to_camera(c.a);
            s.b = frame.to_camera(c.b);
            s.radius = c.radius;
            s.player = c.player;
            s.part = c.part;
            s.rect = bounds(s, grid);
            if (c.radius > 0 && !s.rect.empty())
                out.push_back(s);
        }
        for (const body::Sphere& sp : shape.spheres) {
            Shape s;
            s.a = s.b = frame.to_camera(sp.centre);
            s.radius = sp.radius;
            s.sphere = true;
            s.player = sp.player;
            s.part = sp.part;
            s.rect = bounds(s, grid);
            if (sp.radius > 0 && !s.rect.empty())
                out.push_back(s);
        }
    }
}

Rect union_of(const std::vector<Shape>& shapes) {
    Rect u{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1};
    for (const Shape& s : shapes) {
        u.c0 = std::min(u.c0, s.rect.c0);
        u.r0 = std::min(u.r0, s.rect.r0);
        u.c1 = std::max(u.c1, s.rect.c1);
        u.r1 = std::max(u.r1, s.rect.r1);
    }
    return u;
}

// A shape's constants for intersecting rays t * (u, v, 1) from the camera
// (t is then the skeleton z of the hit).
struct Tracer {
    TVector3f oa, ob;    // camera relative to the ends
    float oa_r2, ob_r2;  // |oa|^2 - r^2, |ob|^2 - r^2
    TVector3f ba;
    float baba, baoa, cyl_c, inv_baba, inv_r;
    bool sphere;
    bool near_end_a;  // the end nearer to the camera, for rays along the axis

    explicit Tracer(const Shape& s) {
        oa = s.a * -1.0f;
        ob = s.b * -1.0f;
        const float r2 = s.radius * s.radius;
        oa_r2 = dotf(oa, oa) - r2;
        ob_r2 = dotf(ob, ob) - r2;
        ba = s.b - s.a;
        baba = dotf(ba, ba);
        baoa = dotf(ba, oa);
        cyl_c = baba * dotf(oa, oa) - baoa * baoa - r2 * baba;
        sphere = s.sphere || baba < 1e-10f;
        inv_baba = sphere ? 0.0f : 1.0f / baba;
        inv_r = 1.0f / s.radius;
        near_end_a = dotf(oa, oa) <= dotf(ob, ob);
    }

    // Columns [c0, c1] of the row at v that can hit: where the discriminant,
    // a quadratic alpha u^2 + beta u + gamma along the row, can be >= 0.
    // False when none can.
    bool narrow(const Grid& g, float v, int& c0, int& c1) const {
        float alpha, beta, gamma;
        const float d0 = v * v + 1.0f;
        if (sphere) {
            const float s1 = oa.x, s0 = oa.y * v + oa.z;
            alpha = s1 * s1 - oa_r2;
            beta = 2.0f * s1 * s0;
            gamma = s0 * s0 - oa_r2 * d0;
        } else {
            const float p1 = ba.x, p0 = ba.y * v + ba.z;
            const float q1 = oa.x, q0 = oa.y * v + oa.z;
            const float a2 = baba - p1 * p1, a1 = -2.0f * p0 * p1, a0 = baba * d0 - p0 * p0;
            const float b1 = baba * q1 - baoa * p1, b0 = baba * q0 - baoa * p0;
            alpha = b1 * b1 - cyl_c * a2;
            beta = 2.0f * b1 * b0 - cyl_c * a1;
            gamma = b0 * b0 - cyl_c * a0;
        }
        if (!(alpha < 0.0f))
            return true;  // opens upwards or degenerate: keep the whole rectangle
        const float disc = beta * beta - 4.0f * alpha * gamma;
        if (disc < 0.0f)
            return false;
        const float root = std::sqrt(disc);
        // alpha < 0, so (-beta + root) / (2 alpha) is the smaller root; a pixel
        // of margin either side covers rounding.
        const float flo = g.cx + (-beta + root) / (2.0f * alpha) / g.kc - 1.0f;
        const float fhi = g.cx + (-beta - root) / (2.0f * alpha) / g.kc + 2.0f;
        if (!(fhi >= static_cast<float>(c0) && flo <= static_cast<float>(c1)))
            return false;
        if (flo > static_cast<float>(c0))
            c0 = static_cast<int>(flo);
        if (fhi < static_cast<float>(c1))
            c1 = static_cast<int>(fhi);
        return true;
    }

    // Hit distances of n pixels of the row at v, the first at u0, the next
    // each du further: +infinity on a miss; part 0 side, 1 end a, 2 end b.
    // Free of branches so that it vectorises.
    void trace_span(float v, float u0, float du, int n, float* t_out, float* part_out) const {
        const float v2 = v * v + 1.0f;
        if (sphere) {
            const float bv = oa.y * v + oa.z;
            for (int i = 0; i < n; ++i) {
                const float u = u0 + du * static_cast<float>(i);
                const float dd = u * u + v2;
                const float b = oa.x * u + bv;
                const float h = b * b - dd * oa_r2;
                const float t = (-b - std::sqrt(std::max(h, 0.0f))) / dd;
                t_out[i] = ((h >= 0.0f) & (t > 0.0f)) ? t : kInfinity;
                part_out[i] = 1.0f;
            }
            return;
        }
        const float bard_v = ba.y * v + ba.z;
        const float rdoa_v = oa.y * v + oa.z;
        const float rdob_v = ob.y * v + ob.z;
        const float tiny = 1e-7f * baba;
        for (int i = 0; i < n; ++i) {
            const float u = u0 + du * static_cast<float>(i);
            const float dd = u * u + v2;
            const float bard = ba.x * u + bard_v;
            const float rdoa = oa.x * u + rdoa_v;
            const float qa = baba * dd - bard * bard;
            const float qb = baba * rdoa - baoa * bard;
            const float h = qb * qb - qa * cyl_c;
            // Rays almost along the axis meet the nearer end.
            const bool along = qa <= tiny * dd;
            const float qa_safe = std::max(qa, tiny * dd);
            const float inv = 1.0f / (qa_safe * dd);  // one division for both hits
            const float ts = (-qb - std::sqrt(std::max(h, 0.0f))) * dd * inv;
            const float y = baoa + ts * bard;
            const bool side = !along & (y > 0.0f) & (y < baba);
            // Missing the side, the ray enters by the end beyond which it meets
            // the infinite cylinder.
            const bool end_a = (along & near_end_a) | (!along & (y <= 0.0f));
            const float rdob = ob.x * u + rdob_v;
            const float bc = end_a ? rdoa : rdob;
            const float oc_r2 = end_a ? oa_r2 : ob_r2;
            const float hc = bc * bc - dd * oc_r2;
            const float te = (-bc - std::sqrt(std::max(hc, 0.0f))) * qa_safe * inv;
            const float t = side ? ts : te;
            const bool hit = (h >= 0.0f) & (side | (hc >= 0.0f)) & (t > 0.0f);
            t_out[i] = hit ? t : kInfinity;
            const float end_part = end_a ? 1.0f : 2.0f;
            part_out[i] = side ? 0.0f : end_part;
        }
    }

    // Lambert levels 0..levels-1 of the hits of trace_span towards the light
    // (camera space), for the pixels that hit.
    void shade_span(const Shape& s, const TVector3f& light, float v, float u0, float du, int n, const float* t_in,
                    const float* part_in, int levels, int* level_out) const {
        const float lv = light.y * v + light.z;
        const float bav = ba.y * v + ba.z;
        const float aL = dotf(s.a, light), bL = dotf(s.b, light), baL = dotf(ba, light), aba = dotf(s.a, ba);
        const float scale = static_cast<float>(levels - 1);
        for (int i = 0; i < n; ++i) {
            const float u = u0 + du * static_cast<float>(i);
            const float t = std::min(t_in[i], 1e6f);
            const float pL = t * (light.x * u + lv);
            // Side: the normal is q minus its part along the axis, q = p - a.
            const float q_ba = t * (ba.x * u + bav) - aba;
            const float side = (pL - aL - q_ba * baL * inv_baba) * inv_r;
            const float end = (pL - (part_in[i] == 1.0f ? aL : bL)) * inv_r;
            const float ndl = part_in[i] == 0.0f ? side : end;
            level_out[i] = static_cast<int>(std::clamp(ndl, 0.0f, 1.0f) * scale + 0.5f);
        }
    }
};

// Walks the shape's screen rectangle row by row, tracing each pixel's ray
// analytically; calls sink(row, col, t, level) where the hit is nearer than the
// z-buffer. level is the Lambert level (see shade_span) when levels > 0.
// scratch holds 2 * g.width floats, level_row g.width ints.
template <class Sink>
void raster(const Shape& s, const Grid& g, float* zbuf, float* scratch, int* level_row, const TVector3f& light,
            int levels, Sink&& sink) {
    const Tracer tr(s);
    float* t_row = scratch;
    float* part_row = scratch + g.width;
    for (int row = s.rect.r0; row <= s.rect.r1; ++row) {
        const float v = g.v(row);
        int c0 = s.rect.c0, c1 = s.rect.c1;
        if (!tr.narrow(g, v, c0, c1))
            continue;
        const int n = c1 - c0 + 1;
        const float u0 = g.u(c0);
        tr.trace_span(v, u0, g.kc, n, t_row, part_row);
        if (levels > 0)
            tr.shade_span(s, light, v, u0, g.kc, n, t_row, part_row, levels, level_row);
        float* zrow = zbuf + static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) + c0;
        for (int i = 0; i < n; ++i) {
            const float t = t_row[i];
            if (!(t > kNearClip && t < zrow[i]))
                continue;
            zrow[i] = t;
            sink(row, c0 + i, t, levels > 0 ? level_row[i] : 0);
        }
    }
}

struct Rgb {
    float r, g, b;
};

inline std::uint32_t pack_bgra(const Rgb& c, float intensity) {
    auto channel = [intensity](float x) { return static_cast<std::uint32_t>(std::min(x * intensity + 0.5f, 255.0f)); };
    return channel(c.b) | channel(c.g) << 8 | channel(c.r) << 16 | 0xFF000000u;
}

// One light, from above and behind the sensors that look at the back wall.
const TVector3f kLight = [] {
    const TVector3f l{-0.3f, 1.0f, 0.6f};
    return l * (1.0f / std::sqrt(dotf(l, l)));
}();
constexpr float kAmbient = 0.35f;
constexpr float kDiffuse = 0.65f;

float lambert(const TVector3f& normal, const TVector3f& light) {
    return kAmbient + kDiffuse * std::max(0.0f, dotf(normal, light));
}

constexpr Rgb kSkin{224, 172, 140};
constexpr Rgb kShoes{40, 34, 30};
constexpr Rgb kShirt[2] = {{45, 105, 185}, {215, 120, 35}};
constexpr Rgb kTrousers[2] = {{60, 62, 72}, {110, 85, 50}};

Rgb body_colour(body::BodyPart part, std::uint8_t player) {
    const int p = player == 2 ? 1 : 0;
    switch (part) {
    case body::BodyPart::Head:
    case body::BodyPart::Hand: return kSkin;
    case body::BodyPart::Torso:
    case body::BodyPart::UpperArm:
    case body::BodyPart::Forearm: return kShirt[p];
    case body::BodyPart::Pelvis:
    case body::BodyPart::Thigh:
    case body::BodyPart::Shank: return kTrousers[p];
    case body::BodyPart::Foot: return kShoes;
    }
    return kShirt[p];
}

// Body colours shaded at kShadeLevels Lambert levels, one table per player and part.
constexpr int kShadeLevels = 128;
constexpr int kParts = static_cast<int>(body::BodyPart::Foot) + 1;

std::size_t shade_table_index(body::BodyPart part, std::uint8_t player) {
    return static_cast<std::size_t>((player == 2 ? kParts : 0) + static_cast<int>(part));
}

std::vector<std::uint32_t> make_shade_tables() {
    std::vector<std::uint32_t> tables(static_cast<std::size_t>(2 * kParts * kShadeLevels));
    for (std::uint8_t player : {std::uint8_t{1}, std::uint8_t{2}})
        for (int part = 0; part < kParts; ++part) {
            const auto p = static_cast<body::BodyPart>(part);
            for (int level = 0; level < kShadeLevels; ++level) {
                const float ndl = static_cast<float>(level) / static_cast<float>(kShadeLevels - 1);
                tables[shade_table_index(p, player) * kShadeLevels + static_cast<std::size_t>(level)] =
                    pack_bgra(body_colour(p, player), kAmbient + kDiffuse * ndl);
            }
        }
    return tables;
}

// Infrared reflectance, 0..255: dark trousers and shoes return little of the
// projector's pattern, skin and light clothing most of it.
std::uint8_t body_reflectance(body::BodyPart part) {
    switch (part) {
    case body::BodyPart::Head:
    case body::BodyPart::Hand: return 140;
    case body::BodyPart::Torso:
    case body::BodyPart::UpperArm:
    case body::BodyPart::Forearm: return 130;
    case body::BodyPart::Pelvis:
    case body::BodyPart::Thigh:
    case body::BodyPart::Shank: return 90;
    case body::BodyPart::Foot: return 40;
    }
    return 130;
}
constexpr std::uint8_t kFloorReflectance = 130;
constexpr std::uint8_t kWallReflectance = 180;

constexpr Rgb kTileLight{196, 192, 182};
constexpr Rgb kTileDark{150, 146, 138};
constexpr Rgb kGrout{95, 92, 88};
constexpr Rgb kWall{205, 198, 170};
constexpr Rgb kSkirting{110, 100, 90};
constexpr std::uint32_t kNothing = 0xFF2A2826u;  // beyond floor and wall
constexpr float kTile = 0.5f;
constexpr float kGroutWidth = 0.012f;
constexpr float kSkirtingHeight = 0.1f;

bool same(const Camera& a, const Camera& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.heading_deg == b.heading_deg && a.tilt_deg == b.tilt_deg;
}

// Distance along each pixel's ray of one row (= skeleton z) to the floor or
// the back wall, and which of them it meets: 0 nothing, 1 floor, 2 wall.
// Free of branches so that it vectorises.
void trace_room_row(const Frame& f, const Room& room, const Grid& g, int row, float* t_out, float* what_out) {
    const float v = g.v(row);
    const TVector3f r0 = f.ey * v + f.ez;
    const float wall = room.back_wall_z - f.origin.z;
    for (int col = 0; col < g.width; ++col) {
        const float u = g.u(col);
        const float tf = -f.origin.y / (f.ex.y * u + r0.y);
        const float tw = wall / (f.ex.z * u + r0.z);
        // Behind the camera, parallel (infinite) or 0 / 0 (NaN): no hit.
        const float tf_hit = tf > 0.0f ? tf : kInfinity;
        const float tw_hit = tw > 0.0f ? tw : kInfinity;
        const float floor_what = tf_hit < kInfinity ? 1.0f : 0.0f;
        t_out[col] = std::min(tf_hit, tw_hit);
        what_out[col] = tw_hit < tf_hit ? 2.0f : floor_what;
    }
}

float packed_range_lo(const RenderOptions& o) { return o.near_mode ? 400.0f : 800.0f; }
float packed_range_hi(const RenderOptions& o) { return o.near_mode ? 3000.0f : 4000.0f; }

inline std::uint16_t pack_depth(float z, std::uint8_t player, float lo_mm, float hi_mm) {
    const float mm = z * 1000.0f + 0.5f;  // z > 0: truncation rounds
    if (!(mm >= lo_mm && mm < hi_mm + 1.0f))
        return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned>(mm) << 3 | (player & 7u));
}

}  // namespace

struct SensorRenderer::Impl {
    // Empty room from the depth camera.
    bool depth_valid = false;
    Camera depth_camera;
    Room depth_room;
    RenderOptions depth_options;
    std::vector<std::uint16_t> room_depth;  // packed, kWidth * kHeight
    std::vector<float> room_depth_z;
    std::vector<std::uint8_t> room_reflectance;

    // Empty room from the colour camera.
    bool color_valid = false;
    Camera color_camera;
    Room color_room;
    std::vector<std::uint32_t> room_color;
    std::vector<float> room_color_z;

    std::vector<float> zbuf = std::vector<float>(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<Shape> shapes;
    const std::vector<std::uint32_t> shades = make_shade_tables();
    std::vector<float> scratch = std::vector<float>(2 * kWidth);
    std::vector<int> level_scratch = std::vector<int>(kWidth);

    Impl() { shapes.reserve(64); }

    void build_room_depth(const Camera& camera, const Room& room, const RenderOptions& options) {
        const Frame f = camera_frame(camera);
        const Grid g;
        room_depth.resize(static_cast<std::size_t>(kWidth) * kHeight);
        room_depth_z.resize(room_depth.size());
        room_reflectance.resize(room_depth.size());
        const float lo = packed_range_lo(options), hi = packed_range_hi(options);
        float* what = scratch.data();
        for (int row = 0; row < kHeight; ++row) {
            const std::size_t i0 = static_cast<std::size_t>(row) * kWidth;
            float* t = room_depth_z.data() + i0;
            trace_room_row(f, room, g, row, t, what);
            std::uint16_t* out = room_depth.data() + i0;
            std::uint8_t* reflect = room_reflectance.data() + i0;
            for (int col = 0; col < kWidth; ++col) {
                out[col] = pack_depth(t[col], 0, lo, hi);  // +infinity packs as no reading
                const std::uint8_t floor_or_none = what[col] == 1.0f ? kFloorReflectance : std::uint8_t{0};
                reflect[col] = what[col] == 2.0f ? kWallReflectance : floor_or_none;
            }
        }
        depth_camera = camera;
        depth_room = room;
        depth_options = options;
        depth_valid = true;
    }

    void build_room_color(const Camera& camera, const Room& room) {
        const Frame f = color_frame(camera);
        const Grid g;
        room_color.resize(static_cast<std::size_t>(kWidth) * kHeight);
        room_color_z.resize(room_color.size());
        const float floor_light = lambert({0.0f, 1.0f, 0.0f}, kLight);
        const float wall_light = lambert({0.0f, 0.0f, 1.0f}, kLight);
        const std::uint32_t tile_light = pack_bgra(kTileLight, floor_light);
        const std::uint32_t tile_dark = pack_bgra(kTileDark, floor_light);
        const std::uint32_t grout = pack_bgra(kGrout, floor_light);
        const std::uint32_t wall = pack_bgra(kWall, wall_light);
        const std::uint32_t skirting = pack_bgra(kSkirting, wall_light);
        constexpr float kGroutFraction = kGroutWidth / kTile;
        constexpr float kFar = 1e5f;  // keeps tile numbers within int
        float* what = scratch.data();
        for (int row = 0; row < kHeight; ++row) {
            const std::size_t i0 = static_cast<std::size_t>(row) * kWidth;
            float* t = room_color_z.data() + i0;
            trace_room_row(f, room, g, row, t, what);
            const float v = g.v(row);
            const TVector3f r0 = f.ey * v + f.ez;
            std::uint32_t* out = room_color.data() + i0;
            for (int col = 0; col < kWidth; ++col) {
                const float u = g.u(col);
                const float tc = std::min(t[col], kFar);
                const float tx = std::clamp((f.origin.x + (f.ex.x * u + r0.x) * tc) * (1.0f / kTile), -kFar, kFar);
                const float tz = std::clamp((f.origin.z + (f.ex.z * u + r0.z) * tc) * (1.0f / kTile), -kFar, kFar);
                const float py = f.origin.y + (f.ex.y * u + r0.y) * tc;
                // floor() without a library call: truncate, then step down for negatives.
                const float trunc_x = static_cast<float>(static_cast<int>(tx));
                const float trunc_z = static_cast<float>(static_cast<int>(tz));
                const float fx = tx < trunc_x ? trunc_x - 1.0f : trunc_x;
                const float fz = tz < trunc_z ? trunc_z - 1.0f : trunc_z;
                const bool in_grout = std::min(tx - fx, tz - fz) < kGroutFraction;
                const int parity = (static_cast<int>(fx) + static_cast<int>(fz)) & 1;
                const std::uint32_t tile = parity != 0 ? tile_dark : tile_light;
                const std::uint32_t on_floor = in_grout ? grout : tile;
                const std::uint32_t on_wall = py < kSkirtingHeight ? skirting : wall;
                const std::uint32_t other = what[col] == 2.0f ? on_wall : kNothing;
                out[col] = what[col] == 1.0f ? on_floor : other;
            }
        }
        color_camera = camera;
        color_room = room;
        color_valid = true;
    }

    void ensure_room_depth(const Camera& camera, const Room& room, const RenderOptions& options) {
        if (!depth_valid || !same(camera, depth_camera) || room.back_wall_z != depth_room.back_wall_z ||
            options.near_mode != depth_options.near_mode)
            build_room_depth(camera, room, options);
    }

    // Z-buffer equal to the room's distances over the rectangle the bodies can touch.
    void prime_zbuf(const std::vector<float>& room_z, const Rect& u) {
        if (u.empty())
            return;
        const std::size_t n = static_cast<std::size_t>(u.c1 - u.c0 + 1) * sizeof(float);
        for (int row = u.r0; row <= u.r1; ++row) {
            const std::size_t i = static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(u.c0);
            std::memcpy(zbuf.data() + i, room_z.data() + i, n);
        }
    }
};

SensorRenderer::SensorRenderer() : impl_(std::make_unique<Impl>()) {}
SensorRenderer::~SensorRenderer() = default;

void SensorRenderer::render_depth(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies,
                                  const RenderOptions& options, std::uint16_t* out, int pitch) {
    Impl& m = *impl_;
    m.ensure_room_depth(camera, room, options);

    auto* base = reinterpret_cast<std::uint8_t*>(out);
    for (int row = 0; row < kHeight; ++row)
        std::memcpy(base + static_cast<std::ptrdiff_t>(row) * pitch,
                    m.room_depth.data() + static_cast<std::size_t>(row) * kWidth, kWidth * sizeof(std::uint16_t));

    const Grid g;
    collect(camera_frame(camera), g, bodies, m.shapes);
    m.prime_zbuf(m.room_depth_z, union_of(m.shapes));
    const float lo = packed_range_lo(options), hi = packed_range_hi(options);
    for (const Shape& s : m.shapes) {
        const std::uint8_t player = s.player;
        raster(s, g, m.zbuf.data(), m.scratch.data(), nullptr, {}, 0, [&](int row, int col, float t, int) {
            auto* line = reinterpret_cast<std::uint16_t*>(base + static_cast<std::ptrdiff_t>(row) * pitch);
            line[col] = pack_depth(t, player, lo, hi);
        });
    }
}

void SensorRenderer::render_depth_z(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies,
                                    float* z, std::uint8_t* reflectance) {
    Impl& m = *impl_;
    // The range only matters to the packed depth; keep whichever cache there is.
    m.ensure_room_depth(camera, room, m.depth_valid ? m.depth_options : RenderOptions{});
    std::memcpy(z, m.room_depth_z.data(), m.room_depth_z.size() * sizeof(float));
    std::memcpy(reflectance, m.room_reflectance.data(), m.room_reflectance.size());
    const Grid g;
    collect(camera_frame(camera), g, bodies, m.shapes);
    for (const Shape& s : m.shapes) {
        const std::uint8_t reflect = body_reflectance(s.part);
        raster(s, g, z, m.scratch.data(), nullptr, {}, 0,
               [&](int row, int col, float, int) { reflectance[row * kWidth + col] = reflect; });
    }
}

void SensorRenderer::render_color(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies,
                                  std::uint8_t* out, int pitch) {
    Impl& m = *impl_;
    if (!m.color_valid || !same(camera, m.color_camera) || room.back_wall_z != m.color_room.back_wall_z)
        m.build_room_color(camera, room);

    for (int row = 0; row < kHeight; ++row)
        std::memcpy(out + static_cast<std::ptrdiff_t>(row) * pitch,
                    m.room_color.data() + static_cast<std::size_t>(row) * kWidth, kWidth * sizeof(std::uint32_t));

    const Frame f = color_frame(camera);
    const TVector3f light = f.direction_to_camera(kLight);
    const Grid g;
    collect(f, g, bodies, m.shapes);
    m.prime_zbuf(m.room_color_z, union_of(m.shapes));
    for (const Shape& s : m.shapes) {
        const std::uint32_t* shades = m.shades.data() + shade_table_index(s.part, s.player) * kShadeLevels;
        raster(s, g, m.zbuf.data(), m.scratch.data(), m.level_scratch.data(), light, kShadeLevels,
               [&](int row, int col, float, int level) {
                   std::memcpy(out + static_cast<std::ptrdiff_t>(row) * pitch + col * 4, &shades[level], 4);
               });
    }
}

void SensorRenderer::render_body_depth(const Camera& camera, const std::vector<body::BodyShape>& bodies, int width,
                                       int height, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), kInfinity);
    if (width <= 0 || height <= 0)
        return;
    const Grid g = Grid::of(width, height);
    Impl& m = *impl_;
    if (m.scratch.size() < 2 * static_cast<std::size_t>(width))
        m.scratch.resize(2 * static_cast<std::size_t>(width));
    collect(camera_frame(camera), g, bodies, m.shapes);
    for (const Shape& s : m.shapes)
        raster(s, g, out.data(), m.scratch.data(), nullptr, {}, 0, [](int, int, float, int) {});
}

TVector3f world_to_skeleton(const Camera& camera, const TVector3f& world) {
    return camera_frame(camera).to_camera(world);
}

TVector3f skeleton_to_world(const Camera& camera, const TVector3f& skeleton) {
    return camera_frame(camera).to_world(skeleton);
}

bool project_to_depth_pixel(const TVector3f& skeleton, float& column, float& row) {
    return project_to_pixel(skeleton, kWidth, kHeight, column, row);
}

bool project_to_pixel(const TVector3f& skeleton, int width, int height, float& column, float& row) {
    if (!(skeleton.z > 0.0f))
        return false;
    const Grid g = Grid::of(width, height);
    column = g.cx + skeleton.x / (skeleton.z * g.kc);
    row = g.cy - skeleton.y / (skeleton.z * g.kr);
    return true;
}

}  // namespace sim
