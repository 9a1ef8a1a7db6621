// The 3D scene as plain data: camera, light and named objects, with no Qt and no OpenGL.
//
// Units are metres, y up; object positions are in the joint-set coordinates, so a joint's
// position goes into the scene unchanged. Objects are found by name. Each object carries a
// geometry revision that changes whenever its vertex data changes, so a renderer re-uploads
// only what changed; visibility, colours, sizes and transforms are cheap render state and
// leave the revision alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/vector3.h"
#include "platform/colour.h"

namespace scene {

using geometry::TVector3f;

using platform::Rgba;

// Lighting response of a surface, in the classic ambient/diffuse/specular/emission model.
struct Material {
    Rgba ambient{0.2f, 0.2f, 0.2f, 1};
    Rgba diffuse{0.8f, 0.8f, 0.8f, 1};
    Rgba specular{0, 0, 0, 1};
    Rgba emission{0, 0, 0, 1};
    float shininess = 0;
};

// A camera always aimed at its target, with the world's y axis as up.
//
// The focal length is in millimetres on a screen of 96 dots per inch: the vertical field of
// view follows from the viewport's height, so enlarging the view shows more of the scene at
// the same scale instead of magnifying it.
class Camera {
public:
    static constexpr float kScreenDotsPerInch = 96.0f;
    static constexpr float kMinDistance = 0.05f;
    // Orbiting stops this close to straight above or below the target, where "up" is undefined.
    static constexpr float kMaxElevationDegrees = 89.0f;

    TVector3f position{0, 0, 5};
    TVector3f target{0, 0, 0};
    float focal_length = 50;    // millimetres
    float near_plane = 0.01f;   // metres
    float depth_of_view = 100;  // far clipping distance, metres

    float distance() const { return lengthf(position - target); }
    // Vertical field of view in degrees for a viewport this many logical pixels high.
    float vertical_fov_degrees(float viewport_height) const;

    // Moves the camera on its sphere around the target: yaw turns about the vertical axis,
    // positive pitch raises the camera. The distance to the target is kept.
    void orbit(float yaw_degrees, float pitch_degrees);
    // Scales the distance to the target (below 1 moves closer). The camera never reaches or
    // passes the target and never leaves the far half of its depth of view.
    void zoom(float factor);
};

// A point light shining in every direction.
struct Light {
    TVector3f position{5, -5, -5};
    Rgba ambient{1, 1, 1, 1};
    Rgba diffuse{1, 1, 1, 1};
    Rgba specular{1, 1, 1, 1};
    bool enabled = true;
};

enum class ObjectKind { PointList, NodeLines, Grid, Axes, Box, Mesh };

class SceneObject {
public:
    virtual ~SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    ObjectKind kind() const { return kind_; }
    bool visible() const { return visible_; }
    void set_visible(bool visible) { visible_ = visible; }
    std::uint64_t geometry_revision() const { return revision_; }

protected:
    SceneObject(std::string name, ObjectKind kind) : name_(std::move(name)), kind_(kind) {}
    void mark_geometry_changed() { ++revision_; }

private:
    std::string name_;
    ObjectKind kind_;
    bool visible_ = true;
    std::uint64_t revision_ = 0;
};

enum class PointStyle {
    Square,          // opaque squares
    SmoothAdditive,  // round discs with soft edges, added onto what lies behind them
};

enum class PointColoring { Plain, PerPoint };

// Points of a fixed pixel size. Points never write depth, so they overlay each other and
// the lines of a skeleton without hiding them.
class PointList : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::PointList;
    explicit PointList(std::string name) : SceneObject(std::move(name), kKind) {}

    const std::vector<TVector3f>& positions() const { return positions_; }
    // One entry per position; used with PointColoring::PerPoint.
    const std::vector<Rgba>& point_colors() const { return colors_; }
    std::size_t size() const { return positions_.size(); }

    // Changing the number of points keeps the storage, so refilling a list of the same size
    // never allocates. New points take the plain colour as their own colour.
    void resize(std::size_t count);
    void set_position(std::size_t index, TVector3f position);
    void set_point_color(std::size_t index, Rgba color);
    void add_point(TVector3f position);
    void add_point(TVector3f position, Rgba color);
    void set_positions(std::span<const TVector3f> positions);
    void clear();
    void reserve(std::size_t count);

