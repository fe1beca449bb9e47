/*
 * Builds the loop mode dialog and keeps its widgets in step with a working copy of the schedule.
 * Prepare copies Value into work_, and each tab selects one pair of work_ through Current(). The
 * yes/no, mode and picker handlers write into that pair, and RefreshDescription then redraws the
 * text from work_. Only btnOkClick copies work_ back into Value, and only after LoopDialogOk
 * accepts it, so Cancel leaves Value as it was. While the code itself moves the tab or sets
 * pickers it raises updating_, which makes the tab and picker handlers do nothing.
 */
#include "dialogs/ChooseLoopModeFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/SchedulePageRules.h"
#include "dialogs/DialogService.h"
#include "dialogs/OkCancelRow.h"
#include "schedule/ScheduleText.h"
#include "schedule/SunTable.h"
#include "util/DateTime.h"

namespace brellis {

namespace {

// Only the hour and minute are kept; the date and seconds are dropped.
QTime TimeOf(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QTime(p.hour, p.minute);
}

// Converts back to a time-of-day value, again without seconds.
TDateTime ValueOf(const QTime& t) {
    return EncodeTime(t.hour(), t.minute());
}

QString HourMinute(TDateTime value) {
    return TimeOf(value).toString(QStringLiteral("hh:mm"));
}

// The tables run by mode 0..6 and line up row for row. Mode 0 is the day's standard time (sunset
// on the on side, sunrise on the off side) and has no picker, hence the empty picker names.
const char* const kOnNames[7] = {"rbStdOnTime", "rbCustomOnTime", "rbRelativeOnTime", "rbBSDOnTime",
                                 "rbASDOnTime", "rbBSROnTime",    "rbASROnTime"};
const char* const kOffNames[7] = {"rbStdOffTime", "rbCustomOffTime", "rbRelativeOffTime", "rbBSDOffTime",
                                  "rbASDOffTime", "rbBSROffTime",    "rbASROffTime"};
const char* const kOnPickerNames[7] = {
    "", "dtpOnTime", "dtpRelativeOnTime", "dtpBSDOnTime", "dtpASDOnTime", "dtpBSROnTime", "dtpASROnTime"};
const char* const kOffPickerNames[7] = {"",
                                        "dtpOffTime",
                                        "dtpRelativeOffTime",
                                        "dtpBSDOffTime",
                                        "dtpASDOffTime",
                                        "dtpBSROffTime",
                                        "dtpASROffTime"};
const char* const kOnCaptions[7] = {"日落时间", "指定时刻", "距上次关灯", "日落之前",
                                    "日落以后", "日出之前", "日出以后"};
const char* const kOffCaptions[7] = {"日出时间", "指定时刻", "距开灯时间", "日落之前",
                                     "日落以后", "日出之前", "日出以后"};

} // namespace

TfrmChooseLoopMode::TfrmChooseLoopMode(QWidget* parent) : QDialog(parent) {
    setObjectName("TfrmChooseLoopMode");
    setWindowTitle(QStringLiteral("普通回路开关灯方式设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ResetLoop(Value);

    auto* root = new QVBoxLayout(this);
    tcLoopMode = new QTabBar(this);
    tcLoopMode->setObjectName("tcLoopMode");
    tcLoopMode->setExpanding(false);
    // The full number of tabs at first; YesNoClick trims or extends them through Rebuild once a
    // record is loaded.
    for (int j = 1; j <= kPairsPerLoop; ++j)
        tcLoopMode->addTab(QStringLiteral("第%1次开灯").arg(j));
    root->addWidget(tcLoopMode);

    auto* yesNo = new QHBoxLayout;
    lblYesNo = new QLabel(QStringLiteral("是否开灯:"), this);
    lblYesNo->setObjectName("lblYesNo");
    rbYes = new QRadioButton(QStringLiteral("是"), this);
    rbYes->setObjectName("rbYes");
    rbNo = new QRadioButton(QStringLiteral("否"), this);
    rbNo->setObjectName("rbNo");
    // Only a starting state: Prepare, through TabChanged, sets the radio from the first pair.
    rbNo->setChecked(true);
    lblYesNo->setBuddy(rbYes);
    yesNo->addWidget(lblYesNo);
    yesNo->addWidget(rbYes);
    yesNo->addWidget(rbNo);
    yesNo->addStretch(1);
    root->addLayout(yesNo);

    pnlTimes = new QWidget(this);
    pnlTimes->setObjectName("pnlTimes");
    auto* times = new QHBoxLayout(pnlTimes);
    times->setContentsMargins(0, 0, 0, 0);
    // Builds one side. The radio ids and array slots are the mode numbers, and mode 0 gets no
    // picker, so pickers[0] stays null.
    auto makeSide = [this](bool on) {
        auto* group =
            new QGroupBox(on ? QStringLiteral(" 开灯时间: ") : QStringLiteral(" 关灯时间: "), pnlTimes);
        group->setObjectName(on ? "gbOnTime" : "gbOffTime");
        auto* grid = new QGridLayout(group);
        auto* std = new QLabel(group);
        std->setObjectName(on ? "lblStdOn" : "lblStdOff");
        grid->addWidget(std, 0, 0, 1, 2);
        auto& radios = on ? onRadios : offRadios;
        auto& pickers = on ? onPickers : offPickers;
        auto* buttons = new QButtonGroup(group);
        for (int m = 0; m <= 6; ++m) {
            radios[m] = new QRadioButton(QString::fromUtf8(on ? kOnCaptions[m] : kOffCaptions[m]), group);
            radios[m]->setObjectName(on ? kOnNames[m] : kOffNames[m]);
            buttons->addButton(radios[m], m);
            grid->addWidget(radios[m], m + 1, 0);
            connect(radios[m], &QRadioButton::clicked, this, [this, on, m] { ModeClick(on, m); });
            if (m == 0)
                continue;
            pickers[m] = new QTimeEdit(group);
            pickers[m]->setObjectName(on ? kOnPickerNames[m] : kOffPickerNames[m]);
            pickers[m]->setDisplayFormat(QStringLiteral("HH:mm"));
            // "开灯 指定时刻" and "关灯 指定时刻": the two sides' pickers must not sound alike.
            pickers[m]->setAccessibleName((on ? QStringLiteral("开灯 ") : QStringLiteral("关灯 ")) +
                                          radios[m]->text());
            grid->addWidget(pickers[m], m + 1, 1);
            // timeChanged also fires when code sets a time; PickerChanged ignores those through
            // updating_.
            connect(pickers[m], &QTimeEdit::timeChanged, this, [this, on, m] { PickerChanged(on, m); });
        }
        // Kept in members because the input-control boxes are placed in these groups and the
        // labels get today's times below.
        if (on) {
            gbOnTime = group;
            lblStdOn = std;
        } else {
            gbOffTime = group;
            lblStdOff = std;
        }
        return group;
    };
    times->addWidget(makeSide(true));
    times->addWidget(makeSide(false));
    root->addWidget(pnlTimes);

    // Both boxes are children of the groups but not in their grids, and they start hidden;
    // cbInCtrl appears only while cbInCtrlEn is ticked.
    cbInCtrl = new QCheckBox(QStringLiteral("开灯端控"), gbOnTime);
    cbInCtrl->setObjectName("cbInCtrl");
    cbInCtrl->hide();
    cbInCtrlEn = new QCheckBox(QStringLiteral("输入端控制功能启用"), gbOffTime);
    cbInCtrlEn->setObjectName("cbInCtrlEn");
    cbInCtrlEn->hide();

    gbDetails = new QGroupBox(QStringLiteral(" 当前开关灯方式描述: "), this);
    gbDetails->setObjectName("gbDetails");
    auto* details = new QVBoxLayout(gbDetails);
    lblLoopModeString = new QLabel(QStringLiteral("无可用信息."), gbDetails);
    lblLoopModeString->setObjectName("lblLoopModeString");
    lblLoopModeString->setWordWrap(true);
    lblLoopModeString->setMinimumHeight(lblLoopModeString->fontMetrics().height() * 3);
    details->addWidget(lblLoopModeString);
    root->addWidget(gbDetails);

    root->addLayout(MakeOkCancelRow(this, btnOk, btnCancel));
    btnOk->setText(QStringLiteral("确认"));
    btnCancel->setText(QStringLiteral("取消"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, &TfrmChooseLoopMode::btnOkClick);
    // Wide enough for its whole title in the title bar.
    setMinimumWidth(WidthForTitle(*this));

    // Mode 0's times for today, as hh:mm.
    lblStdOn->setText(QStringLiteral("(今天标准开灯时间是:") + HourMinute(SunsetTime()) + ")");
    lblStdOff->setText(QStringLiteral("(今天标准关灯时间是:") + HourMinute(SunriseTime()) + ")");

    // Only the user's tab changes reload the pair; Prepare and Rebuild change the tab under
    // updating_.
    connect(tcLoopMode, &QTabBar::currentChanged, this, [this] {
        if (!updating_)
            TabChanged();
    });
    connect(cbInCtrlEn, &QCheckBox::toggled, this, [this] { cbInCtrl->setVisible(cbInCtrlEn->isChecked()); });
    // Ticking sets Saving on the shown pair only while that pair is in use; unticking leaves
    // Saving as it is.
    connect(cbInCtrl, &QCheckBox::clicked, this, [this] {
        if (rbYes->isChecked() && cbInCtrl->isChecked())
            Current().Saving = true;
    });
    connect(rbYes, &QRadioButton::clicked, this, &TfrmChooseLoopMode::YesNoClick);
    connect(rbNo, &QRadioButton::clicked, this, &TfrmChooseLoopMode::YesNoClick);

    setTabOrder(tcLoopMode, rbYes);
    setTabOrder(rbYes, rbNo);
    // The dialog is as large as what it shows: an unused pair ("否") hides the time panels and the
    // dialog closes up around the description instead of keeping an empty box.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmChooseLoopMode::Prepare() {
    work_ = Value;
    // setCurrentIndex signals only when the index changes, so the handler is held off and
    // TabChanged is called directly. This way the first pair loads even when tab 0 was already
    // current.
    updating_ = true;
    tcLoopMode->setCurrentIndex(0);
    updating_ = false;
    TabChanged();
    RefreshDescription();
}

// Each showing starts again from Value, dropping edits left over from an earlier showing that
// ended with Cancel.
int TfrmChooseLoopMode::exec() {
    Prepare();
    return QDialog::exec();
}

TOnceOnOffInfo& TfrmChooseLoopMode::Current() {
    // With no tabs, currentIndex is -1 and the first pair is used. The reference points into
    // work_, so writes through it edit the working copy.
    return work_.Pairs[static_cast<std::size_t>(std::max(0, tcLoopMode->currentIndex()))];
}

void TfrmChooseLoopMode::TabChanged() {
    const int k = tcLoopMode->currentIndex();
    lblYesNo->setText(k == 0 ? QStringLiteral("是否开灯: ") : QStringLiteral("是否启用: "));
    // The relative on mode (距上次关灯) is offered from the second pair on.
    onRadios[kModeRelative]->setEnabled(k != 0);
    (Current().IsUsed ? rbYes : rbNo)->setChecked(true);
    // setChecked does not emit clicked, so the pair's used state is applied by calling YesNoClick
    // directly.
    YesNoClick();
}

void TfrmChooseLoopMode::Rebuild(int tabs, int index) {
    updating_ = true;
    while (tcLoopMode->count() > tabs)
        tcLoopMode->removeTab(tcLoopMode->count() - 1);
    while (tcLoopMode->count() < tabs)
        tcLoopMode->addTab(QStringLiteral("第%1次开灯").arg(tcLoopMode->count() + 1));
    tcLoopMode->setCurrentIndex(index);
    updating_ = false;
}

void TfrmChooseLoopMode::YesNoClick() {
    const int k = tcLoopMode->currentIndex();
    const bool yes = rbYes->isChecked();
    pnlTimes->setVisible(yes);
    // Returns the number of tabs to show, which Rebuild applies at the end.
    const int tabs = LoopDialogYesNo(work_, k, yes);
    if (yes) {
        cbInCtrl->setVisible(cbInCtrlEn->isChecked());
        const TOnceOnOffInfo p = Current();
        // Pickers are filled under updating_ so that PickerChanged does not write them back. The
        // picker of the pair's mode gets the pair's time, and every other picker gets 01:00.
        updating_ = true;
        for (int m = 1; m <= 6; ++m) {
            onPickers[m]->setTime(
                TimeOf(m == p.OnTimeMode ? NightKey(p.OnTime) : NightKey(EncodeTime(1, 0))));
            offPickers[m]->setTime(
                TimeOf(m == p.OffTimeMode ? NightKey(p.OffTime) : NightKey(EncodeTime(1, 0))));
        }
        updating_ = false;
        // Modes outside 0..6 are clamped only to pick a radio button. setChecked emits no click,
        // so ShowMode is called directly.
        onRadios[static_cast<std::size_t>(std::clamp(p.OnTimeMode, 0, 6))]->setChecked(true);
        offRadios[static_cast<std::size_t>(std::clamp(p.OffTimeMode, 0, 6))]->setChecked(true);
        ShowMode(true, p.OnTimeMode);
        ShowMode(false, p.OffTimeMode);
    }
    // The tabs are rebuilt last, keeping k current, and under updating_ so TabChanged does not run
    // again.
    Rebuild(tabs, k);
    RefreshDescription();
}

// The selected mode's caption in navy bold, the others plain; only its picker can be edited.
void TfrmChooseLoopMode::ShowMode(bool onSide, int mode) {
    // pickers[0] is null, hence the m > 0 test below.
    auto& radios = onSide ? onRadios : offRadios;
    auto& pickers = onSide ? onPickers : offPickers;
    for (int m = 0; m <= 6; ++m) {
        QFont f = radios[m]->font();
        f.setBold(m == mode);
        radios[m]->setFont(f);
        radios[m]->setStyleSheet(m == mode ? QStringLiteral("color: navy;") : QString());
        if (m > 0)
            pickers[m]->setEnabled(m == mode);
    }
}

void TfrmChooseLoopMode::ModeClick(bool onSide, int mode) {
    auto& pickers = onSide ? onPickers : offPickers;
    ShowMode(onSide, mode);
    TOnceOnOffInfo& p = Current();
    (onSide ? p.OnTimeMode : p.OffTimeMode) = mode;
    // Mode 0 has no picker: its time is stored as 0 and no field takes the focus.
    if (mode == 0) {
        (onSide ? p.OnTime : p.OffTime) = 0;
        RefreshDescription();
        return;
    }
    // A radio button chosen with the arrow keys takes the focus back after its click, so the move to the
    // time field waits until that is done.
    QTimer::singleShot(0, pickers[mode], [picker = pickers[mode]] {
        if (picker->isEnabled())
            picker->setFocus(Qt::OtherFocusReason);
    });
    // The pair's mode now matches, so PickerChanged takes the shown picker's time into the pair.
    PickerChanged(onSide, mode);
}

void TfrmChooseLoopMode::PickerChanged(bool onSide, int mode) {
    if (updating_)
        return;
    TOnceOnOffInfo& p = Current();
    // Only the picker of the pair's chosen mode counts: with OnTimeMode 3, a change in on picker 1
    // is ignored.
    if ((onSide ? p.OnTimeMode : p.OffTimeMode) != mode)
        return;
    // Stored through NightKey, the same way YesNoClick shows it.
    const TDateTime t = NightKey(ValueOf((onSide ? onPickers : offPickers)[mode]->time()));
    (onSide ? p.OnTime : p.OffTime) = t;
    RefreshDescription();
}

void TfrmChooseLoopMode::RefreshDescription() {
    // A failed check shows its message in red in place of the description.
    const TScheduleCheck check = CheckPlainSchedule(work_);
    if (check.Ok) {
        lblLoopModeString->setText(QString::fromStdString(DescribeSchedule(work_)));
        lblLoopModeString->setStyleSheet(QStringLiteral("color: navy;"));
    } else {
        lblLoopModeString->setText(QString::fromStdString(check.Message));
        lblLoopModeString->setStyleSheet(QStringLiteral("color: red;"));
    }
}

void TfrmChooseLoopMode::btnOkClick() {
    const TLoopDialogOk ok = LoopDialogOk(work_);
    if (ok.Accepted) {
        Value = ok.Value;
        accept();
        return;
    }
    // On refusal the dialog stays open on the failing pair, clamped to the last tab. Because
    // updating_ is clear, a change of tab reloads that pair.
    tcLoopMode->setCurrentIndex(std::min(ok.FailingPair, tcLoopMode->count() - 1));
    ShowWarning(ok.Message);
}

} // namespace brellis
