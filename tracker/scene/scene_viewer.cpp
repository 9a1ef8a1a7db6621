/*
 * Draws a 3D scene off screen with OpenGL 3.3 and shows the result in a widget as a QImage.
 * Changes mark the view dirty; then either the timer's cadence() renders and posts a paint, or,
 * with the timer stopped, paintEvent() renders by itself. render_frame() makes the context
 * current, lets paintGL() draw into a framebuffer and reads back the rectangle left in changed_.
 * paintGL() keeps what stands still in a second framebuffer guarded by a key of its inputs, and
 * draws the moving lines, translucent boxes and points over a copy of it. Per-object buffers sit
 * in slots parallel to the scene's object list and are refilled when a geometry revision changes.
 * Mouse and wheel input move the scene's camera and ask for a repaint.
 */
#include "tracker/scene/scene_viewer.h"

#include <QHideEvent>
#include <QMatrix3x3>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace scene {

namespace {

// Lines are drawn as screen-space quads built by a geometry shader: core profiles may refuse
// line widths above one pixel, and the skeleton lines go up to twenty.
constexpr const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";

// Offsets are worked out in pixels, turned into normalised device units by dividing by half the
// viewport, then multiplied by w so that the later perspective divide leaves a constant width on
// screen. A segment with a.w = -1 and b.w = 1 is cut about halfway, where w reaches eps. A segment
// that projects to a single point takes the direction (1, 0) instead of dividing by zero.
constexpr const char* kLineGeometry = R"(#version 330 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
uniform vec2 u_viewport;
uniform float u_half_width;
noperspective out float v_across;
void main() {
    vec4 a = gl_in[0].gl_Position;
    vec4 b = gl_in[1].gl_Position;
    // Cut the segment at a plane just in front of the eye so the divide below stays valid.
    const float eps = 1e-4;
    if (a.w < eps && b.w < eps)
        return;
    if (a.w < eps)
        a = mix(a, b, (eps - a.w) / (b.w - a.w));
    else if (b.w < eps)
        b = mix(b, a, (eps - b.w) / (a.w - b.w));
    vec2 half_viewport = 0.5 * u_viewport;
    vec2 d = b.xy / b.w * half_viewport - a.xy / a.w * half_viewport;
    float len = length(d);
    vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
    vec2 offset = vec2(-dir.y, dir.x) * u_half_width / half_viewport;
    gl_Position = vec4(a.xy + offset * a.w, a.zw); v_across = 1.0; EmitVertex();
    gl_Position = vec4(a.xy - offset * a.w, a.zw); v_across = -1.0; EmitVertex();
    gl_Position = vec4(b.xy + offset * b.w, b.zw); v_across = 1.0; EmitVertex();
    gl_Position = vec4(b.xy - offset * b.w, b.zw); v_across = -1.0; EmitVertex();
    EndPrimitive();
}
)";

// v_across runs from 1 to -1 over the quad without perspective correction, so (1 - |v_across|) *
// u_half_width is the distance in pixels to the nearer edge. Opacity therefore rises from 0 at the
// edge to its full value one pixel inside.
constexpr const char* kLineFragment = R"(#version 330 core
noperspective in float v_across;
uniform vec4 u_color;
uniform float u_half_width;
uniform bool u_antialiased;
out vec4 frag_color;
void main() {
    float alpha = u_color.a;
    if (u_antialiased)
        alpha *= clamp((1.0 - abs(v_across)) * u_half_width, 0.0, 1.0);
    frag_color = vec4(u_color.rgb, alpha);
}
)";

// gl_PointSize takes effect because paintGL() enables GL_PROGRAM_POINT_SIZE. a_color is either a
// per-point array or one constant value, as draw_point_pass() chooses.
constexpr const char* kPointVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
uniform float u_size;
out vec4 v_color;
void main() {
    gl_Position = u_view_proj * vec4(a_position, 1.0);
    gl_PointSize = u_size;
    v_color = a_color;
}
)";

// gl_PointCoord is stretched to -1..1, so r = 1 is the circle inside the point's square. One pixel
// is 2 / u_size in these units: a 10 pixel point fades from r = 0.8 to r = 1. The corners end with
// alpha 0 and are discarded; without u_smooth the whole square is kept.
constexpr const char* kPointFragment = R"(#version 330 core
in vec4 v_color;
uniform bool u_smooth;
uniform float u_size;
out vec4 frag_color;
void main() {
    float alpha = v_color.a;
    if (u_smooth) {
        float r = length(gl_PointCoord * 2.0 - 1.0);
        // Soften the last pixel of the rim.
        float rim = min(2.0 / max(u_size, 1.0), 1.0);
        alpha *= 1.0 - smoothstep(1.0 - rim, 1.0, r);
        if (alpha <= 0.0)
            discard;
    }
    frag_color = vec4(v_color.rgb, alpha);
}
)";

// World position and normal go to the fragment stage, where the light is worked out per pixel. The
// normal has its own matrix because u_model may scale the axes differently.
constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform mat3 u_normal_matrix;
out vec3 v_world;
out vec3 v_normal;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = u_normal_matrix * a_normal;
    gl_Position = u_view_proj * world;
}
)";

// Ambient, diffuse and half-vector specular light are added to the emission and capped at 1. The
// specular term needs nl > 0, so a surface turned away from the light gets no highlight. With
// u_two_sided, back faces use u_back and a flipped normal; otherwise both sides use u_front. With
// the light off the colour is emission plus plain diffuse. Opacity comes from the diffuse alpha
// alone.
constexpr const char* kLitFragment = R"(#version 330 core
struct Material { vec4 ambient; vec4 diffuse; vec4 specular; vec4 emission; float shininess; };
in vec3 v_world;
in vec3 v_normal;
uniform Material u_front;
uniform Material u_back;
uniform bool u_two_sided;
uniform bool u_light_on;
uniform vec3 u_light_position;
uniform vec4 u_light_ambient;
uniform vec4 u_light_diffuse;
uniform vec4 u_light_specular;
uniform vec3 u_eye;
out vec4 frag_color;
void main() {
    bool front = gl_FrontFacing || !u_two_sided;
    Material m = front ? u_front : u_back;
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing && u_two_sided)
        n = -n;
    vec3 color = m.emission.rgb;
    if (u_light_on) {
        vec3 l = normalize(u_light_position - v_world);
        float nl = max(dot(n, l), 0.0);
        color += m.ambient.rgb * u_light_ambient.rgb + m.diffuse.rgb * u_light_diffuse.rgb * nl;
        if (nl > 0.0 && m.shininess > 0.0) {
            vec3 h = normalize(l + normalize(u_eye - v_world));
            color += m.specular.rgb * u_light_specular.rgb * pow(max(dot(n, h), 0.0), m.shininess);
        }
    } else {
        color += m.diffuse.rgb;
    }
    frag_color = vec4(min(color, vec3(1.0)), m.diffuse.a);
}
)";

// Three segments of two vertices each; initializeGL() stores them in the order x, y, z and
// draw_axes() picks one by its offset.
constexpr GLsizei kAxesVertexCount = 6;

