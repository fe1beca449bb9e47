// The run-parameter page (tab "运行参数"): the operator's location with its change button, and every
// setting the controller keeps, each with its read and write button, read and written all at once too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pages/Page.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brellis {

class RunParametersPage : public Page {
    Q_OBJECT

public:
    explicit RunParametersPage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override;

    QString ReadButtonName() const override { return QStringLiteral("btnReceiveAllOptions"); }
    void ShowReply(int item) override;
    void StartUp() override;

    // The light-control controls from the light-control byte (replies of items 97 and 113); whether light
    // control is on.
    bool ShowLightControl(std::uint8_t controlByte);
    // Called when a light-control reply says light control is off (the status line lives on another page).
    void OnLightControlDisabled(std::function<void()> handler) { lightControlDisabled_ = std::move(handler); }
    // Saves the weekday boxes into the settings file; the window calls it at shutdown.
    void SaveWeekdayBoxes();
    // lblLongLat from the stored location.
    void ShowLocation();

private:
    void CreateLocationGroup();
    void CreateSettings(QWidget* settings);
    void CreateHolidays(QBoxLayout* middle);

    bool Prepare() { return Host().PrepareCommand(); }
    // Runs a button's work; a check that fails shows its message and nothing is sent.
    void Guarded(const std::function<void()>& work);
    // Reads of one item (PrepareCommand first).
    void Read(int item);
    std::array<bool, 7> WeekendBoxes() const;
    // Asks about an empty weekend; false when the operator declines.
    bool ConfirmWeekend(std::uint8_t days);

    void btnChangeLongLatClick();
    void btnSendPerformModeClick();
    void btnSendWeekendsTypeClick();
    void btnSendCorrectionClick(bool on);
    void btnSendRtuClockClick();
    void btnSendLongitudeClick();
    void btnSendLatitudeClick();
    void cmbLightMeterControlByteChange(int index);
    void btnSendLightMeterControlByteClick();
    void btnSendOnOffLuxClick();
    void btnAddHolidayClick();
    void btnDeleteHolidayClick();
    void btnSendHolidaysListClick();
    void btnReceiveAllOptionsClick();
    void btnSendAllOptionsClick();

    std::function<void()> lightControlDisabled_;
    QGroupBox* gbLongLat = nullptr;
    QLabel* lblLongLat = nullptr;
    QPushButton* btnChangeLongLat = nullptr;

    QComboBox* cmbPerformMode = nullptr;
    std::array<QCheckBox*, 7> weekdayBoxes{}; // cbMonday .. cbSunday
    QLineEdit* edtStdOnCorrection = nullptr;
    QLineEdit* edtStdOffCorrection = nullptr;
    QLabel* lblRtuClock = nullptr;
    QLabel* lblRtuLongitude = nullptr;
    QLabel* lblRtuLongitudeValue = nullptr;
    QLabel* lblRtuLatitude = nullptr;
    QLabel* lblRtuLatitudeValue = nullptr;
    QComboBox* cmbLightMeterControlByte = nullptr;
    QComboBox* cmbLuxAlways = nullptr;
    QLabel* lblLuxOnOffDt = nullptr;
    QLineEdit* edtLuxOnOffDt = nullptr;
    QLabel* lblLuxOnOffDtMin = nullptr;
    QLineEdit* edtOnLux = nullptr;
    QLineEdit* edtOffLux = nullptr;
    QLineEdit* edtGaoDuJiaoOn = nullptr;
    QLineEdit* edtGaoDuJiaoOff = nullptr;
    QListWidget* lbHolidaysList = nullptr;
    QLineEdit* edtHolidaysList = nullptr;
};

} // namespace brellis
