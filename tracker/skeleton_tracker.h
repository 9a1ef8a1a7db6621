// The skeleton tracker window, a child window of the main window's scroll area.
#pragma once

#include <QMdiSubWindow>

class Tskeleton_tracker : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Tskeleton_tracker(QWidget* parent = nullptr);
};
