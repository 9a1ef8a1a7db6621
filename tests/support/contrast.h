// Contrast on the dark theme as the user sees it: from the widgets' pixels,
// so that style sheets count as much as palettes.
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace test_support {

inline double luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the picture have.
inline QColor dominant_colour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y) | 0xff000000u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// The contrast of a label's text against its background as the window
// paints them: the pixel that differs most from the background is the text's.
inline double painted_contrast(const QImage& image) {
    const QColor background = dominant_colour(image);
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(QColor::fromRgb(image.pixel(x, y)), background));
    return best;
}

// Every visible label with text in window: the names of those that read
// below 4.5:1 on their own background.
inline QStringList unreadable_labels(QWidget& window, int* checked = nullptr) {
    QStringList bad;
    const QImage whole = window.grab().toImage();
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().trimmed().isEmpty() || l->size().isEmpty())
            continue;
        const QRect place(l->mapTo(&window, QPoint(0, 0)), l->size());
        if (!whole.rect().contains(place))
            continue;  // scrolled out of sight
        const double c = painted_contrast(whole.copy(place));
        if (c < 4.5)
            bad << QStringLiteral("%1 \"%2\" %3").arg(l->objectName(), l->text().left(30)).arg(c, 0, 'f', 2);
        if (checked)
            ++*checked;
    }
    return bad;
}

}  // namespace test_support
