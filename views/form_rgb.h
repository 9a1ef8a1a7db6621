// The colour view, a child window of the main window's scroll area.
#pragma once

#include <QMdiSubWindow>

class Tform_rgb : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tform_rgb(QWidget* parent = nullptr);
};