    PointStyle style() const { return style_; }
    void set_style(PointStyle style) { style_ = style; }
    PointColoring coloring() const { return coloring_; }
    void set_coloring(PointColoring coloring) { coloring_ = coloring; }
    Rgba color() const { return color_; }
    void set_color(Rgba color) { color_ = color; }
    float point_size() const { return point_size_; }
    void set_point_size(float pixels) { point_size_ = pixels; }

private:
    std::vector<TVector3f> positions_;
    std::vector<Rgba> colors_;
    PointStyle style_ = PointStyle::Square;
    PointColoring coloring_ = PointColoring::Plain;
    Rgba color_{1, 1, 1, 1};
    float point_size_ = 5;
};

// One connected polyline through its nodes, without markers at the nodes.
class NodeLines : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::NodeLines;
    explicit NodeLines(std::string name) : SceneObject(std::move(name), kKind) {}

    const std::vector<TVector3f>& nodes() const { return nodes_; }
    // Replaces the nodes; the storage is kept, so a polyline that keeps its node count (or
    // shrinks) never allocates.
    void set_nodes(std::span<const TVector3f> nodes);
    void add_node(TVector3f node);
    void clear_nodes();
    void reserve(std::size_t count) { nodes_.reserve(count); }

    Rgba color() const { return color_; }
    void set_color(Rgba color) { color_ = color; }
    float line_width() const { return line_width_; }
    void set_line_width(float pixels) { line_width_ = pixels; }
    bool antialiased() const { return antialiased_; }
    void set_antialiased(bool on) { antialiased_ = on; }

private:
    std::vector<TVector3f> nodes_;
    Rgba color_{1, 1, 1, 1};
    float line_width_ = 1;
    bool antialiased_ = false;
};

// A square grid of lines in the plane through its position that is normal to its direction.
// Lines run every `step` metres from `extent_min` to `extent_max` along both axes of that
// plane. With a direction of (0, 1, 0) the grid is horizontal and its axes are x and z.
// Optional coordinate axes (x red, y green, z blue) start at its position.
class Grid : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Grid;
    explicit Grid(std::string name) : SceneObject(std::move(name), kKind) {}

    TVector3f position() const { return position_; }
    void set_position(TVector3f position) { position_ = position; }
    TVector3f direction() const { return direction_; }
    void set_direction(TVector3f direction) { direction_ = direction; }

    float extent_min() const { return extent_min_; }
    float extent_max() const { return extent_max_; }
    float step() const { return step_; }
    void set_lines(float extent_min, float extent_max, float step);
    // Number of lines along one axis of the plane.
    std::size_t lines_per_axis() const;
    float axes_length() const { return axes_length_; }
    void set_axes_length(float metres);  // 0 hides the axes

    Rgba color() const { return color_; }
    void set_color(Rgba color) { color_ = color; }
    float line_width() const { return line_width_; }
    void set_line_width(float pixels) { line_width_ = pixels; }
    bool antialiased() const { return antialiased_; }
    void set_antialiased(bool on) { antialiased_ = on; }

private:
    TVector3f position_{};
    TVector3f direction_{0, 1, 0};
    float extent_min_ = -1;
    float extent_max_ = 1;
    float step_ = 0.1f;
    float axes_length_ = 0;
    Rgba color_{0.5f, 0.5f, 0.5f, 1};
    float line_width_ = 1;
    bool antialiased_ = false;
};

// Coordinate axes at a point: x red, y green, z blue.
class Axes : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Axes;
    explicit Axes(std::string name) : SceneObject(std::move(name), kKind) {}

    TVector3f position() const { return position_; }
    void set_position(TVector3f position) { position_ = position; }
    float axis_length() const { return length_; }
    void set_axis_length(float metres) { length_ = metres; }
    float line_width() const { return line_width_; }
    void set_line_width(float pixels) { line_width_ = pixels; }

private:
    TVector3f position_{};
    float length_ = 0.25f;
    float line_width_ = 2;
};

// An axis-aligned box around its centre. A diffuse alpha below 1 makes it translucent.
class Box : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Box;
    explicit Box(std::string name) : SceneObject(std::move(name), kKind) {}

    TVector3f position() const { return position_; }
    void set_position(TVector3f centre) { position_ = centre; }
    TVector3f size() const { return size_; }
    void set_size(TVector3f extents) { size_ = extents; }
    const Material& material() const { return material_; }
    void set_material(const Material& material) { material_ = material; }
    bool translucent() const { return material_.diffuse.a < 1.0f; }

