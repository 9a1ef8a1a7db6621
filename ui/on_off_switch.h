// The on/off slider switch of the windows' bars: a checkable button painted
// as a pill that reads "On" or "Off".
#pragma once

#include <QAbstractButton>

namespace ui {

class OnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnOffSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {54, 19}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ui
