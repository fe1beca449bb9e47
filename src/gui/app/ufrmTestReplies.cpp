// The main window's side of controller replies: the data monitor, the values a reply shows on the pages
// (message 1235), and the one-second timer with the status line and the daily sending's due check.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "app/MainWindowRules.h"
#include "app/ufrmTest.h"
#include "comm/Connection.h"
#include "pages/AutoRunPage.h"
#include "protocol/ItemCatalogue.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/Strings.h"

namespace brellis {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The lines a text becomes in the monitor: every line break (CR LF, LF or CR) starts a new line.
QStringList MonitorLines(const std::string& text) {
    QString s = Q(text);
    // CR LF is folded first, because folding lone CRs first would turn each CR LF into two breaks
    // and an empty line. A text that ends in a break leaves an empty last line, since split keeps
    // empty parts.
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s.split('\n');
}

} // namespace

void TfrmTest::AddMonitorLine(const std::string& text) {
    const QStringList lines = MonitorLines(text);
    for (const QString& line : lines) {
        // The limit is checked before each line rather than once per text, so a long text can
        // clear the monitor part-way and keep only its later lines. monitorLines_ counts the lines
        // since the last clear and restarts at zero with it.
        if (MonitorMustClear(monitorLines_)) {
            memMessages->clear();
            monitorLines_ = 0;
        }
        memMessages->appendPlainText(line);
        ++monitorLines_;
    }
    // Moving the cursor to the end once all lines are in scrolls the newest line into view.
    memMessages->moveCursor(QTextCursor::End);
    memMessages->ensureCursorVisible();
}

void TfrmTest::memMessagesDblClick() {
    // The note written is the one for the new state: when other terminals were shown, the off note
    // follows.
    const bool wasOn = showOtherTerminals_;
    showOtherTerminals_ = !showOtherTerminals_;
    AddMonitorLine(wasOn ? kOtherTerminalsOff : kOtherTerminalsOn);
}