QVector3D qt(TVector3f v) { return {v.x, v.y, v.z}; }
QVector4D qt(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// The frame of a grid: x and y span its plane, z is its direction.
QMatrix4x4 grid_model(TVector3f position, TVector3f direction) {
    // A direction without length falls back to +z, which gives a frame without any turn.
    TVector3f d = normalizedf(direction);
    if (lengthf(d) == 0.0f)
        d = {0, 0, 1};
    // The hint must not be parallel to d, or the cross product below would vanish. For d = (0, 1,
    // 0) the hint becomes z, which gives right = (-1, 0, 0) and up = (0, 0, 1).
    const TVector3f hint = std::abs(d.y) < 0.999f ? TVector3f{0, 1, 0} : TVector3f{0, 0, 1};
    const TVector3f right = normalizedf(crossf(hint, d));
    const TVector3f up = crossf(d, right);
    // The constructor takes its values row by row, so right, up, d and position end up as the
    // columns: grid x, grid y, grid normal and origin.
    return QMatrix4x4(right.x, up.x, d.x, position.x, right.y, up.y, d.y, position.y, right.z, up.z, d.z, position.z, 0,
                      0, 0, 1);
}

// lookAt() needs an up vector that is not parallel to the line of sight, so a camera looking
// almost straight up or down uses z in place of y.
QMatrix4x4 view_matrix(const Camera& camera) {
    QMatrix4x4 view;
    const TVector3f forward = normalizedf(camera.target - camera.position);
    const bool vertical = std::abs(forward.y) > 0.9999f;
    view.lookAt(qt(camera.position), qt(camera.target), vertical ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0));
    return view;
}

// Width and height are the widget's logical size both when painting and in map_to_widget(), so a
// mapped point lands where the picture shows it. Sizes below 1 are raised to 1 for the aspect
// ratio, which avoids a division by zero on an empty widget.
QMatrix4x4 projection_matrix(const Camera& camera, int width, int height) {
    QMatrix4x4 projection;
    const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
    projection.perspective(camera.vertical_fov_degrees(static_cast<float>(height)), aspect, camera.near_plane,
                           camera.depth_of_view);
    return projection;
}

}  // namespace

// GL objects of one scene object; its buffers follow the object's geometry revision.
struct SceneViewer::GpuSlot {
    // Compared by address in sync_buffers() to notice that a slot now stands for another object.
    const SceneObject* object = nullptr;
    // The largest value means that nothing has been uploaded yet, so the first comparison with a
    // real revision triggers an upload.
    std::uint64_t revision = std::numeric_limits<std::uint64_t>::max();
    GLuint vao = 0;
    std::array<GLuint, 2> vbo{};
    // Allocated bytes per buffer, which may exceed the bytes in use; upload() reads and updates
    // them.
    std::array<GLsizeiptr, 2> capacity{};
    GLuint ebo = 0;
    GLsizeiptr ebo_capacity = 0;
    // Number of vertices to draw, or of indices for a mesh. It stays 0 until the first upload, and
    // for axes and boxes, which draw from the shared unit shapes.
    GLsizei count = 0;
};

// Exists only when all three shader programs were built, so a non-null renderer_ means that the
// view can draw. Its members hold GL objects and must be released while the context is current.
struct SceneViewer::Renderer {
    QOpenGLShaderProgram line;
    QOpenGLShaderProgram point;
    QOpenGLShaderProgram lit;

    // Uniform locations, filled by position in initializeGL(): the member order here must match
    // the order of the values there. The same goes for point_u and MaterialUniforms.
    struct {
        int mvp, viewport, half_width, color, antialiased;
    } line_u{};
    struct {
        int view_proj, size, smooth;
    } point_u{};
    struct MaterialUniforms {
        int ambient, diffuse, specular, emission, shininess;
    };
    struct {
        int model, view_proj, normal_matrix, two_sided, light_on, light_position, light_ambient, light_diffuse,
            light_specular, eye;
        MaterialUniforms front, back;
    } lit_u{};

    GLuint axes_vao = 0, axes_vbo = 0;
    GLuint cube_vao = 0, cube_vbo = 0, cube_ebo = 0;
    // Slot i belongs to object i of the scene; the passes index both lists with the same number
    // after sync_buffers() has run.
    std::vector<GpuSlot> slots;
    std::vector<TVector3f> scratch;  // grid lines, rebuilt only when a grid changes

    // Per-frame values.
    QMatrix4x4 view_proj;

    // setUniformValue() acts on the program in use, so lit must be bound before this is called.
    void set_material(const MaterialUniforms& u, const Material& m) {
        lit.setUniformValue(u.ambient, qt(m.ambient));
        lit.setUniformValue(u.diffuse, qt(m.diffuse));
        lit.setUniformValue(u.specular, qt(m.specular));
        lit.setUniformValue(u.emission, qt(m.emission));
        lit.setUniformValue(u.shininess, m.shininess);
    }

    // The viewport is in device pixels, that is, the widget's size times pixel_ratio. Line widths
    // and point sizes are given in logical pixels and multiplied by pixel_ratio where they are
    // used.
    float viewport_w = 1, viewport_h = 1, pixel_ratio = 1;
};

namespace {

// Used for the context and its offscreen surface alike, as the two need compatible formats to be
// made current together.
QSurfaceFormat view_format() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

}  // namespace

// Caps the worker threads of Mesa's software renderer, which reads this variable when it starts,
// so the call has to come before the first OpenGL context. A value set by the user wins. A machine
// with 16 threads gets 4; one with 4 or fewer, or with an unknown count (reported as 0), is left
// alone.
void limit_software_rasteriser_threads() {
    constexpr unsigned kThreads = 4;
    if (std::getenv("LP_NUM_THREADS") == nullptr && std::thread::hardware_concurrency() > kThreads)
        setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 0);
}

SceneViewer::SceneViewer(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background for this widget, so paintEvent() has to cover the whole
    // area, with the picture or with the error panel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);

    // A 16 ms period allows about 60 frames a second. The timer is set up but not started here;
    // until start_cadencer() is called, frames are drawn from paintEvent().
    cadencer_.setTimerType(Qt::PreciseTimer);
    cadencer_.setInterval(16);
    connect(&cadencer_, &QTimer::timeout, this, &SceneViewer::cadence);
}

// Renders outside the paint event, so the paint that follows just copies the finished picture. The
// early returns for a hidden, covered or unexposed view leave dirty_ set, and a later tick tries
// again.
void SceneViewer::cadence() {
    if (!dirty_)
        return;
    // Nothing is drawn for a view that cannot be seen.
    if (!isVisible() || visibleRegion().isEmpty())
        return;
    if (const QWindow* w = window()->windowHandle(); w && !w->isExposed())
        return;
    // A frame slower than the cadence (a large environment under a software
    // renderer) leaves the user interface at least as long again to itself.
    if (frame_done_.isValid() && frame_done_.elapsed() < last_frame_ms_)
        return;
    // Allows a partial redraw; render_frame() still falls back to a full one when the last picture
    // cannot be reused.
    render_frame(true);
    // The error panel fills the whole widget, so the whole widget is repainted.
    if (!gl_error_.isEmpty() || frame_.isNull()) {
        update();
        return;
    }
    if (changed_.isEmpty())
        return;
    // changed_ counts device pixels while update() takes logical ones, and the result is rounded
    // outwards so that no changed edge is missed. At a ratio of 1.5, ten pixels from x = 10 span
    // 6.67 to 13.33 and become 6 to 14.
    const qreal ratio = devicePixelRatioF();
    update(QRectF(QPointF(changed_.topLeft()) / ratio, QSizeF(changed_.size()) / ratio).toAlignedRect());
}

// With the timer running, several calls between two ticks merge into one frame. Without it,
// render_pending_ tells paintEvent() that the stored picture is out of date.
void SceneViewer::request_repaint() {
    dirty_ = true;
    if (!cadencer_.isActive()) {
        render_pending_ = true;
        update();
    }
}

SceneViewer::~SceneViewer() {
    // The GL objects and the framebuffer go while their context is current.
    if (context_) {
        // release_gl() also destroys the shader programs, and the framebuffer objects delete their
        // GL names on reset, so all of this has to happen before doneCurrent().
        makeCurrent();
        release_gl();
        fbo_.reset();
        still_fbo_.reset();
        doneCurrent();
    }
}

// Slots and the still key recognise objects by address. An object of the new scene could sit at an
// old address with an equal revision and be shown with the old geometry, so both are dropped here.
// The scene is held by plain pointer and is not deleted by the view.
void SceneViewer::set_scene(Scene* new_scene) {
    if (new_scene == scene_)
        return;
    if (renderer_ && context_) {
        makeCurrent();
        release_slots();
        doneCurrent();
    }
    scene_ = new_scene;
    still_key_.clear();
    request_repaint();
}