private:
    TVector3f position_{};
    TVector3f size_{1, 1, 1};
    Material material_{};
};

// A triangle mesh with one normal per vertex, lit on both faces: the front material on the
// side its normals point to, the back material on the other.
class Mesh : public SceneObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Mesh;
    explicit Mesh(std::string name) : SceneObject(std::move(name), kKind) {}

    const std::vector<TVector3f>& vertices() const { return vertices_; }
    const std::vector<TVector3f>& normals() const { return normals_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::size_t triangle_count() const { return indices_.size() / 3; }

    // Takes the geometry as it is; normals must match the vertices one to one and every
    // index must name a vertex. Returns false (and keeps the old geometry) otherwise.
    bool set_geometry(std::vector<TVector3f> vertices, std::vector<TVector3f> normals,
                      std::vector<std::uint32_t> indices);
    void clear();
    // Moves the vertices so that their mean lies at the object's origin.
    void center_on_barycentre();
    void invert_normals();

    const Material& front_material() const { return front_; }
    void set_front_material(const Material& material) { front_ = material; }
    const Material& back_material() const { return back_; }
    void set_back_material(const Material& material) { back_ = material; }

    // Placement: scaled, then rolled about z, pitched about x and turned about y (angles in
    // degrees, each absolute), then moved to the position.
    TVector3f position() const { return position_; }
    void set_position(TVector3f position) { position_ = position; }
    float pitch_degrees() const { return pitch_; }
    float turn_degrees() const { return turn_; }
    float roll_degrees() const { return roll_; }
    void set_pitch_degrees(float degrees) { pitch_ = degrees; }
    void set_turn_degrees(float degrees) { turn_ = degrees; }
    void set_roll_degrees(float degrees) { roll_ = degrees; }
    TVector3f scale() const { return scale_; }
    void set_scale(TVector3f scale) { scale_ = scale; }

private:
    std::vector<TVector3f> vertices_;
    std::vector<TVector3f> normals_;
    std::vector<std::uint32_t> indices_;
    Material front_{};
    Material back_{};
    TVector3f position_{};
    float pitch_ = 0, turn_ = 0, roll_ = 0;
    TVector3f scale_{1, 1, 1};
};

class Scene;

// What a scene tells its owner.
class SceneHooks {
public:
    virtual ~SceneHooks() = default;
    // Inside every repaint, before anything is drawn; it may change any object.
    virtual void before_render(Scene& scene) = 0;
};

// Owns the objects of one scene. Objects live as long as the scene and keep their address.
class Scene {
public:
    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }
    Light& light() { return light_; }
    const Light& light() const { return light_; }
    Rgba background() const { return background_; }
    void set_background(Rgba color) { background_ = color; }

    // Names are unique within a scene; adding a name twice throws std::invalid_argument.
    PointList& add_point_list(std::string name) { return add<PointList>(std::move(name)); }
    NodeLines& add_node_lines(std::string name) { return add<NodeLines>(std::move(name)); }
    Grid& add_grid(std::string name) { return add<Grid>(std::move(name)); }
    Axes& add_axes(std::string name) { return add<Axes>(std::move(name)); }
    Box& add_box(std::string name) { return add<Box>(std::move(name)); }
    Mesh& add_mesh(std::string name) { return add<Mesh>(std::move(name)); }

    SceneObject* find(std::string_view name) const;
    // nullptr when no object has that name or it is of another kind.
    template <class T>
    T* find(std::string_view name) const {
        SceneObject* object = find(name);
        return object && object->kind() == T::kKind ? static_cast<T*>(object) : nullptr;
    }

    // In the order they were added, which is also the drawing order within each kind.
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

    // hooks may be null; it must outlive the scene or be reset first.
    void set_hooks(SceneHooks* hooks) { hooks_ = hooks; }
    void run_before_render() {
        if (hooks_)
            hooks_->before_render(*this);
    }

private:
    template <class T>
    T& add(std::string name) {
        check_new_name(name);
        auto object = std::make_unique<T>(std::move(name));
        T& ref = *object;
        objects_.push_back(std::move(object));
        return ref;
    }
    void check_new_name(std::string_view name) const;

    Camera camera_{};
    Light light_{};
    Rgba background_{0, 0, 0, 1};
    std::vector<std::unique_ptr<SceneObject>> objects_;
    SceneHooks* hooks_ = nullptr;
};

}  // namespace scene
