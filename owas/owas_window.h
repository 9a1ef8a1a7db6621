// The OWAS assessment window, a top-level window of its own.
#pragma once

#include <QWidget>

class Towas : public QWidget {
    Q_OBJECT
public:
    explicit Towas(QWidget* parent = nullptr);
};