// Marks the view dirty for the timer and pending for paintEvent(), so a first frame appears
// whichever of the two runs first.
void SceneViewer::start_cadencer() {
    cadencer_.start();
    dirty_ = true;
    render_pending_ = true;
    update();
}

void SceneViewer::stop_cadencer() { cadencer_.stop(); }

// cadence() draws nothing while the view is hidden, so the mark lasts until the first tick that
// finds it visible again.
void SceneViewer::hideEvent(QHideEvent* event) {
    // Shown again, the view draws the scene as it is by then.
    dirty_ = true;
    QWidget::hideEvent(event);
}

// Creates the context on first use and tries just once: after a failure later calls return false
// at once instead of repeating a costly attempt on each frame. The answer is true only if the
// shaders were built as well.
bool SceneViewer::ensure_context() {
    if (context_tried_)
        return context_ && renderer_;
    context_tried_ = true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(view_format());
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(view_format());
    surface->create();
    if (!context->create() || !surface->isValid() || !context->makeCurrent(surface.get())) {
        gl_error_ = tr("The 3D view could not start OpenGL.");
        return false;
    }
    // The members are set before initializeGL() runs, because that function works through the
    // view's current context.
    context_ = std::move(context);
    surface_ = std::move(surface);
    initializeGL();
    context_->doneCurrent();
    return renderer_ != nullptr;
}

// Does nothing until a context exists. Binding fbo_ as well sends drawing to the view's own
// framebuffer, since the offscreen surface is never shown.
void SceneViewer::makeCurrent() {
    if (!context_)
        return;
    context_->makeCurrent(surface_.get());
    if (fbo_)
        fbo_->bind();
}

void SceneViewer::doneCurrent() {
    if (context_)
        context_->doneCurrent();
}

// Draws one frame into fbo_ and brings frame_ up to date, leaving in changed_ the rectangle that
// differs, in device pixels from the top left. With partial set, pixels outside that rectangle are
// kept from the previous picture. If OpenGL is not available, frame_ becomes null and gl_error_
// says why.
void SceneViewer::render_frame(bool partial) {
    // Cleared before drawing, so that a repaint requested during the frame sets them again and is
    // not lost.
    render_pending_ = false;
    dirty_ = false;
    if (!ensure_context()) {
        if (gl_error_.isEmpty())
            gl_error_ = tr("The 3D view could not start OpenGL.");
        frame_ = QImage();
        return;
    }
    QElapsedTimer took;
    took.start();
    const qreal ratio = devicePixelRatioF();
    // At least one pixel each way, as a framebuffer cannot be empty. A widget 101 wide at ratio
    // 1.5 gives 151.5, rounded to 152.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    context_->makeCurrent(surface_.get());
    if (!fbo_ || fbo_->size() != pixels) {
        fbo_.reset();
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::Depth);
        fbo_->bind();
        resizeGL(pixels.width(), pixels.height());
    }
    fbo_->bind();
    // A partial frame builds on the pixels already in frame_, so that picture must have the
    // present size and the layout read below.
    const bool may_be_partial = partial && frame_.size() == pixels && frame_.format() == QImage::Format_RGB32;
    partial_allowed_ = may_be_partial;
    // paintGL() narrows this when it redraws only a part; where it returns early, the whole
    // picture counts as changed.
    changed_ = QRect(QPoint(0, 0), pixels);
    paintGL();
    partial_allowed_ = false;
    // Four-byte pixels fill their rows without padding at this alignment, which matches both the
    // RGB32 scan lines and the row_bytes stride below.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!may_be_partial || !QRect(QPoint(0, 0), pixels).contains(changed_) || changed_ == QRect(QPoint(0, 0), pixels)) {
        changed_ = QRect(QPoint(0, 0), pixels);
        // Read straight into the picture's own layout (BGRA bytes are RGB32 on a
        // little-endian machine; the view keeps its alpha at 1), then turn it
        // upright in place: one pass instead of a conversion and a copy.
        if (frame_.size() != pixels || frame_.format() != QImage::Format_RGB32)
            frame_ = QImage(pixels, QImage::Format_RGB32);
        glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE, frame_.bits());
        // OpenGL delivers the bottom row first, while QImage starts at the top.
        frame_ = std::move(frame_).mirrored(false, true);
    } else if (!changed_.isEmpty()) {
        // Only the changed rows and columns, into the picture upright.
        const QRect& c = changed_;
        const auto row_bytes = static_cast<std::size_t>(c.width()) * 4;
        readback_.resize(row_bytes * static_cast<std::size_t>(c.height()));
        glReadPixels(c.x(), pixels.height() - c.y() - c.height(), c.width(), c.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                     readback_.data());
        for (int row = 0; row < c.height(); ++row)
            std::memcpy(frame_.scanLine(c.y() + c.height() - 1 - row) + 4 * static_cast<std::ptrdiff_t>(c.x()),
                        readback_.data() + row_bytes * static_cast<std::size_t>(row), row_bytes);
    }
    // Lets the painter draw the picture at the widget's logical size instead of one logical unit
    // per device pixel.
    frame_.setDevicePixelRatio(ratio);
    fbo_->release();
    context_->doneCurrent();
    // cadence() compares these two: after a frame that took 40 ms, no new one starts until 40 ms
    // have passed since its end.
    last_frame_ms_ = took.elapsed();
    frame_done_.start();
}

// Renders at once, even if nothing is marked dirty, and schedules a paint so that the widget shows
// the picture returned. The result is null if OpenGL could not start.
QImage SceneViewer::grabFramebuffer() {
    render_frame();
    update();
    return frame_;
}

void SceneViewer::paintEvent(QPaintEvent*) {
    // Other paints (an overlapping window moved away, a scroll) show the last
    // picture again without rendering.
    if (render_pending_ || frame_.isNull() || frame_.deviceIndependentSize().toSize() != size())
        render_frame();
    // Checked after rendering, because render_frame() may just have found out that OpenGL does not
    // work.
    if (!gl_error_.isEmpty() || frame_.isNull()) {
        paint_error();
        return;
    }
    QPainter(this).drawImage(QPoint(0, 0), frame_);
}

// Gives the logical widget position of a world point, or (-1, -1) without a scene or when the
// point is level with or behind the eye. Points beside the view give positions outside the widget.
// In an 800 by 600 widget, device coordinates (0.5, 0.5) map to (600, 150), as y is flipped.
QPointF SceneViewer::map_to_widget(TVector3f point) const {
    if (!scene_)
        return {-1, -1};
    const QMatrix4x4 vp = projection_matrix(scene_->camera(), width(), height()) * view_matrix(scene_->camera());
    const QVector4D clip = vp * QVector4D(point.x, point.y, point.z, 1.0f);
    if (clip.w() <= 0.0f)
        return {-1, -1};
    const float x = clip.x() / clip.w(), y = clip.y() / clip.w();
    return {(x + 1.0) * 0.5 * width(), (1.0 - y) * 0.5 * height()};
}

// --- GL set-up ------------------------------------------------------------------------------

