// The depth view, a child window of the main window's scroll area.
#pragma once

#include <QMdiSubWindow>

class Tform_depth : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tform_depth(QWidget* parent = nullptr);
};
