#include "assessment/ui/posture_figure.h"

#include <QPainter>
#include <QPolygonF>

#include <vector>

namespace assessment_ui {
namespace {

// A stick figure in a 100 x 130 box, y down, the floor at y = 122.
struct Figure {
    QPointF head, neck, sh_l, sh_r, el_l, el_r, ha_l, ha_r;
    QPointF hip, hp_l, hp_r, kn_l, kn_r, ft_l, ft_r;
    char accent = 'T';   // 'T' trunk, 'A' arms, 'L' legs
    bool twist = false;  // a turning arrow round the trunk
    bool chair = false;
    bool motion = false;  // speed lines behind the figure
    bool side = false;    // side view: feet get a toe
};

// Front view, standing upright, arms down.
Figure front() {
    Figure f;
    f.head = {50, 24};
    f.neck = {50, 37};
    f.sh_l = {38, 39};
    f.sh_r = {62, 39};
    f.el_l = {35, 58};
    f.el_r = {65, 58};
    f.ha_l = {34, 76};
    f.ha_r = {66, 76};
    f.hip = {50, 72};
    f.hp_l = {44, 72};
    f.hp_r = {56, 72};
    f.kn_l = {43, 97};
    f.kn_r = {57, 97};
    f.ft_l = {42, 122};
    f.ft_r = {58, 122};
    return f;
}

// Side view facing right, standing upright.
Figure side() {
    Figure f;
    f.side = true;
    f.head = {48, 24};
    f.neck = f.sh_l = f.sh_r = {48, 37};
    f.el_l = f.el_r = {50, 57};
    f.ha_l = f.ha_r = {52, 75};
    f.hip = f.hp_l = f.hp_r = {48, 72};
    f.kn_l = f.kn_r = {49, 97};
    f.ft_l = f.ft_r = {48, 122};
    return f;
}

// Side view, trunk bent forward from the hips.
Figure bent() {
    Figure f = side();
    f.hip = f.hp_l = f.hp_r = {36, 72};
    f.neck = f.sh_l = f.sh_r = {66, 50};
    f.head = {78, 44};
    f.el_l = f.el_r = {68, 69};
    f.ha_l = f.ha_r = {70, 87};
    f.kn_l = f.kn_r = {38, 97};
    f.ft_l = f.ft_r = {37, 122};
    return f;
}

Figure figure(const QString& name) {
    const char segment = name.isEmpty() ? 'T' : name.at(0).toLatin1();
    const int digit = name.mid(1).toInt();
    Figure f = front();
    if (segment == 'T') {
        switch (digit) {
        case 2: f = bent(); break;
        case 3:
            f.neck = {58, 38};
            f.head = {62, 25};
            f.sh_l = {46, 36};
            f.sh_r = {70, 42};
            f.el_l = {44, 55};
            f.el_r = {71, 61};
            f.ha_l = {44, 73};
            f.ha_r = {71, 79};
            f.twist = true;
            break;
        case 4:
            f = bent();
            f.twist = true;
            break;
        default: f = side(); break;
        }
        f.accent = 'T';
    } else if (segment == 'A') {
        if (digit >= 2) {
            f.el_r = {68, 22};
            f.ha_r = {70, 5};
        }
        if (digit >= 3) {
            f.el_l = {32, 22};
            f.ha_l = {30, 5};
        }
        f.accent = 'A';
    } else {
        switch (digit) {
        case 1:
            f = side();
            f.chair = true;
            f.hip = f.hp_l = f.hp_r = {36, 82};
            f.neck = f.sh_l = f.sh_r = {38, 47};
            f.head = {39, 33};
            f.el_l = f.el_r = {44, 66};
            f.ha_l = f.ha_r = {58, 70};
            f.kn_l = f.kn_r = {62, 82};
            f.ft_l = f.ft_r = {62, 122};
            break;
        case 3:  // standing on one straight leg, the other lifted
            f.kn_r = {63, 93};
            f.ft_r = {66, 110};
            break;
        case 4:  // squatting on both bent knees
            f = side();
            f.hip = f.hp_l = f.hp_r = {40, 90};
            f.neck = f.sh_l = f.sh_r = {56, 58};
            f.head = {63, 46};
            f.el_l = f.el_r = {64, 76};
            f.ha_l = f.ha_r = {74, 86};
            f.kn_l = f.kn_r = {64, 100};
            f.ft_l = f.ft_r = {48, 122};
            break;
        case 5:  // standing on one bent knee, the other foot lifted behind
            f = side();
            f.hip = f.hp_l = f.hp_r = {44, 80};
            f.neck = f.sh_l = f.sh_r = {50, 45};
            f.head = {53, 31};
            f.el_l = f.el_r = {56, 63};
            f.ha_l = f.ha_r = {62, 79};
            f.kn_r = {58, 100};
            f.ft_r = {48, 122};
            f.kn_l = {42, 104};
            f.ft_l = {24, 106};
            break;
        case 6:  // kneeling on one knee
            f = side();
            f.hip = f.hp_l = f.hp_r = {44, 86};
            f.neck = f.sh_l = f.sh_r = {46, 50};
            f.head = {48, 36};
            f.el_l = f.el_r = {52, 69};
            f.ha_l = f.ha_r = {58, 85};
            f.kn_r = {66, 97};
            f.ft_r = {66, 122};
            f.kn_l = {44, 121};
            f.ft_l = {20, 121};
            break;
        case 7:  // walking
            f = side();
            f.motion = true;
            f.kn_r = {58, 97};
            f.ft_r = {66, 122};
            f.kn_l = {44, 98};
            f.ft_l = {32, 122};
            f.el_l = {42, 55};
            f.ha_l = {36, 71};
            f.el_r = {56, 56};
            f.ha_r = {64, 70};
            break;
        default: break;
        }
        f.accent = 'L';
    }
    return f;
}

}  // namespace

PostureFigure::PostureFigure(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setFixedSize(sizeHint());
}

void PostureFigure::paintEvent(QPaintEvent*) {
    const Figure f = figure(objectName());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(248, 250, 252));
    p.setPen(QColor(214, 220, 227));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const double s = std::min(width() / 100.0, height() / 130.0);
    p.translate((width() - 100 * s) / 2, (height() - 130 * s) / 2);
    p.scale(s, s);