void SceneViewer::initializeGL() {
    initializeOpenGLFunctions();
    gl_error_.clear();
    QOpenGLContext* ctx = context();
    const QSurfaceFormat actual = ctx ? ctx->format() : QSurfaceFormat();
    if (!ctx || !ctx->isValid() || actual.version() < qMakePair(3, 3) || ctx->isOpenGLES()) {
        gl_error_ = tr("The 3D view needs OpenGL 3.3, but this system offers OpenGL %1.%2.")
                        .arg(actual.majorVersion())
                        .arg(actual.minorVersion());
        return;
    }
    auto r = std::make_unique<Renderer>();
    // Stops at the first stage that fails and keeps the first message. The geometry stage is
    // optional; only the line program has one.
    const auto build = [this](QOpenGLShaderProgram& program, const char* vertex, const char* geometry,
                              const char* fragment) {
        bool ok = program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex);
        if (ok && geometry)
            ok = program.addShaderFromSourceCode(QOpenGLShader::Geometry, geometry);
        ok = ok && program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) && program.link();
        if (!ok && gl_error_.isEmpty())
            gl_error_ = tr("The 3D view could not prepare its OpenGL shaders:\n%1").arg(program.log().trimmed());
        return ok;
    };
    if (!build(r->line, kLineVertex, kLineGeometry, kLineFragment) ||
        !build(r->point, kPointVertex, nullptr, kPointFragment) || !build(r->lit, kLitVertex, nullptr, kLitFragment))
        return;

    r->line_u = {r->line.uniformLocation("u_mvp"), r->line.uniformLocation("u_viewport"),
                 r->line.uniformLocation("u_half_width"), r->line.uniformLocation("u_color"),
                 r->line.uniformLocation("u_antialiased")};
    r->point_u = {r->point.uniformLocation("u_view_proj"), r->point.uniformLocation("u_size"),
                  r->point.uniformLocation("u_smooth")};
    const auto material = [&lit = r->lit](const char* prefix) {
        const QString p = QString::fromLatin1(prefix);
        return Renderer::MaterialUniforms{
            lit.uniformLocation(p + QLatin1String(".ambient")), lit.uniformLocation(p + QLatin1String(".diffuse")),
            lit.uniformLocation(p + QLatin1String(".specular")), lit.uniformLocation(p + QLatin1String(".emission")),
            lit.uniformLocation(p + QLatin1String(".shininess"))};
    };
    auto& lu = r->lit_u;
    lu.model = r->lit.uniformLocation("u_model");
    lu.view_proj = r->lit.uniformLocation("u_view_proj");
    lu.normal_matrix = r->lit.uniformLocation("u_normal_matrix");
    lu.two_sided = r->lit.uniformLocation("u_two_sided");
    lu.light_on = r->lit.uniformLocation("u_light_on");
    lu.light_position = r->lit.uniformLocation("u_light_position");
    lu.light_ambient = r->lit.uniformLocation("u_light_ambient");
    lu.light_diffuse = r->lit.uniformLocation("u_light_diffuse");
    lu.light_specular = r->lit.uniformLocation("u_light_specular");
    lu.eye = r->lit.uniformLocation("u_eye");
    lu.front = material("u_front");
    lu.back = material("u_back");

    // Unit axes: from the origin one unit along x, y and z.
    const std::array<TVector3f, kAxesVertexCount> axes{
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}}};
    // A vertex array records the attribute layout together with the buffer bound when
    // glVertexAttribPointer() is called, so drawing later needs nothing but the vertex array.
    glGenVertexArrays(1, &r->axes_vao);
    glGenBuffers(1, &r->axes_vbo);
    glBindVertexArray(r->axes_vao);
    glBindBuffer(GL_ARRAY_BUFFER, r->axes_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(axes), axes.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVector3f), nullptr);

    // Unit cube around the origin, four vertices per face with the face's outward normal,
    // counter-clockwise seen from outside.
    struct CubeVertex {
        TVector3f position, normal;
    };
    std::vector<CubeVertex> cube;
    std::vector<GLushort> cube_indices;
    const std::array<TVector3f, 6> normals{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (const TVector3f& n : normals) {
        // Any axis that is not parallel to the normal will do for u. For n = (1, 0, 0), u is y and
        // v is z, and the first corner is (0.5, -0.5, -0.5).
        const TVector3f u = std::abs(n.y) > 0 ? TVector3f{1, 0, 0} : TVector3f{0, 1, 0};
        const TVector3f v = crossf(n, u);
        // Index of the face's first vertex, read before its four corners are added: 0, 4, 8 and so
        // on up to 20. The six faces give 24 vertices and 36 indices, the count that the box draws
        // pass.
        const auto base = static_cast<GLushort>(cube.size());
        constexpr std::array<std::pair<float, float>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
        for (const auto& [su, sv] : kCorners)
            cube.push_back({(n + u * su + v * sv) * 0.5f, n});
        // u × v = n, so the corners run counter-clockwise seen from outside.
        for (GLushort i : {0, 1, 2, 0, 2, 3})
            cube_indices.push_back(static_cast<GLushort>(base + i));
    }
    glGenVertexArrays(1, &r->cube_vao);
    glGenBuffers(1, &r->cube_vbo);
    glGenBuffers(1, &r->cube_ebo);
    glBindVertexArray(r->cube_vao);
    glBindBuffer(GL_ARRAY_BUFFER, r->cube_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.size() * sizeof(CubeVertex)), cube.data(),
                 GL_STATIC_DRAW);
    // The index buffer binding is part of the vertex array's state, so it has to be made while
    // cube_vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->cube_ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube_indices.size() * sizeof(GLushort)),
                 cube_indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex),
                          reinterpret_cast<const void*>(offsetof(CubeVertex, normal)));
    // Unbound so that later buffer set-up cannot alter the cube's vertex array.
    glBindVertexArray(0);

    renderer_ = std::move(r);
}

// Requires the context to be current. Slots go first, since release_slots() reads them through
// renderer_.
void SceneViewer::release_gl() {
    if (!renderer_)
        return;
    release_slots();
    Renderer& r = *renderer_;
    glDeleteVertexArrays(1, &r.axes_vao);
    glDeleteBuffers(1, &r.axes_vbo);
    glDeleteVertexArrays(1, &r.cube_vao);
    glDeleteBuffers(1, &r.cube_vbo);
    glDeleteBuffers(1, &r.cube_ebo);
    renderer_.reset();
}

// Requires a renderer and a current context. Names that are still 0, as in a slot never bound, are
// ignored by the delete calls.
void SceneViewer::release_slots() {
    for (GpuSlot& slot : renderer_->slots) {
        glDeleteVertexArrays(1, &slot.vao);
        glDeleteBuffers(2, slot.vbo.data());
        glDeleteBuffers(1, &slot.ebo);
    }
    renderer_->slots.clear();
}

// Nothing depends on this call: paintGL() sets the viewport anew for each frame.
void SceneViewer::resizeGL(int, int) {}

// --- Uploads --------------------------------------------------------------------------------

namespace {

// Grows buffers by doubling so that a list that keeps growing (captured points) re-allocates
// only now and then.
template <class Gl>
void upload(Gl& gl, GLenum target, GLuint buffer, GLsizeiptr& capacity, const void* data, GLsizeiptr bytes) {
    // For the index target this also changes the bound vertex array, so the caller must have bound
    // the slot's own one first.
    gl.glBindBuffer(target, buffer);
    // A buffer of 1200 bytes asked to hold 1212 grows to 2400. Smaller data keeps the allocation,
    // and the draw count decides how much of it is used. Growing discards the old contents, which
    // is fine because the complete data is written below.
    if (bytes > capacity) {
        capacity = std::max(bytes, 2 * capacity);
        gl.glBufferData(target, capacity, nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes > 0)
        gl.glBufferSubData(target, 0, bytes, data);
}

template <class T>
GLsizeiptr bytes_of(const std::vector<T>& v) {
    return static_cast<GLsizeiptr>(v.size() * sizeof(T));
}

// Writes two segments per step, one along x and one along y, in the grid's own plane z = 0;
// grid_model() places them in the world. The result is meant for GL_LINES, with four vertices for
// each i.
void build_grid_lines(const Grid& grid, std::vector<TVector3f>& out) {
    out.clear();
    const std::size_t n = grid.lines_per_axis();
    const float lo = grid.extent_min(), hi = grid.extent_max();
    for (std::size_t i = 0; i < n; ++i) {
        // Clamped so that the last line lies on the border when the step does not divide the
        // extent: with lo = -1, hi = 1 and step 0.75, i = 3 gives 1.25 and becomes 1.
        const float t = std::min(lo + static_cast<float>(i) * grid.step(), hi);
        out.push_back({lo, t, 0});
        out.push_back({hi, t, 0});
        out.push_back({t, lo, 0});
        out.push_back({t, hi, 0});
    }
}

}  // namespace

// --- Painting -------------------------------------------------------------------------------

void SceneViewer::paint_error() {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, gl_error_);
}

