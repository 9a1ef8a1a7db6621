/*
 * Implements the camera arithmetic, the geometry edits of the scene objects and the lookup of
 * objects by name. Orbit and zoom both work on the offset from target to position and write back
 * only the position. Geometry edits end by raising the object's revision, which is how a renderer
 * learns that its copy is stale; a rejected edit returns or throws before that point. Scene
 * searches its objects in order, and the same search guards against duplicate names when an object
 * is added.
 */
#include "tracker/scene/scene_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace scene {

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

}  // namespace

// --- Camera -----------------------------------------------------------------------------------

float Camera::vertical_fov_degrees(float viewport_height) const {
    // A focal length of zero or less falls back to 50 mm, which keeps the division below valid.
    const float focal = focal_length > 0 ? focal_length : 50.0f;
    // Pixels become millimetres at 96 per inch: a 960 pixel viewport is 254 mm high, and with a 50
    // mm focal length the angle is 2 * atan(2.54), about 137 degrees.
    const float height_mm = std::max(viewport_height, 1.0f) * 25.4f / kScreenDotsPerInch;
    return std::clamp(2.0f * std::atan(0.5f * height_mm / focal) * kDegrees, 1.0f, 179.0f);
}

void Camera::orbit(float yaw_degrees, float pitch_degrees) {
    const TVector3f offset = position - target;
    const float r = lengthf(offset);
    // Written as a negation so that a NaN distance is refused along with zero; neither gives a
    // direction to turn.
    if (!(r > 0))
        return;
    // Spherical coordinates about the target: azimuth around y from +z, elevation from the
    // horizontal plane.
    const float azimuth = std::atan2(offset.x, offset.z) + yaw_degrees * kRadians;
    const float limit = kMaxElevationDegrees * kRadians;
    // The inner clamp absorbs rounding that could push the ratio just past 1, where asin returns
    // NaN. The outer one holds the camera short of the poles.
    const float elevation =
        std::clamp(std::asin(std::clamp(offset.y / r, -1.0f, 1.0f)) + pitch_degrees * kRadians, -limit, limit);
    const float horizontal = r * std::cos(elevation);
    position =
        target + TVector3f{horizontal * std::sin(azimuth), r * std::sin(elevation), horizontal * std::cos(azimuth)};
}

void Camera::zoom(float factor) {
    const TVector3f offset = position - target;
    const float r = lengthf(offset);
    if (!(factor > 0) || !(r > 0) || !std::isfinite(factor))
        return;
    // The upper limit never drops below kMinDistance, since clamp needs its bounds in order.
    const float max_distance = std::max(kMinDistance, 0.5f * depth_of_view);
    // With the default depth of 100 the limit is 50. A camera at 60 stays there for factor 1.1,
    // and for factor 0.9 goes to 50 rather than 54.
    const float wanted = std::clamp(r * factor, kMinDistance, max_distance);
    // A camera already outside the range is only ever moved towards it.
    const float distance = factor < 1 ? std::min(wanted, r) : std::max(wanted, r);
    position = target + offset * (distance / r);
}

// --- Point lists ------------------------------------------------------------------------------

void PointList::resize(std::size_t count) {
    if (count == positions_.size())
        return;
    positions_.resize(count);
    // The two vectors must stay equally long; added entries take the plain colour and surviving
    // ones keep theirs.
    colors_.resize(count, color_);
    mark_geometry_changed();
}

void PointList::set_position(std::size_t index, TVector3f position) {
    // at throws std::out_of_range for a bad index, so the revision stays unchanged in that case.
    positions_.at(index) = position;
    mark_geometry_changed();
}

void PointList::set_point_color(std::size_t index, Rgba color) {
    colors_.at(index) = color;
    mark_geometry_changed();
}

void PointList::add_point(TVector3f position) { add_point(position, color_); }

void PointList::add_point(TVector3f position, Rgba color) {
    positions_.push_back(position);
    colors_.push_back(color);
    mark_geometry_changed();
}

