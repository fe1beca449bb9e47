// The loop mode dialog: the plain schedule of one loop, up to six on/off pairs, one tab each, the time mode
// of each side chosen by radio buttons with a time picker per mode, and the schedule described in words while
// it is edited. The caller sets Value, shows the dialog modally and reads Value back after OK.
#pragma once

#include <QDialog>

#include <array>

#include "schedule/OnOffInfo.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimeEdit;
class QWidget;

namespace brellis {

class TfrmChooseLoopMode : public QDialog {
    Q_OBJECT

public:
    explicit TfrmChooseLoopMode(QWidget* parent = nullptr);

    TOnOffInfo Value;
    // The record being edited (a copy of Value taken when the dialog is shown).
    const TOnOffInfo& WorkingCopy() const { return work_; }

    // Takes Value into the working copy and shows the first pair; exec() calls it too.
    void Prepare();
    int exec() override;

    QTabBar* tcLoopMode;
    QLabel* lblYesNo;
    QRadioButton* rbYes;
    QRadioButton* rbNo;
    QWidget* pnlTimes;
    QGroupBox* gbOnTime;
    QGroupBox* gbOffTime;
    QLabel* lblStdOn;
    QLabel* lblStdOff;
    std::array<QRadioButton*, 7> onRadios{}; // by mode 0..6
    std::array<QTimeEdit*, 7> onPickers{};   // by mode 1..6; [0] unused
    std::array<QRadioButton*, 7> offRadios{};
    std::array<QTimeEdit*, 7> offPickers{};
    QCheckBox* cbInCtrl;
    QCheckBox* cbInCtrlEn;
    QGroupBox* gbDetails;
    QLabel* lblLoopModeString;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void TabChanged();
    void YesNoClick();
    void ShowMode(bool onSide, int mode);
    void ModeClick(bool onSide, int mode);
    void PickerChanged(bool onSide, int mode);
    void RefreshDescription();
    void btnOkClick();
    TOnceOnOffInfo& Current();
    void Rebuild(int tabs, int index);

    TOnOffInfo work_;
    bool updating_ = false;
};

} // namespace brellis