// Needs a current context with the target framebuffer bound. Reads partial_allowed_ and leaves the
// redrawn rectangle in changed_. The order matters: buffers are synchronised before any pass uses
// the slots, opaque things come before blended ones, and translucent boxes and points come last.
void SceneViewer::paintGL() {
    if (!renderer_)
        return;
    Renderer& r = *renderer_;
    r.pixel_ratio = static_cast<float>(devicePixelRatioF());
    r.viewport_w = static_cast<float>(width()) * r.pixel_ratio;
    r.viewport_h = static_cast<float>(height()) * r.pixel_ratio;
    glViewport(0, 0, static_cast<GLsizei>(r.viewport_w), static_cast<GLsizei>(r.viewport_h));

    if (!scene_) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++frames_rendered_;
        return;
    }
    Scene& s = *scene_;
    // Runs before the camera, the buffers and the bounds are read, so that changes it makes to the
    // scene count for this frame.
    s.run_before_render();

    // State is set anew each frame instead of being taken over from the previous one. With
    // GL_LEQUAL, something drawn later at equal depth still shows.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_CULL_FACE);

    const Camera& camera = s.camera();
    // Shared by all passes, moving_bounds() and still_key(), so it has to be set before any of
    // them.
    r.view_proj = projection_matrix(camera, width(), height()) * view_matrix(camera);

    sync_buffers(s);
    // The polylines follow the skeletons, frame by frame; what comes before them
    // in the scene mostly stands still.
    const auto& objects = s.objects();
    const auto first_polyline =
        std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->kind() == ObjectKind::NodeLines; });
    // Index of the first polyline. Grids and axes before it belong to the still part, those from
    // it onwards are redrawn over it to keep the drawing order. Without polylines it equals the
    // object count.
    const auto moving = static_cast<std::size_t>(first_polyline - objects.begin());
    // What moves is drawn again only where it was and where it is now, over
    // the last picture, while the still part under it stays as it was.
    const QRect whole = fbo_ ? QRect(QPoint(0, 0), fbo_->size())
                             : QRect(0, 0, static_cast<int>(r.viewport_w), static_cast<int>(r.viewport_h));
    QRect bounds;
    const bool known = moving_bounds(s, moving, bounds);
    // Starts as the whole picture and shrinks only if both the present and the previous bounds are
    // known. The union covers the old place, which must be wiped, and the new one.
    QRect region = whole;
    if (partial_allowed_ && known && last_bounds_known_)
        region = (bounds | last_bounds_) & whole;
    // Stored after the union above has used the previous values, and for full frames too, since
    // the next partial frame starts from this one.
    last_bounds_ = bounds;
    last_bounds_known_ = known;
    // May widen region to the whole picture when the still part itself had to be drawn again.
    if (show_still_part(s, moving, region)) {
        if (region != whole) {
            // Pixels outside region were not restored from the still part, so blended drawing that
            // reached them would be laid over its own earlier result. Rows count from the bottom:
            // in a picture 600 high, y = 100 with height 50 gives row 450.
            glEnable(GL_SCISSOR_TEST);
            glScissor(region.x(), whole.height() - region.y() - region.height(), region.width(), region.height());
        }
        draw_line_pass(s, moving, objects.size());
    } else {
        // No still framebuffer could be used, so everything is cleared and drawn directly.
        region = whole;
        clear_frame(s);
        draw_lit_pass(s);
        draw_line_pass(s, 0, objects.size());
    }
    draw_translucent_pass(s);
    draw_point_pass(s);
    // Clearing and framebuffer copies obey the scissor, so leaving it on would cut the next
    // frame's still part.
    glDisable(GL_SCISSOR_TEST);
    changed_ = region;
    // The line and translucent passes can leave depth writing off, and a depth clear obeys that
    // mask.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
    ++frames_rendered_;
}

void SceneViewer::clear_frame(const Scene& s) {
    const Rgba bg = s.background();
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    // glClear() obeys both masks, so they are opened first whatever the previous pass left behind.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view stays opaque: blended objects must not leave an alpha below 1,
    // which the window would show the widget's background through.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

namespace {

// Collects the values a picture is drawn from, bit for bit.
class KeyWriter {
public:
    explicit KeyWriter(std::vector<std::uint32_t>& key) : key_(key) {}
    KeyWriter& operator<<(float v) {
        // Comparing bits instead of floats makes a NaN equal to itself, so it does not force a new
        // still picture on each frame.
        key_.push_back(std::bit_cast<std::uint32_t>(v));
        return *this;
    }
    KeyWriter& operator<<(std::uint64_t v) {
        // Split into low and high halves, so no bits of a revision or an address are lost.
        key_.push_back(static_cast<std::uint32_t>(v));
        key_.push_back(static_cast<std::uint32_t>(v >> 32));
        return *this;
    }
    KeyWriter& operator<<(bool v) { return *this << static_cast<float>(v); }
    KeyWriter& operator<<(TVector3f v) { return *this << v.x << v.y << v.z; }
    KeyWriter& operator<<(Rgba c) { return *this << c.r << c.g << c.b << c.a; }
    KeyWriter& operator<<(const Material& m) {
        return *this << m.ambient << m.diffuse << m.specular << m.emission << m.shininess;
    }

private:
    std::vector<std::uint32_t>& key_;
};

}  // namespace

// Everything the still part's picture depends on: the view, the light and each
// object it draws, down to the values the draw calls take.
void SceneViewer::still_key(const Scene& s, std::size_t moving, std::vector<std::uint32_t>& key) const {
    // Reads the view and viewport values that paintGL() has already set for this frame. A value
    // that the lit pass or the still line pass starts to use has to be added here, or the view
    // would go on showing an old picture after it changes.
    const Renderer& r = *renderer_;
    KeyWriter out(key);
    for (int i = 0; i < 16; ++i)
        out << r.view_proj.constData()[i];
    out << r.viewport_w << r.viewport_h << r.pixel_ratio << s.background();
    const Light& light = s.light();
    out << light.enabled << light.position << light.ambient << light.diffuse << light.specular << s.camera().position;
    const auto& objects = s.objects();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = *objects[i];
        // Written for all objects, the moving ones included, so adding, replacing, hiding or
        // showing any of them renews the still part.
        out << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&o)) << o.visible();
        // Written apart from the other box values because it decides which pass draws the box:
        // turning translucent must remove it from the still picture.
        if (o.kind() == ObjectKind::Box)
            out << static_cast<const Box&>(o).translucent();
        if (!o.visible())
            continue;
        switch (o.kind()) {
        // Meshes and opaque boxes are recorded whatever their index, because draw_lit_pass() draws
        // them all into the still part. Grids and axes count only before moving.
        case ObjectKind::Mesh: {
            const auto& m = static_cast<const Mesh&>(o);
            // The revision stands for the vertex data; placement and materials are listed
            // separately because they are applied at draw time.
            out << m.geometry_revision() << m.position() << m.turn_degrees() << m.pitch_degrees() << m.roll_degrees()
                << m.scale() << m.front_material() << m.back_material();
            break;
        }
        case ObjectKind::Box:
            if (const auto& b = static_cast<const Box&>(o); !b.translucent())
                out << b.position() << b.size() << b.material();
            break;
        case ObjectKind::Grid:
            if (const auto& g = static_cast<const Grid&>(o); i < moving)
                out << g.geometry_revision() << g.extent_min() << g.extent_max() << g.step() << g.position()
                    << g.direction() << g.color() << g.line_width() << g.antialiased() << g.axes_length();
            break;
        case ObjectKind::Axes:
            if (const auto& a = static_cast<const Axes&>(o); i < moving)
                out << a.position() << a.axis_length() << a.line_width();
            break;
        case ObjectKind::PointList:
        case ObjectKind::NodeLines: break;  // drawn over the still part
        }
    }
}

