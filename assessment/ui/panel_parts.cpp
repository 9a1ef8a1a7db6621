#include "assessment/ui/panel_parts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace assessment_ui {

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QColor qcolour(platform::Rgb8 c) { return QColor(c.r, c.g, c.b); }

QString panel_style() {
    return QString::fromLatin1(R"(
QFrame[card="true"] { background: #ffffff; border: 1px solid #d5dbe3; border-radius: 6px; }
QFrame#Panel1 { background: #ffffff; border: 1px solid #8a96a3; border-radius: 6px; }
QLabel[role="title"] { font-weight: 600; color: #24313f; font-size: 11pt; }
QLabel[role="caption"] { color: #5a6775; }
QLabel[role="thumb"] { background: #1b2430; border: 1px solid #3b4754; }
)");
}

QLabel* make_label(const QString& name, const QString& text, const char* role) {
    auto* l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (role)
        l->setProperty("role", QString::fromUtf8(role));
    return l;
}

QPushButton* make_button(const QString& name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

QSpinBox* make_spin(const QString& name, int min, int max, int value, const QString& hint) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(value);
    s->setToolTip(hint);
    return s;
}

QVBoxLayout* make_card(QFrame* frame, const QString& name, const QString& title) {
    frame->setObjectName(name);
    frame->setProperty("card", true);
    auto* body = new QVBoxLayout(frame);
    body->setContentsMargins(10, 8, 10, 10);
    body->setSpacing(6);
    if (!title.isEmpty())
        body->addWidget(make_label(name + QStringLiteral("_title"), title, "title"));
    return body;
}

QFrame* card(const QString& name, const QString& title, QVBoxLayout*& body) {
    auto* frame = new QFrame;
    body = make_card(frame, name, title);
    return frame;
}

QVBoxLayout* make_thresholds_frame(QFrame* frame, const QString& title_name) {
    frame->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(make_label(title_name, QStringLiteral("Thresholds"), "title"));
    return layout;
}

void add_close_button(QFrame* frame, QVBoxLayout* layout) {
    auto* ok = make_button(QStringLiteral("Button3"), QStringLiteral("Ok"), QStringLiteral("Close panel"));
    QObject::connect(ok, &QPushButton::clicked, frame, &QWidget::hide);
    layout->addWidget(ok, 0, Qt::AlignRight);
    frame->adjustSize();
}

QLabel* add_thumbnail(QHBoxLayout* row, const QString& name, const QString& caption) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    QLabel* picture = make_label(name, QString(), "thumb");
    picture->setFixedSize(140, 105);
    picture->setScaledContents(true);
    box->addWidget(picture);
    auto* c = make_label(name + QStringLiteral("_caption"), caption, "caption");
    c->setAlignment(Qt::AlignCenter);
    box->addWidget(c);
    row->addLayout(box);
    return picture;
}

void show_picture(QLabel* thumbnail, const QImage& picture) {
    thumbnail->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

QGroupBox* plane_boxes(const QString& title, int columns, std::array<QCheckBox*, 4>& boxes) {
    auto* group = new QGroupBox(title);
    group->setObjectName(QStringLiteral("planes_box"));
    auto* layout = new QGridLayout(group);
    const std::array<QString, 4> names = {QStringLiteral("Sagital Plane"), QStringLiteral("Frontal Plane"),
                                          QStringLiteral("Trunk Plane"), QStringLiteral("Trunk Sagital")};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(names[static_cast<std::size_t>(i)]);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        boxes[static_cast<std::size_t>(i)] = box;
        layout->addWidget(box, i / columns, i % columns);
    }
    return group;
}

geometry::PlaneVisibility plane_visibility(const std::array<QCheckBox*, 4>& boxes) {
    geometry::PlaneVisibility v;
    v.sagital = boxes[0]->isChecked();
    v.frontal = boxes[1]->isChecked();
    v.troncofrontal = boxes[2]->isChecked();
    v.troncosagital = boxes[3]->isChecked();
    return v;
}

}  // namespace assessment_ui
