#include "app/device_grid.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include "ui/labels.h"

namespace app {

namespace {

// Control names of the device grid, row 1 to row 4.
constexpr std::array<const char*, sensors::kSlotCount> kIdLabels = {"Label3", "Label7", "Label9", "Label11"};
// Every name table is indexed by slot, so entry k must name the widget of the same row in each of
// them.
constexpr std::array<const char*, sensors::kSlotCount> kDetectedLabels = {"Label4", "Label8", "Label10", "Label12"};
// The numbers do not follow the rows: index 0 is RadioButton2 and index 1 is RadioButton1, and
// Edit2 and Edit1 below are swapped the same way. Sorting the entries would give the first two
// rows each other's names.
constexpr std::array<const char*, sensors::kSlotCount> kMainRadios = {"RadioButton2", "RadioButton1", "RadioButton3",
                                                                      "RadioButton4"};
constexpr std::array<const char*, sensors::kSlotCount> kFriendlyEdits = {"Edit2", "Edit1", "Edit3", "Edit4"};
constexpr std::array<const char*, sensors::kSlotCount> kNameEdits = {"Edit5", "Edit6", "Edit7", "Edit8"};
constexpr std::array<const char*, sensors::kSlotCount> kStatusLabels = {"Label17", "Label18", "Label19", "Label20"};
constexpr std::array<const char*, sensors::kSlotCount> kTiltBars = {"TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4"};

using ui::make_label;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DeviceGrid::DeviceGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("device_grid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList headers = {QStringLiteral("Device Id"),   QStringLiteral("Detected"),
                                 QStringLiteral("Main device"), QStringLiteral("Friendly Name"),
                                 QStringLiteral("Name"),        QStringLiteral("Status"),
                                 QStringLiteral("Angle")};
    for (int c = 0; c < headers.size(); ++c) {
        QLabel* header = make_label(QStringLiteral("header_%1").arg(c), headers[c]);
        QFont font = header->font();
        font.setBold(true);
        header->setFont(font);
        grid->addWidget(header, 0, c);
    }

    main_device_group_ = new QButtonGroup(this);
    main_device_group_->setExclusive(true);
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        Row& row = rows_[static_cast<std::size_t>(k)];
        row.device_id = make_label(QLatin1String(kIdLabels[k]), {}, QStringLiteral("Sensor Identifier"));
        row.detected = make_label(QLatin1String(kDetectedLabels[k]), {});
        auto* radio = new QRadioButton;
        radio->setObjectName(QLatin1String(kMainRadios[k]));
        main_device_group_->addButton(radio, k);
        row.main_device = radio;
        row.friendly_name = new QLineEdit;
        row.friendly_name->setObjectName(QLatin1String(kFriendlyEdits[k]));
        row.friendly_name->setToolTip(QStringLiteral("Friendly name of the device"));
        row.friendly_name->setReadOnly(true);
        row.name = new QLineEdit;
        row.name->setObjectName(QLatin1String(kNameEdits[k]));
        row.name->setToolTip(QStringLiteral("Assigned device name"));
        row.name->setReadOnly(true);
        row.name->setFrame(false);
        row.name->setMinimumWidth(160);
        row.status = make_label(QLatin1String(kStatusLabels[k]), {}, QStringLiteral("Device Status"));
        row.tilt = new QSlider(Qt::Horizontal);
        row.tilt->setObjectName(QLatin1String(kTiltBars[k]));
        row.tilt->setToolTip(QStringLiteral("Device tilt angle"));
        row.tilt->setRange(kTiltMin, kTiltMax);
        row.tilt->setMinimumWidth(110);
        row.tilt_value = make_label(QStringLiteral("label_tilt%1").arg(k + 1), QStringLiteral("-"),
                                    QStringLiteral("Device tilt angle"));
        row.tilt_value->setMinimumWidth(row.tilt_value->fontMetrics().horizontalAdvance(QStringLiteral("-27\u00b0")));
        row.tilt_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(row.tilt, &QSlider::valueChanged, this, [this, k] { show_tilt_value(rows_[std::size_t(k)]); });

        grid->addWidget(row.device_id, k + 1, 0);
        grid->addWidget(row.detected, k + 1, 1);
        grid->addWidget(radio, k + 1, 2, Qt::AlignHCenter);
        grid->addWidget(row.friendly_name, k + 1, 3);
        grid->addWidget(row.name, k + 1, 4);
        grid->addWidget(row.status, k + 1, 5);
        grid->addWidget(row.tilt, k + 1, 6);
        grid->addWidget(row.tilt_value, k + 1, 7);
    }
    connect(main_device_group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT main_device_chosen(id);
    });
}

void DeviceGrid::show_rows(const MainWindowModel& m) {
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        const DeviceRow& model_row = m.rows[static_cast<std::size_t>(k)];
        Row& row = rows_[static_cast<std::size_t>(k)];
        row.device_id->setText(qs(model_row.device_id));
        row.detected->setText(qs(model_row.detected));
        row.main_device->setEnabled(model_row.main_enabled);
        row.friendly_name->setText(qs(model_row.friendly_name));
        row.friendly_name->setEnabled(model_row.friendly_enabled);
        row.name->setText(qs(model_row.name));
        row.status->setText(qs(model_row.status));
        {
            const QSignalBlocker block(row.tilt);
            row.tilt->setValue(model_row.tilt);
        }
        row.tilt->setEnabled(model_row.tilt_enabled);
        show_tilt_value(row);
    }
    if (QAbstractButton* chosen = main_device_group_->button(m.main_row); chosen && !chosen->isChecked())
        chosen->setChecked(true);
}

void DeviceGrid::show_tilt_value(Row& row) {
    row.tilt_value->setText(!row.tilt->testAttribute(Qt::WA_ForceDisabled)
                                ? QStringLiteral("%1\u00b0").arg(row.tilt->value())
                                : QStringLiteral("-"));
}

void DeviceGrid::check_main_quietly(int row) {
    if (QAbstractButton* radio = main_device_group_->button(row); radio && !radio->isChecked()) {
        // Blocks the group and not the button: the group still unchecks the previous row, but
        // idToggled, and with it main_device_chosen, stays silent.
        const QSignalBlocker block(main_device_group_);
        radio->setChecked(true);
    }
}

}  // namespace app