// Copies the cached still picture into fbo_ within region, drawing it anew first if its key has
// changed. Returns false if there is no usable framebuffer, and the caller then draws everything
// itself. On success fbo_ is bound, ready for the moving things.
bool SceneViewer::show_still_part(const Scene& s, std::size_t moving, QRect& region) {
    if (!fbo_)
        return false;
    std::vector<std::uint32_t> key;
    key.reserve(still_key_.size());
    still_key(s, moving, key);
    const QSize pixels = fbo_->size();
    if (!still_fbo_ || still_fbo_->size() != pixels) {
        still_fbo_ = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::Depth);
        // A new framebuffer has no picture yet. A real key is never empty, so the cleared one
        // cannot match and the still part is drawn below.
        still_key_.clear();
    }
    if (!still_fbo_->isValid()) {
        fbo_->bind();
        return false;
    }
    // The lit pass and the lines before moving go into the still framebuffer. Any pixel may differ
    // afterwards, so a partial region is widened to everything.
    if (key != still_key_) {
        still_fbo_->bind();
        clear_frame(s);
        draw_lit_pass(s);
        draw_line_pass(s, 0, moving);
        still_key_ = std::move(key);
        ++still_renders_;
        region = QRect(QPoint(0, 0), pixels);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, still_fbo_->handle());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_->handle());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    if (!region.isEmpty()) {
        // Framebuffers count rows from the bottom.
        const int x0 = region.x(), y0 = pixels.height() - region.y() - region.height();
        const int x1 = x0 + region.width(), y1 = y0 + region.height();
        // Depth is copied along with colour, so that moving lines are hidden by still surfaces in
        // front of them. A copy that includes depth has to use GL_NEAREST.
        glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    // Alpha writing is switched off again as in clear_frame(), for the blended drawing that
    // follows.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // Binds fbo_ for both drawing and reading, replacing the split targets used for the copy;
    // render_frame() later reads its pixels from here.
    fbo_->bind();
    return true;
}

// Finds the screen rectangle, in device pixels from the top left, around what is drawn over the
// still part. Projecting end points and corners is enough, since a straight edge in front of the
// eye stays between its projected ends. Returns false, with bounds unset, if any point is too near
// the eye plane or behind it; the whole picture is then redrawn.
bool SceneViewer::moving_bounds(const Scene& s, std::size_t moving, QRect& bounds) const {
    const Renderer& r = *renderer_;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Inverted limits mark an empty set: if no point is added, left stays greater than right and
    // the result is a null rectangle.
    float left = kInf, top = kInf, right = -kInf, bottom = -kInf;
    bool behind = false;
    const auto add = [&](const QVector4D& world, float margin) {
        const QVector4D clip = r.view_proj * world;
        // Written as a negated comparison so that a NaN also counts as behind.
        if (!(clip.w() > 1e-4f)) {
            behind = true;
            return;
        }
        const float x = (clip.x() / clip.w() + 1.0f) * 0.5f * r.viewport_w;
        const float y = (1.0f - clip.y() / clip.w()) * 0.5f * r.viewport_h;
        left = std::min(left, x - margin);
        right = std::max(right, x + margin);
        top = std::min(top, y - margin);
        bottom = std::max(bottom, y + margin);
    };
    const auto point = [&](TVector3f p, float margin) { add(QVector4D(p.x, p.y, p.z, 1.0f), margin); };
    // Lines are as wide as draw_lines makes them, plus their smoothing and a pixel either way.
    const auto line_margin = [&](float width_px) { return 0.5f * std::max(width_px, 1.0f) * r.pixel_ratio + 2.0f; };
    const auto axes = [&](TVector3f at, float length, float margin) {
        point(at, margin);
        point({at.x + length, at.y, at.z}, margin);
        point({at.x, at.y + length, at.z}, margin);
        point({at.x, at.y, at.z + length}, margin);
    };
    std::vector<TVector3f> lines;
    const auto& objects = s.objects();
    for (std::size_t i = 0; i < objects.size() && !behind; ++i) {
        const SceneObject& o = *objects[i];
        if (!o.visible())
            continue;
        switch (o.kind()) {
        case ObjectKind::NodeLines:
            // The same limit of two nodes as in draw_line_pass(); a single node draws nothing and
            // must not enlarge the bounds.
            if (const auto& l = static_cast<const NodeLines&>(o); l.nodes().size() >= 2)
                for (TVector3f n : l.nodes())
                    point(n, line_margin(l.line_width()));
            break;
        case ObjectKind::PointList: {
            const auto& p = static_cast<const PointList&>(o);
            const float margin = 0.5f * std::max(p.point_size(), 1.0f) * r.pixel_ratio + 2.0f;
            for (TVector3f v : p.positions())
                point(v, margin);
            break;
        }
        case ObjectKind::Grid:
            // Earlier grids are already part of the still picture.
            if (i >= moving) {
                const auto& g = static_cast<const Grid&>(o);
                build_grid_lines(g, lines);
                // Grid lines are stored in the grid's own plane, so they take the same model
                // matrix here as when they are drawn.
                const QMatrix4x4 model = grid_model(g.position(), g.direction());
                for (TVector3f v : lines)
                    add(model * QVector4D(v.x, v.y, v.z, 1.0f), line_margin(g.line_width()));
                if (g.axes_length() > 0)
                    axes(g.position(), g.axes_length(), line_margin(g.line_width()));
            }
            break;
        case ObjectKind::Axes:
            if (i >= moving) {
                const auto& a = static_cast<const Axes&>(o);
                axes(a.position(), a.axis_length(), line_margin(a.line_width()));
            }
            break;
        case ObjectKind::Box:
            // The three bits of corner choose the side on x, y and z: corner 5 is +x, -y, +z.
            // Opaque boxes are left out because they belong to the still part.
            if (const auto& b = static_cast<const Box&>(o); b.translucent())
                for (int corner = 0; corner < 8; ++corner)
                    point({b.position().x + ((corner & 1) ? 0.5f : -0.5f) * b.size().x,
                           b.position().y + ((corner & 2) ? 0.5f : -0.5f) * b.size().y,
                           b.position().z + ((corner & 4) ? 0.5f : -0.5f) * b.size().z},
                          2.0f);
            break;
        case ObjectKind::Mesh: break;  // in the still part
        }
    }
    if (behind)
        return false;
    // Rounded outwards to whole pixels. The rectangle may reach beyond the picture; paintGL() cuts
    // it.
    bounds = left > right ? QRect()
                          : QRect(QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
                                  QPoint(static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom))));
    return true;
}

// One slot per object, in scene order; objects are only ever added, so a slot
// whose object differs belongs to a replaced scene.
void SceneViewer::sync_buffers(const Scene& s) {
    Renderer& r = *renderer_;
    const auto& objects = s.objects();
    if (r.slots.size() != objects.size())
        r.slots.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        GpuSlot& slot = r.slots[i];
        const SceneObject& object = *objects[i];
        if (slot.object != &object)
            bind_slot(slot, object);
        // Hidden objects are not uploaded. Their slot keeps its old revision, so whatever changed
        // meanwhile is sent in one go when they are shown.
        if (object.visible() && slot.revision != object.geometry_revision())
            upload_geometry(slot, object);
    }
}

