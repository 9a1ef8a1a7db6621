// The REBA assessment window, a child window of the main window's scroll area.
#pragma once

#include <QMdiSubWindow>

class Treba : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Treba(QWidget* parent = nullptr);
};
