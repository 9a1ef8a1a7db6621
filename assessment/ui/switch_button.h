// An on/off slider switch: a checkable button painted as a pill whose text is
// "On" or "Off" after its state.
#pragma once

#include <QAbstractButton>

namespace assessment_ui {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {84, 30}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace assessment_ui