// Gives slot its buffers (once) and the vertex layout of object's kind.
void SceneViewer::bind_slot(GpuSlot& slot, const SceneObject& object) {
    if (!slot.vao) {
        glGenVertexArrays(1, &slot.vao);
        glGenBuffers(2, slot.vbo.data());
        glGenBuffers(1, &slot.ebo);
    }
    slot.object = &object;
    // Marks the slot as never uploaded, so sync_buffers() refills it right after this call. The
    // capacities go to 0 as well, which makes upload() allocate afresh for the new object.
    slot.revision = std::numeric_limits<std::uint64_t>::max();
    slot.capacity = {};
    slot.ebo_capacity = 0;
    glBindVertexArray(slot.vao);
    glBindBuffer(GL_ARRAY_BUFFER, slot.vbo[0]);
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVector3f), nullptr);
    // A reused slot may still have this array enabled from a mesh. Meshes enable it again below,
    // while for point lists draw_point_pass() decides at each draw.
    glDisableVertexAttribArray(1);
    if (object.kind() == ObjectKind::PointList || object.kind() == ObjectKind::Mesh) {
        const bool colors = object.kind() == ObjectKind::PointList;
        glBindBuffer(GL_ARRAY_BUFFER, slot.vbo[1]);
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_DYNAMIC_DRAW);
        // Attribute 1 holds four-part colours for points and three-part normals for meshes,
        // matching the inputs of the two vertex shaders.
        glVertexAttribPointer(1, colors ? 4 : 3, GL_FLOAT, GL_FALSE, colors ? sizeof(Rgba) : sizeof(TVector3f),
                              nullptr);
    }
    if (object.kind() == ObjectKind::Mesh) {
        glEnableVertexAttribArray(1);
        // Recorded in the slot's vertex array, so drawing the mesh needs no separate index
        // binding.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot.ebo);
    }
}

// Sends object's geometry to slot's buffers.
void SceneViewer::upload_geometry(GpuSlot& slot, const SceneObject& object) {
    Renderer& r = *renderer_;
    // upload() is a free template and reaches the GL functions through this reference.
    QOpenGLExtraFunctions& gl = *this;
    slot.revision = object.geometry_revision();
    // Has to come before the uploads: the mesh's index buffer would otherwise be attached to
    // whichever vertex array was bound last.
    glBindVertexArray(slot.vao);
    switch (object.kind()) {
    case ObjectKind::PointList: {
        const auto& p = static_cast<const PointList&>(object);
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[0], slot.capacity[0], p.positions().data(), bytes_of(p.positions()));
        // Colours are sent even if the list is drawn in a single colour; draw_point_pass() chooses
        // between them at draw time.
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[1], slot.capacity[1], p.point_colors().data(), bytes_of(p.point_colors()));
        slot.count = static_cast<GLsizei>(p.size());
        break;
    }
    case ObjectKind::NodeLines: {
        const auto& l = static_cast<const NodeLines&>(object);
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[0], slot.capacity[0], l.nodes().data(), bytes_of(l.nodes()));
        slot.count = static_cast<GLsizei>(l.nodes().size());
        break;
    }
    case ObjectKind::Grid:
        build_grid_lines(static_cast<const Grid&>(object), r.scratch);
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[0], slot.capacity[0], r.scratch.data(), bytes_of(r.scratch));
        slot.count = static_cast<GLsizei>(r.scratch.size());
        break;
    case ObjectKind::Mesh: {
        const auto& m = static_cast<const Mesh&>(object);
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[0], slot.capacity[0], m.vertices().data(), bytes_of(m.vertices()));
        upload(gl, GL_ARRAY_BUFFER, slot.vbo[1], slot.capacity[1], m.normals().data(), bytes_of(m.normals()));
        upload(gl, GL_ELEMENT_ARRAY_BUFFER, slot.ebo, slot.ebo_capacity, m.indices().data(), bytes_of(m.indices()));
        slot.count = static_cast<GLsizei>(m.indices().size());
        break;
    }
    case ObjectKind::Axes:
    case ObjectKind::Box: break;  // shared unit geometry
    }
}

// Expects the line program to be bound with its viewport set, as draw_line_pass() does. The width
// is in logical pixels, and widths below 1 are drawn as 1.
void SceneViewer::draw_lines(GLuint vao, GLenum mode, GLint first, GLsizei count, const QMatrix4x4& model, Rgba color,
                             float width_px, bool antialiased) {
    Renderer& r = *renderer_;
    // Smoothing widens each side by half a pixel, so that the fade is centred on the true edge. A
    // 3 pixel line at ratio 1 gets a half width of 2: full opacity up to 1 pixel from the centre,
    // one half at 1.5 and none at 2.
    const float half = 0.5f * std::max(width_px, 1.0f) * r.pixel_ratio + (antialiased ? 0.5f : 0.0f);
    r.line.setUniformValue(r.line_u.mvp, r.view_proj * model);
    r.line.setUniformValue(r.line_u.color, qt(color));
    r.line.setUniformValue(r.line_u.half_width, half);
    r.line.setUniformValue(r.line_u.antialiased, antialiased);
    // Faint edge pixels that wrote depth would hide whatever is drawn behind them later, so
    // smoothed lines count as translucent here.
    glDepthMask(color.a < 1.0f || antialiased ? GL_FALSE : GL_TRUE);
    glBindVertexArray(vao);
    glDrawArrays(mode, first, count);
}

void SceneViewer::draw_axes(TVector3f position, float length_m, float width_px) {
    QMatrix4x4 model;
    model.translate(qt(position));
    // Stretches the shared unit axes to the wanted length. The line width is not affected, as the
    // geometry shader applies it on screen.
    model.scale(length_m);
    static constexpr std::array<Rgba, 3> kAxisColors{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
    for (int axis = 0; axis < 3; ++axis)
        draw_lines(renderer_->axes_vao, GL_LINES, 2 * axis, 2, model, kAxisColors[static_cast<std::size_t>(axis)],
                   width_px, false);
}

// Expects the lit program to be bound, with view and light already set. count is in indices, and
// index_type must match the buffer: 32 bits for meshes, 16 bits for the cube.
void SceneViewer::draw_lit(GLuint vao, GLsizei count, GLenum index_type, const QMatrix4x4& model, const Material& front,
                           const Material& back, bool two_sided) {
    Renderer& r = *renderer_;
    r.lit.setUniformValue(r.lit_u.model, model);
    // The inverse transpose keeps normals perpendicular to their surface when the model is scaled
    // unevenly.
    r.lit.setUniformValue(r.lit_u.normal_matrix, model.normalMatrix());
    r.lit.setUniformValue(r.lit_u.two_sided, two_sided);
    r.set_material(r.lit_u.front, front);
    r.set_material(r.lit_u.back, back);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, count, index_type, nullptr);
}

// Lit surfaces first: the environment mesh and opaque boxes.
void SceneViewer::draw_lit_pass(const Scene& s) {
    Renderer& r = *renderer_;
    const auto& objects = s.objects();
    r.lit.bind();
    {
        const Light& light = s.light();
        // These values stay in the program after the pass, and draw_translucent_pass() relies on
        // them.
        r.lit.setUniformValue(r.lit_u.view_proj, r.view_proj);
        r.lit.setUniformValue(r.lit_u.light_on, light.enabled);
        r.lit.setUniformValue(r.lit_u.light_position, qt(light.position));
        r.lit.setUniformValue(r.lit_u.light_ambient, qt(light.ambient));
        r.lit.setUniformValue(r.lit_u.light_diffuse, qt(light.diffuse));
        r.lit.setUniformValue(r.lit_u.light_specular, qt(light.specular));
        r.lit.setUniformValue(r.lit_u.eye, qt(s.camera().position));
    }
    glDepthMask(GL_TRUE);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = *objects[i];
        if (!o.visible())
            continue;
        // Axes and boxes have no slot data, but a mesh without indices is skipped here.
        if (o.kind() == ObjectKind::Mesh && r.slots[i].count > 0) {
            const auto& m = static_cast<const Mesh&>(o);
            QMatrix4x4 model;
            model.translate(qt(m.position()));
            // Each call multiplies from the right, so a vertex is scaled first, then rolled about
            // z, pitched about x, turned about y and finally moved. Another order would give a
            // different pose.
            model.rotate(m.turn_degrees(), 0, 1, 0);
            model.rotate(m.pitch_degrees(), 1, 0, 0);
            model.rotate(m.roll_degrees(), 0, 0, 1);
            model.scale(qt(m.scale()));
            draw_lit(r.slots[i].vao, r.slots[i].count, GL_UNSIGNED_INT, model, m.front_material(), m.back_material(),
                     true);
        } else if (o.kind() == ObjectKind::Box && !static_cast<const Box&>(o).translucent()) {
            const auto& b = static_cast<const Box&>(o);
            QMatrix4x4 model;
            model.translate(qt(b.position()));
            model.scale(qt(b.size()));
            // The cube is closed and its back faces are hidden by the front ones, so it needs no
            // second material.
            draw_lit(r.cube_vao, 36, GL_UNSIGNED_SHORT, model, b.material(), b.material(), false);
        }
    }
}

