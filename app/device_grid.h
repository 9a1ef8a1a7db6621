// The main window's device grid: a header row and one row per sensor slot
// (id, detected, main-device choice, friendly name, name, status, tilt),
// showing what the main window's model holds.
#pragma once

#include <QWidget>

#include <array>

#include "app/main_window_model.h"
#include "sensors/sensor_table.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QSlider;

namespace app {

class DeviceGrid : public QWidget {
    Q_OBJECT
public:
    explicit DeviceGrid(QWidget* parent = nullptr);

    // Copies the model's rows and main-device choice into the widgets.
    void show_rows(const MainWindowModel& model);
    // Checks the row's main-device choice without reporting it.
    void check_main_quietly(int row);
    QSlider* tilt(int row) const { return rows_[static_cast<std::size_t>(row)].tilt; }
    QLabel* tilt_value(int row) const { return rows_[static_cast<std::size_t>(row)].tilt_value; }

Q_SIGNALS:
    // The user chose another main device.
    void main_device_chosen(int row);

private:
    struct Row {
        QLabel* device_id = nullptr;
        QLabel* detected = nullptr;
        QAbstractButton* main_device = nullptr;
        QLineEdit* friendly_name = nullptr;
        QLineEdit* name = nullptr;
        QLabel* status = nullptr;
        QSlider* tilt = nullptr;
        QLabel* tilt_value = nullptr;  // the angle in degrees, "-" without a sensor
    };
    static void show_tilt_value(Row& row);
    std::array<Row, sensors::kSlotCount> rows_{};
    QButtonGroup* main_device_group_ = nullptr;
};

}  // namespace app
