// An OpenGL 3.3 core-profile view of a scene::Scene, with orbit and zoom navigation and a
// repaint cadencer.
#pragma once

#include "tracker/scene/scene_model.h"

#include <QElapsedTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class QMatrix4x4;
class QOpenGLShaderProgram;

namespace scene {

class SceneViewer : public QOpenGLWidget, protected QOpenGLExtraFunctions {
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
    // cadencer is stopped. Frames are thus never drawn above the cadence.
    void request_repaint();

    // Repaints completed since the viewer was created; a window turns the difference over a
    // second into a frame rate.
    std::uint64_t frames_rendered() const { return frames_rendered_; }

    // Empty while the view renders; otherwise why it cannot, as shown in the view.
    QString gl_error() const { return gl_error_; }

    // Where a scene point appears in widget coordinates (logical pixels), for the current
    // camera and size; the result lies outside the widget for points off screen or behind
    // the camera.
    QPointF map_to_widget(TVector3f point) const;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Renderer;

    void cadence();
    void frame_swapped();

    // All of these expect the context to be current.
    void release_gl();
    void release_slots();
    void paint_error();

    // The parts of a frame, in drawing order.
    void sync_buffers(const Scene& scene);
    void draw_lit_pass(const Scene& scene);
    void draw_line_pass(const Scene& scene);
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
    QElapsedTimer frame_requested_;  // valid from a cadence request until its frame is swapped
    QElapsedTimer frame_done_;
    qint64 last_frame_ms_ = 0;
    // frameSwapped also comes whenever the window is composed for another
    // widget's repaint; only a swap after our own paint ends a frame.
    bool painted_ = false;
    std::uint64_t frames_rendered_ = 0;
    QString gl_error_;
    QMetaObject::Connection context_gone_;
    QPoint last_mouse_;
    Qt::MouseButton drag_button_ = Qt::NoButton;
};

}  // namespace scene