void PointList::set_positions(std::span<const TVector3f> positions) {
    // The span must not view this list's own positions, because assign may not read from the
    // vector it is replacing.
    positions_.assign(positions.begin(), positions.end());
    colors_.resize(positions_.size(), color_);
    mark_geometry_changed();
}

// Clearing an already empty list leaves the revision alone, as resize returns early.
void PointList::clear() { resize(0); }

void PointList::reserve(std::size_t count) {
    positions_.reserve(count);
    colors_.reserve(count);
}

// --- Node lines -------------------------------------------------------------------------------

void NodeLines::set_nodes(std::span<const TVector3f> nodes) {
    nodes_.assign(nodes.begin(), nodes.end());
    mark_geometry_changed();
}

void NodeLines::add_node(TVector3f node) {
    nodes_.push_back(node);
    mark_geometry_changed();
}

void NodeLines::clear_nodes() {
    nodes_.clear();
    mark_geometry_changed();
}

// --- Grids ------------------------------------------------------------------------------------

void Grid::set_lines(float extent_min, float extent_max, float step) {
    // The negated comparisons also refuse NaN. A positive step is what lets lines_per_axis divide
    // by it.
    if (!(step > 0) || !(extent_max >= extent_min))
        return;
    extent_min_ = extent_min;
    extent_max_ = extent_max;
    step_ = step;
    mark_geometry_changed();
}

std::size_t Grid::lines_per_axis() const {
    // The small tolerance keeps the last line when the extent is a multiple of the step
    // that floating point misses by a hair (2 / 0.1 = 19.999...).
    return static_cast<std::size_t>(std::floor((extent_max_ - extent_min_) / step_ + 1e-3f)) + 1;
}

void Grid::set_axes_length(float metres) { axes_length_ = std::max(metres, 0.0f); }

// --- Meshes -----------------------------------------------------------------------------------

bool Mesh::set_geometry(std::vector<TVector3f> vertices, std::vector<TVector3f> normals,
                        std::vector<std::uint32_t> indices) {
    if (normals.size() != vertices.size() || indices.size() % 3 != 0)
        return false;
    const auto count = vertices.size();
    // Checked before anything is moved in, so a bad index leaves the old geometry and revision
    // intact.
    if (std::any_of(indices.begin(), indices.end(), [count](std::uint32_t i) { return i >= count; }))
        return false;
    vertices_ = std::move(vertices);
    normals_ = std::move(normals);
    indices_ = std::move(indices);
    mark_geometry_changed();
    return true;
}

void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    indices_.clear();
    mark_geometry_changed();
}

void Mesh::center_on_barycentre() {
    if (vertices_.empty())
        return;
    // Summed in double so that a large mesh does not lose small coordinates against a big running
    // total.
    double sx = 0, sy = 0, sz = 0;
    for (const TVector3f& v : vertices_) {
        sx += v.x;
        sy += v.y;
        sz += v.z;
    }
    const double n = static_cast<double>(vertices_.size());
    const TVector3f centre{static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)};
    for (TVector3f& v : vertices_)
        v = v - centre;
    mark_geometry_changed();
}

void Mesh::invert_normals() {
    // The index order is untouched, so the triangle winding, and with it the face that counts as
    // front, stays the same.
    for (TVector3f& n : normals_)
        n = n * -1.0f;
    mark_geometry_changed();
}

// --- Scene ------------------------------------------------------------------------------------

SceneObject* Scene::find(std::string_view name) const {
    for (const auto& object : objects_) {
        if (object->name() == name)
            return object.get();
    }
    return nullptr;
}

void Scene::check_new_name(std::string_view name) const {
    // add calls this before it creates the object, so a duplicate name leaves the scene as it was.
    if (find(name))
        throw std::invalid_argument("scene object name already in use: " + std::string(name));
}

}  // namespace scene
