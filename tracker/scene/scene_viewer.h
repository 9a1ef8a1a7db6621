// An OpenGL 3.3 core-profile view of a scene::Scene, with orbit and zoom navigation and a
// repaint cadencer. The scene is rendered off screen and shown as a picture, so that the
// window holding the view stays a plain raster window: a GL widget would make the window
// system compose the whole window through OpenGL whenever any of its widgets repaints,
// which under a software renderer costs a core.
#pragma once

#include "tracker/scene/scene_model.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QMatrix4x4;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace scene {

// Mesa's software rasteriser starts a thread per core and wakes every one of
// them for each frame; the view's frames are small and draw faster on a few.
// Sets that default for this process unless the user chose a number; call it
// before the application object, while the process has one thread.
void limit_software_rasteriser_threads();

class SceneViewer : public QWidget, protected QOpenGLExtraFunctions {
    Q_OBJECT
public:
    // Degrees of orbit per pixel dragged, and the distance factor per wheel notch.
    static constexpr float kOrbitDegreesPerPixel = 0.5f;
    static constexpr float kWheelZoomPerNotch = 0.9f;
    static constexpr float kDragZoomPerPixel = 1.005f;

    explicit SceneViewer(QWidget* parent = nullptr);
    ~SceneViewer() override;

    // The scene is not owned and must outlive the viewer (or be replaced first).
    void set_scene(Scene* scene);
    Scene* scene() const { return scene_; }

    // The cadencer asks for a repaint every interval while it runs, and only
    // while the view can be seen (shown, not wholly covered, its window exposed).
    void start_cadencer();
    void stop_cadencer();
    bool cadencer_running() const { return cadencer_.isActive(); }
    void set_cadence_interval(int milliseconds) { cadencer_.setInterval(milliseconds); }
    // A change to show: drawn at the next cadence step, or at once while the
    // cadencer is stopped. Frames are thus never drawn above the cadence, and
    // a cadence step without a change draws nothing.
    void request_repaint();
    bool repaint_requested() const { return dirty_; }

    // Renders the scene now and returns the picture.
    QImage grabFramebuffer();

    // Repaints completed since the viewer was created; a window turns the difference over a
    // second into a frame rate.
    std::uint64_t frames_rendered() const { return frames_rendered_; }
    // How often the still part of the scene was drawn: its lit surfaces and the grids and
    // axes before the first polyline, kept in a framebuffer of their own and copied under
    // every frame until one of them, the camera, the light or the view's size changes.
    std::uint64_t still_part_renders() const { return still_renders_; }
    // The picture shown now, and what its last render changed (device pixels).
    const QImage& picture() const { return frame_; }
    QRect last_change() const { return changed_; }

    // Empty while the view renders; otherwise why it cannot, as shown in the view.
    QString gl_error() const { return gl_error_; }

    // Where a scene point appears in widget coordinates (logical pixels), for the current
    // camera and size; the result lies outside the widget for points off screen or behind
    // the camera.
    QPointF map_to_widget(TVector3f point) const;

protected:
    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL();
    // The off-screen context made current with the view's framebuffer bound.
    void makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return context_.get(); }

    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Renderer;

    void cadence();
    // Creates the context on first use; false when OpenGL cannot start.
    bool ensure_context();
    // partial: the frame may redraw only where what moves was or is now, over
    // the last picture (the cadence's frames); otherwise it is drawn whole.
    void render_frame(bool partial = false);

    // All of these expect the context to be current.
    void release_gl();
    void release_slots();
    void paint_error();

    // The parts of a frame, in drawing order.
    void sync_buffers(const Scene& scene);
    void draw_lit_pass(const Scene& scene);
    void draw_line_pass(const Scene& scene, std::size_t begin, std::size_t end);
    void clear_frame(const Scene& scene);
    // Copies the still part under the frame, drawing it first when it changed; false
    // when it cannot (no framebuffer), and the whole frame is then drawn.
    // region (device pixels from the top left) is what to copy; it becomes the
    // whole frame when the still part had to be drawn again.
    bool show_still_part(const Scene& scene, std::size_t moving, QRect& region);
    // Where the objects drawn over the still part lie, in device pixels from the
    // top left; false when one lies behind the eye, where no bound is sure.
    bool moving_bounds(const Scene& scene, std::size_t moving, QRect& bounds) const;
    void still_key(const Scene& scene, std::size_t moving, std::vector<std::uint32_t>& key) const;
    void draw_translucent_pass(const Scene& scene);
    void draw_point_pass(const Scene& scene);
    struct GpuSlot;
    void bind_slot(GpuSlot& slot, const SceneObject& object);
    void upload_geometry(GpuSlot& slot, const SceneObject& object);
    void draw_lines(GLuint vao, GLenum mode, GLint first, GLsizei count, const QMatrix4x4& model, Rgba color,
                    float width_px, bool antialiased);
    void draw_axes(TVector3f position, float length_m, float width_px);
    void draw_lit(GLuint vao, GLsizei count, GLenum index_type, const QMatrix4x4& model, const Material& front,
                  const Material& back, bool two_sided);

    Scene* scene_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    QTimer cadencer_;
    QElapsedTimer frame_done_;
    qint64 last_frame_ms_ = 0;    // how long the last render took
    bool dirty_ = true;           // a change waits to be drawn
    bool render_pending_ = true;  // the next paint renders instead of showing frame_
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<QOpenGLFramebufferObject> still_fbo_;
    std::vector<std::uint32_t> still_key_;  // what the still part was drawn from
    std::uint64_t still_renders_ = 0;
    bool context_tried_ = false;
    QImage frame_;                  // the last rendered picture
    bool partial_allowed_ = false;  // the frame being drawn may be partial
    QRect changed_;                 // what the last render changed, in device pixels
    QRect last_bounds_;             // where the moving objects were in it
    bool last_bounds_known_ = false;
    std::vector<std::uint8_t> readback_;  // the changed rows as read, bottom first
    std::uint64_t frames_rendered_ = 0;
    QString gl_error_;
    QPoint last_mouse_;
    Qt::MouseButton drag_button_ = Qt::NoButton;
};

}  // namespace scene