// Lines of the objects [begin, end): grids, axes and polylines; translucent ones do not
// write depth.
void SceneViewer::draw_line_pass(const Scene& s, std::size_t begin, std::size_t end) {
    Renderer& r = *renderer_;
    const auto& objects = s.objects();
    r.line.bind();
    // Needed by the geometry shader to turn pixel widths into device units; in device pixels, like
    // the half width.
    r.line.setUniformValue(r.line_u.viewport, QVector2D(r.viewport_w, r.viewport_h));
    for (std::size_t i = begin; i < end; ++i) {
        const SceneObject& o = *objects[i];
        if (!o.visible())
            continue;
        const GpuSlot& slot = r.slots[i];
        if (o.kind() == ObjectKind::Grid) {
            const auto& g = static_cast<const Grid&>(o);
            draw_lines(slot.vao, GL_LINES, 0, slot.count, grid_model(g.position(), g.direction()), g.color(),
                       g.line_width(), g.antialiased());
            if (g.axes_length() > 0)
                draw_axes(g.position(), g.axes_length(), g.line_width());
        } else if (o.kind() == ObjectKind::Axes) {
            const auto& a = static_cast<const Axes&>(o);
            draw_axes(a.position(), a.axis_length(), a.line_width());
        } else if (o.kind() == ObjectKind::NodeLines && slot.count >= 2) {
            const auto& l = static_cast<const NodeLines&>(o);
            draw_lines(slot.vao, GL_LINE_STRIP, 0, slot.count, QMatrix4x4(), l.color(), l.line_width(),
                       l.antialiased());
        }
    }
}

// Translucent boxes, back faces before front faces, without writing depth.
void SceneViewer::draw_translucent_pass(const Scene& s) {
    Renderer& r = *renderer_;
    const auto& objects = s.objects();
    // View, light and eye are not set here. They remain from the last draw_lit_pass(), which may
    // have been several frames ago, and still fit because still_key() includes all of them and any
    // change runs that pass again.
    r.lit.bind();
    // Left off on return: draw_point_pass() does not set the depth mask itself and depends on
    // running after this pass.
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    for (const auto& object : objects) {
        if (!object->visible() || object->kind() != ObjectKind::Box)
            continue;
        const auto& b = static_cast<const Box&>(*object);
        if (!b.translucent())
            continue;
        QMatrix4x4 model;
        model.translate(qt(b.position()));
        model.scale(qt(b.size()));
        // Culling the front faces draws the back ones, and the second round does the reverse, so
        // the near side is blended over the far side.
        for (GLenum cull : {GL_FRONT, GL_BACK}) {
            glCullFace(cull);
            draw_lit(r.cube_vao, 36, GL_UNSIGNED_SHORT, model, b.material(), b.material(), false);
        }
    }
    // Meshes are drawn from both sides, so culling must not stay on.
    glDisable(GL_CULL_FACE);
}

// Points last, over everything, never writing depth: squares blend normally, smooth
// discs add their light.
void SceneViewer::draw_point_pass(const Scene& s) {
    Renderer& r = *renderer_;
    const auto& objects = s.objects();
    r.point.bind();
    // Depth testing is still enabled, so points behind an opaque surface stay hidden although they
    // are drawn last.
    r.point.setUniformValue(r.point_u.view_proj, r.view_proj);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = *objects[i];
        if (!o.visible() || o.kind() != ObjectKind::PointList || r.slots[i].count == 0)
            continue;
        const auto& p = static_cast<const PointList&>(o);
        const bool smooth = p.style() == PointStyle::SmoothAdditive;
        // The same lower limit of 1 and the same ratio as in moving_bounds(), whose margin has to
        // cover the point.
        const float size = std::max(p.point_size(), 1.0f) * r.pixel_ratio;
        r.point.setUniformValue(r.point_u.size, size);
        r.point.setUniformValue(r.point_u.smooth, smooth);
        // Additive points become brighter where they overlap, and their order does not matter.
        glBlendFunc(GL_SRC_ALPHA, smooth ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(r.slots[i].vao);
        // Whether the array is enabled is stored in the slot's vertex array, so both branches set
        // it; a list that changes its colouring would otherwise keep the old state. With the array
        // off, the shader gets the constant colour for all points.
        if (p.coloring() == PointColoring::PerPoint) {
            glEnableVertexAttribArray(1);
        } else {
            glDisableVertexAttribArray(1);
            const Rgba c = p.color();
            glVertexAttrib4f(1, c.r, c.g, c.b, c.a);
        }
        glDrawArrays(GL_POINTS, 0, r.slots[i].count);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// --- Navigation -----------------------------------------------------------------------------

void SceneViewer::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // One drag at a time: a second button pressed during a drag goes to the base class and does
    // not change the motion.
    if (drag_button_ == Qt::NoButton &&
        (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton)) {
        drag_button_ = button;
        last_mouse_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SceneViewer::mouseMoveEvent(QMouseEvent* event) {
    if (drag_button_ == Qt::NoButton || !scene_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    const QPoint delta = position - last_mouse_;
    // Each event is measured from the one before, so the camera moves by small steps and not from
    // the start of the drag.
    last_mouse_ = position;
    Camera& camera = scene_->camera();
    // The middle button zooms; left and right both orbit. Using the movement as an exponent makes
    // the factors of 3 and then 2 pixels multiply to the same as one move of 5.
    if (drag_button_ == Qt::MiddleButton) {
        // Dragging down moves away from the target.
        camera.zoom(std::pow(kDragZoomPerPixel, static_cast<float>(delta.y())));
    } else {
        // The scene follows the mouse: dragging right turns it to the right, dragging down
        // tips its top towards the viewer.
        camera.orbit(-static_cast<float>(delta.x()) * kOrbitDegreesPerPixel,
                     static_cast<float>(delta.y()) * kOrbitDegreesPerPixel);
    }
    event->accept();
    request_repaint();
}

void SceneViewer::mouseReleaseEvent(QMouseEvent* event) {
    // Only the button that began the drag ends it.
    if (event->button() == drag_button_) {
        drag_button_ = Qt::NoButton;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SceneViewer::wheelEvent(QWheelEvent* event) {
    if (!scene_) {
        QWidget::wheelEvent(event);
        return;
    }
    // A forward notch moves closer.
    const float notches = static_cast<float>(event->angleDelta().y()) / 120.0f;
    // Qt reports 120 units for one notch, so a finer wheel that sends 30 zooms by a quarter notch.
    // Purely horizontal scrolling gives 0 and causes no repaint, though the event is still
    // accepted.
    if (notches != 0.0f) {
        scene_->camera().zoom(std::pow(kWheelZoomPerNotch, notches));
        request_repaint();
    }
    event->accept();
}

}  // namespace scene