    const QColor body(92, 104, 118), accent(26, 115, 232), furniture(170, 150, 120);
    auto pen = [](const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); };

    // Floor.
    p.setPen(pen(QColor(176, 184, 194), 2));
    p.drawLine(QPointF(8, 124), QPointF(92, 124));
    if (f.chair) {
        p.setPen(pen(furniture, 3));
        p.drawLine(QPointF(22, 86), QPointF(56, 86));
        p.drawLine(QPointF(24, 86), QPointF(24, 123));
        p.drawLine(QPointF(54, 86), QPointF(54, 123));
        p.drawLine(QPointF(22, 86), QPointF(22, 52));
    }
    if (f.motion) {
        p.setPen(pen(QColor(176, 184, 194), 2));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(8, 60 + i * 12), QPointF(22 - i * 3, 60 + i * 12));
    }

    struct Limb {
        char segment;
        QPolygonF points;
    };
    std::vector<Limb> limbs = {
        {'L', QPolygonF({f.hip, f.hp_l, f.kn_l, f.ft_l})},
        {'A', QPolygonF({f.neck, f.sh_l, f.el_l, f.ha_l})},
        {'T', QPolygonF({f.hip, f.neck})},
        {'L', QPolygonF({f.hip, f.hp_r, f.kn_r, f.ft_r})},
        {'A', QPolygonF({f.neck, f.sh_r, f.el_r, f.ha_r})},
    };
    if (f.side) {
        limbs.push_back({'L', QPolygonF({f.ft_l, f.ft_l + QPointF(7, 0)})});
        limbs.push_back({'L', QPolygonF({f.ft_r, f.ft_r + QPointF(7, 0)})});
    } else {
        limbs.push_back({'T', QPolygonF({f.hp_l, f.hp_r})});
    }
    p.setBrush(Qt::NoBrush);
    // The assessed segment goes on top so that nothing hides it.
    for (bool accented : {false, true}) {
        for (const Limb& l : limbs) {
            if ((l.segment == f.accent) != accented)
                continue;
            p.setPen(pen(accented ? accent : body, 5));
            p.drawPolyline(l.points);
        }
        if (accented == (f.accent == 'T')) {
            p.setPen(Qt::NoPen);
            p.setBrush(accented ? accent : body);
            p.drawEllipse(f.head, 8, 8);
            p.setBrush(Qt::NoBrush);
        }
    }

    if (f.twist) {
        // A turning arrow round the middle of the trunk.
        const QPointF c = (f.hip + f.neck) / 2;
        const QRectF ring(c.x() - 16, c.y() - 6, 32, 12);
        p.setPen(pen(QColor(214, 69, 65), 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring, 200 * 16, 280 * 16);
        const QPointF tip(ring.center().x() + 16 * std::cos(qDegreesToRadians(120.0)),
                          ring.center().y() - 6 * std::sin(qDegreesToRadians(120.0)));
        p.setBrush(QColor(214, 69, 65));
        p.setPen(Qt::NoPen);
        QPolygonF head;
        head << tip + QPointF(-5, -1) << tip + QPointF(2, -4) << tip + QPointF(1, 3);
        p.drawPolygon(head);
    }
}

}  // namespace assessment_ui
