/*
 * Builds labels without a parent, so the layout or widget that receives one takes ownership.
 */
#include "ui/labels.h"

#include <QLabel>

namespace ui {

QLabel* make_label(const QString& object_name, const QString& text, const QString& hint) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    if (!hint.isEmpty())
        label->setToolTip(hint);
    return label;
}

}  // namespace ui