void TfrmTest::HandleRtuData(int item, std::intptr_t lParam) {
    // A timeout reply shows nothing but still reaches the signal at the end. An item that has its
    // own page is handed to that page, and only items without one are shown by this window.
    if (lParam != kTimeoutParam && PageOfItem(item) != nullptr) {
        PageOfItem(item)->ShowReply(item);
    } else if (lParam != kTimeoutParam) {
        const RtuData& d = state_->Data;
        const TRtu4Parameters& params = d.Rtu42Params;
        // Controls of pages that are not there yet are skipped.
        auto edit = [this](const char* name, const QString& text) {
            if (auto* e = findChild<QLineEdit*>(name))
                e->setText(text);
        };
        auto label = [this](const char* name, const QString& text) {
            if (auto* l = findChild<QLabel*>(name))
                l->setText(text);
        };
        // Bit n-1 sets box prefix+n: bits 0x0005 tick boxes 1 and 3 and untick every other box of
        // that prefix that exists.
        auto tickBoxes = [this](const char* prefix, std::uint16_t bits) {
            for (int n = 1; n <= 16; ++n)
                if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(prefix) + QString::number(n)))
                    box->setChecked((bits >> (n - 1)) & 1);
        };
        // Item 50 carries all three themes, 52..54 one each.
        const std::pair<int, int> themeItems[] = {{kItemNormalTheme, kThemeNormal},
                                                  {kItemWeekendTheme, kThemeWeekend},
                                                  {kItemHolidayTheme, kThemeHoliday}};
        // Each matching table is copied into PageThemes at the slot numbered by its theme.
        for (const auto& [themeItem, theme] : themeItems)
            if (item == kItemOnOffTimes || item == themeItem)
                d.Rtu42TimeTable.Table(theme).ToTheme(state_->PageThemes[static_cast<std::size_t>(theme)]);
        switch (item) {
        case kItemOnCorrection:
            edit("edtStdOnCorrection", QString::number(params.OnCorrection()));
            break;
        case kItemOffCorrection:
            edit("edtStdOffCorrection", QString::number(params.OffCorrection()));
            break;
        case kItemWorkTable: {
            QString text = Q(d.Rtu42WorkTable.ToText());
            text.replace("\r\n", "\n");
            memTimeStatusTable->setPlainText(text);
            break;
        }
        case kItemRunMode:
            // A mode beyond the combo's entries selects nothing (-1) rather than a wrong entry:
            // with three entries, mode 5 leaves the combo empty.
            cmbPerformMode->setCurrentIndex(
                params.PerformMode() < cmbPerformMode->count() ? params.PerformMode() : -1);
            break;
        case kItemWeekendDays:
            // Day d (1..7) reads bit d, bit 0 is not used, and box d-1 shows it: WeekendDays 0x82
            // ticks the first and seventh boxes.
            for (int day = 1; day <= 7; ++day)
                weekdayBoxes[static_cast<std::size_t>(day - 1)]->setChecked((params.WeekendDays() >> day) &
                                                                            1);
            break;
        case kItemRunningTheme:
            edit("edtCurrentThemeId", Q(RunningThemeName(d.Rtu42TimeTable.CurrentThemeId())));
            break;
        case kItemRtuClock:
            lblRtuClock->setText(
                Q(RtuClockText(d.Rtu42TimeTable.CurrentDateTime(), d.Rtu42TimeTable.RtuWeek())));
            break;
        case kItemLightControl:
        case kItemLoopInputs: {
            // Both items share this handling, so either reply refreshes the light-control
            // controls.
            const LightControlView v = LightControlOf(params.LightControl());
            cmbLightMeterControlByte->setCurrentIndex(v.UseLightIndex);
            for (const char* name : {"cmbLuxAlways", "edtLuxOnOffDt", "lblLuxOnOffDt", "lblLuxOnOffDtMin"})
                if (auto* w = findChild<QWidget*>(name))
                    w->setVisible(v.DetailsShown);
            // The combo and the lead minutes are set only while the details are shown.
            if (auto* c = findChild<QComboBox*>("cmbLuxAlways"); c != nullptr && v.DetailsShown)
                c->setCurrentIndex(v.LuxAlwaysIndex);
            if (v.DetailsShown)
                edit("edtLuxOnOffDt", Q(v.LeadMinutes));
            // A light-control reply only tells that light control is off; a loop-input reply tells the level.
            if (auto* status = findChild<QLineEdit*>("edtLightMeterStatus");
                status != nullptr && (item == kItemLoopInputs || !v.DetailsShown)) {
                const LightLevelView level = LightLevelOf(params.LightControl(), d.Rtu42Status.LightByte());
                status->setText(Q(level.Text));
                // A warning level is shown in red; otherwise the style is cleared.
                status->setStyleSheet(level.Warning ? QStringLiteral("color: red;") : QString());
            }
            if (item == kItemLoopInputs) {
                edit("edtLoopsStatus", Q(LoopBitsText(d.Rtu42Status.LoopInputs())));
                // Only the low eight bits of LoopOutputs go in here, so 0x1234 shows as 0x34. A
                // loop-output reply writes the same field from all its bits with LoopBitsText.
                edit("edtFootStatus",
                     Q(InputBitsText(static_cast<std::uint8_t>(params.LoopOutputs() & 0xFF))));
            }
            break;
        }
        case kItemLoopOutputs:
            edit("edtFootStatus", Q(LoopBitsText(params.LoopOutputs())));
            break;
        case kItemVersion:
            memVersionInfo->setPlainText(Q(params.VersionText()));
            break;
        case kItemLastStart:
            edit("edtStartTime", Q(FormatDateTime(params.LastStartTime())));
            break;
        case kItemAlwaysOffLoops:
            tickBoxes("cbTempOff", params.AlwaysOffLoops());
            break;
        case kItemTempOnLoops:
            tickBoxes("cbTempOn", params.TempOnLoops());
            break;
        case kItemLongitude:
            label("lblRtuLongitudeValue", Q(FormatShortest(params.RtuLongitude())));
            break;
        case kItemLatitude:
            label("lblRtuLatitudeValue", Q(FormatShortest(params.RtuLatitude())));
            break;
        case kItemLightThresholds:
            // The high 16 bits are the on level and the low 16 the off level: 0x00C80064 shows 200
            // and 100.
            edit("edtOnLux", QString::number(params.LightThresholds() >> 16));
            edit("edtOffLux", QString::number(params.LightThresholds() & 0xFFFF));
            break;
        case kItemOnAngle:
            edit("edtGaoDuJiaoOn", Q(FormatShortest(params.OnAngle())));
            break;
        case kItemOffAngle:
            edit("edtGaoDuJiaoOff", Q(FormatShortest(params.OffAngle())));
            break;
        default:
            break;
        }
    }
    // Emitted for every call, timeouts included, after this window's controls are updated.
    emit RtuDataArrived(item, lParam);
}

void TfrmTest::UpdateStatusLine() {
    if (!state_)
        return;
    const TDateTime now = Now();
    std::optional<std::pair<TDateTime, TDateTime>> user;
    TDateTime on = 0;
    TDateTime off = 0;
    // The user's own times are passed only when the store has some for today's date; otherwise the
    // status line gets none.
    if (state_->Store->GetUserOnOffTimes(DateOf(now), on, off))
        user = std::make_pair(on, off);
    sbPanel0->setText(Q(StatusLineText(now, SunsetTime(), SunriseTime(), user)));
}

void TfrmTest::tmMainTimer() {
    if (!state_)
        return;
    // The status line is refreshed on every tick, before the send check.
    UpdateStatusLine();
    // Once per send moment, also when this tick comes late.
    if (autoRunPage_ != nullptr && autoRunPage_->SendDue(Now()))
        bridge_.Post(WM_AUTO_SEND_DUE, 0, 0);
}

} // namespace brellis
