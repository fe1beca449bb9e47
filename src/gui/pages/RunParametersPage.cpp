// The run-parameter page.
#include "pages/RunParametersPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/LocationRules.h"
#include "app/MainWindowRules.h"
#include "app/RunParameterRules.h"
#include "dialogs/DialogService.h"
#include "mainwindow/WindowStateQt.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// Converts UTF-8 text from the rules and protocol code into the QString the widgets take.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The order is Monday first. Index d of weekdayBoxes, of WeekendBoxes() and of the reply decoding
// in ShowReply all mean the same weekday.
const char* const kWeekdayBoxNames[7] = {"cbMonday", "cbTuesday",  "cbWednesday", "cbThursday",
                                         "cbFriday", "cbSaturday", "cbSunday"};
const char* const kWeekdayCaptions[7] = {"一", "二", "三", "四", "五", "六", "日"};

// Auto-default is turned off so the button does not become the default button when it takes focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {}) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

// A number edit as wide as the widest value it takes, so that the row's label and the panels beside it keep
// the room their texts need on a small screen.
void FitToValues(QLineEdit* edit, const QString& widest) {
    // Initialising the option from the edit gives the style its font and state. The content size
    // is the pixel width of the widest text plus 2 * 4 pixels, at one line's height. The style
    // then adds its frame and margins, and the resulting width is fixed.
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QSize text(edit->fontMetrics().horizontalAdvance(widest) + 2 * 4, edit->fontMetrics().height());
    edit->setFixedWidth(edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width());
}

// The object name and the buddy are both optional.
QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy = nullptr, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name != nullptr)
        l->setObjectName(name);
    if (buddy != nullptr)
        l->setBuddy(buddy);
    return l;
}

} // namespace

// CreateLocationGroup must run before gbLongLat is added, since it creates that group. The
// settings grid takes stretch 3 of the middle row and the holidays group takes stretch 1.
RunParametersPage::RunParametersPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    setObjectName("tsSetting");
    auto* outer = new QVBoxLayout(this);
    CreateLocationGroup();
    outer->addWidget(gbLongLat);
    auto* middle = new QHBoxLayout;
    outer->addLayout(middle, 1);
    auto* settings = new QWidget(this);
    middle->addWidget(settings, 3);
    CreateSettings(settings);
    CreateHolidays(middle);
}

void RunParametersPage::CreateLocationGroup() {
    gbLongLat = new QGroupBox(QStringLiteral(" 经纬度: "), this);
    gbLongLat->setObjectName("gbLongLat");
    auto* row = new QHBoxLayout(gbLongLat);
    lblLongLat = new QLabel(gbLongLat);
    lblLongLat->setObjectName("lblLongLat");
    // The latitude and longitude text is selectable so it can be copied. ShowLocation fills it.
    lblLongLat->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnChangeLongLat = Button(gbLongLat, "btnChangeLongLat", QStringLiteral("更改..."));
    row->addWidget(lblLongLat, 1);
    row->addWidget(btnChangeLongLat);
    connect(btnChangeLongLat, &QPushButton::clicked, this, [this] { btnChangeLongLatClick(); });
}

// The row counter is shared by the lambdas below, so rows are placed in the order they are added.
void RunParametersPage::CreateSettings(QWidget* settings) {
    auto* grid = new QGridLayout(settings);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // One row: label with its input as buddy, the input, and the read and write buttons.
    auto addRow = [&](const QString& caption, QWidget* input, QPushButton* read, QPushButton* write,
                      QLabel* label = nullptr) {
        if (label == nullptr)
            label = Label(settings, caption, input);
        else
            label->setBuddy(input);
        grid->addWidget(label, row, 0);
        grid->addWidget(input, row, 1);
        if (read != nullptr)
            grid->addWidget(read, row, 2);
        if (write != nullptr)
            grid->addWidget(write, row, 3);
        // The buttons are made as the call's arguments, in no fixed order: tab from read to write.
        if (read != nullptr && write != nullptr)
            setTabOrder(read, write);
        ++row;
    };
    auto readButton = [&](const char* name, int item) {
        // Like every button of the window, the rows' buttons give up the style's comfortable width down to
        // their text on a 1024-pixel desk: this page's minimum is the window's.
        QPushButton* b = Button(settings, name, QStringLiteral("读取"));
        // The item is captured by value because the click lambda outlives this function.
        connect(b, &QPushButton::clicked, this, [this, item] { Read(item); });
        return b;
    };
    // The work is moved into the click lambda and run through Guarded. A GeneralError thrown by an
    // input check then becomes a warning instead of leaving the slot.
    auto writeButton = [&](const char* name, const QString& text, std::function<void()> work) {
        QPushButton* b = Button(settings, name, text);
        connect(b, &QPushButton::clicked, this, [this, work = std::move(work)] { Guarded(work); });
        return b;
    };
    const QString write = QStringLiteral("写入");

    cmbPerformMode = new QComboBox(settings);
    cmbPerformMode->setObjectName("cmbPerformMode");
    // The entry order matters. The write sends currentIndex as the mode, and ShowReply maps the
    // mode read back straight onto the index.
    for (const char* text : {"总是执行普通方案", "周末->普通", "节日->普通", "节日->周末->普通"})
        cmbPerformMode->addItem(QString::fromUtf8(text));
    // Until a reply arrives, the last entry, index 3, is selected.
    cmbPerformMode->setCurrentIndex(3);
    addRow(QStringLiteral("方案的选择顺序:"), cmbPerformMode,
           readButton("btnReceivePerformMode", kItemRunMode),
           writeButton("btnSendPerformMode", write, [this] { btnSendPerformModeClick(); }));

    auto* week = new QWidget(settings);
    week->setObjectName("pnlWeekends");
    auto* weekRow = new QHBoxLayout(week);
    weekRow->setContentsMargins(0, 0, 0, 0);
    // Builds seven boxes, Monday to Sunday, in kWeekdayBoxNames order.
    for (std::size_t d = 0; d < 7; ++d) {
        weekdayBoxes[d] = new QCheckBox(QString::fromUtf8(kWeekdayCaptions[d]), week);
        weekdayBoxes[d]->setObjectName(kWeekdayBoxNames[d]);
        weekRow->addWidget(weekdayBoxes[d]);
    }
    weekRow->addStretch(1);
    addRow({}, week, readButton("btnReceiveWeekendsType", kItemWeekendDays),
           writeButton("btnSendWeekendsType", write, [this] { btnSendWeekendsTypeClick(); }),
           Label(settings, QStringLiteral("周末设置:")));
    // The label focuses the first box; the boxes follow in the tab order.
    static_cast<QLabel*>(grid->itemAtPosition(row - 1, 0)->widget())->setBuddy(weekdayBoxes[0]);

    edtStdOnCorrection = Edit(settings, "edtStdOnCorrection", QStringLiteral("0"));
    addRow(QStringLiteral("标准开灯校正(分):"), edtStdOnCorrection,
           readButton("btnReceiveStdOnCorrection", kItemOnCorrection),
           writeButton("btnSendStdOnCorrection", write, [this] { btnSendCorrectionClick(true); }));
    edtStdOffCorrection = Edit(settings, "edtStdOffCorrection", QStringLiteral("0"));
    // Both correction edits are sized to the width of the text "-128".
    FitToValues(edtStdOnCorrection, QStringLiteral("-128"));
    FitToValues(edtStdOffCorrection, QStringLiteral("-128"));
    addRow(QStringLiteral("标准关灯校正(分):"), edtStdOffCorrection,
           readButton("btnReceiveStdOffCorrection", kItemOffCorrection),
           writeButton("btnSendStdOffCorrection", write, [this] { btnSendCorrectionClick(false); }));

    // The clock reads "(未知)" until a clock reply arrives. It is selectable by mouse or keyboard.
    lblRtuClock = Label(settings, QStringLiteral("(未知)"), nullptr, "lblRtuClock");
    lblRtuClock->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    addRow(QStringLiteral("RTU时钟:"), lblRtuClock, readButton("btnReceiveRtuClock", kItemRtuClock),
           writeButton("btnSendRtuClock", QStringLiteral("校时"), [this] { btnSendRtuClockClick(); }));

    lblRtuLongitude = Label(settings, QStringLiteral("经度(-180-180):"), nullptr, "lblRtuLongitude");
    lblRtuLongitudeValue = Label(settings, QStringLiteral("(未知)"), nullptr, "lblRtuLongitudeValue");
    // The value labels only show what the controller reports. The "校正" button sends the longitude
    // from the settings, not anything on this page.
    addRow({}, lblRtuLongitudeValue, readButton("btnReceiveLongitude", kItemLongitude),
           writeButton("btnSendLongitude", QStringLiteral("校正"), [this] { btnSendLongitudeClick(); }),
           lblRtuLongitude);
    lblRtuLatitude = Label(settings, QStringLiteral("纬度(0-60):"), nullptr, "lblRtuLatitude");
    lblRtuLatitudeValue = Label(settings, QStringLiteral("(未知)"), nullptr, "lblRtuLatitudeValue");
    // As with longitude, the latitude written is the one from the settings.
    addRow({}, lblRtuLatitudeValue, readButton("btnReceiveLatitude", kItemLatitude),
           writeButton("btnSendLatitude", QStringLiteral("校正"), [this] { btnSendLatitudeClick(); }),
           lblRtuLatitude);

    auto* light = new QWidget(settings);
    light->setObjectName("pnlLightControl");
    auto* lightRow = new QHBoxLayout(light);
    lightRow->setContentsMargins(0, 0, 0, 0);
    cmbLightMeterControlByte = new QComboBox(light);
    cmbLightMeterControlByte->setObjectName("cmbLightMeterControlByte");
    cmbLightMeterControlByte->addItem(QStringLiteral("不使用光控"));
    cmbLightMeterControlByte->addItem(QStringLiteral("使用光控"));
    cmbLuxAlways = new QComboBox(light);
    cmbLuxAlways->setObjectName("cmbLuxAlways");
    cmbLuxAlways->addItem(QStringLiteral("辅助光控"));
    cmbLuxAlways->addItem(QStringLiteral("完全光控"));
    // The lead time starts at 30, and the edit is sized to two digits.
    edtLuxOnOffDt = Edit(light, "edtLuxOnOffDt", QStringLiteral("30"));
    FitToValues(edtLuxOnOffDt, QStringLiteral("63"));
    lblLuxOnOffDt = Label(light, QStringLiteral("辅助提前/延时:"), edtLuxOnOffDt, "lblLuxOnOffDt");
    lblLuxOnOffDtMin = Label(light, QStringLiteral("分钟"), nullptr, "lblLuxOnOffDtMin");
    lightRow->addWidget(cmbLightMeterControlByte);
    lightRow->addWidget(cmbLuxAlways);
    lightRow->addWidget(lblLuxOnOffDt);
    lightRow->addWidget(edtLuxOnOffDt);
    lightRow->addWidget(lblLuxOnOffDtMin);
    lightRow->addStretch(1);
    addRow(
        QStringLiteral("光控功能设置:"), light,
        readButton("btnReceiveLightMeterControlByte", kItemLightControl),
        writeButton("btnSendLightMeterControlByte", write, [this] { btnSendLightMeterControlByteClick(); }));
    // The caption label was made the buddy of the panel widget. It is pointed at the on/off combo
    // so the shortcut focuses something that accepts focus.
    static_cast<QLabel*>(grid->itemAtPosition(row - 1, 0)->widget())->setBuddy(cmbLightMeterControlByte);
    // activated is emitted only on a user choice, not on setCurrentIndex. So ShowLightControl can
    // set the combo without this handler resetting cmbLuxAlways.
    connect(cmbLightMeterControlByte, &QComboBox::activated, this,
            [this](int index) { cmbLightMeterControlByteChange(index); });
    // The page starts with light control off and its details hidden.
    cmbLightMeterControlByteChange(0);

    edtOnLux = Edit(settings, "edtOnLux");
    edtOffLux = Edit(settings, "edtOffLux");
    FitToValues(edtOnLux, QStringLiteral("250"));
    FitToValues(edtOffLux, QStringLiteral("250"));
    addRow(QStringLiteral("开灯光照值(30-220):"), edtOnLux,
           readButton("btnReceiveOnOffLux", kItemLightThresholds),
           writeButton("btnSendOnOffLux", write, [this] { btnSendOnOffLuxClick(); }));
    // The off-lux row has no buttons of its own; the buttons of the row above read and write both
    // thresholds as one item.
    addRow(QStringLiteral("关灯光照值(50-250):"), edtOffLux, nullptr, nullptr);

    // The sun-angle controls exist for the replies of items 175 and 176 but are never shown.
    edtGaoDuJiaoOn = Edit(settings, "edtGaoDuJiaoOn");
    edtGaoDuJiaoOff = Edit(settings, "edtGaoDuJiaoOff");
    QLabel* angle = Label(settings, QStringLiteral("开灯高度角(弧度):"), edtGaoDuJiaoOn, "lblGaoDuJiao");
    QPushButton* angleButtons[] = {Button(settings, "btnReceiveGaoDuJiaoOn", QStringLiteral("读取")),
                                   Button(settings, "btnReceiveGaoDuJiaoOff", QStringLiteral("读取"))};
    // These five widgets have a parent but no place in the grid. Hiding them keeps them from
    // showing at the parent's corner. The two read buttons are never connected.
    for (QWidget* w : {static_cast<QWidget*>(edtGaoDuJiaoOn), static_cast<QWidget*>(edtGaoDuJiaoOff),
                       static_cast<QWidget*>(angle), static_cast<QWidget*>(angleButtons[0]),
                       static_cast<QWidget*>(angleButtons[1])})
        w->hide();

    auto* all = new QHBoxLayout;
    QPushButton* readAll = Button(settings, "btnReceiveAllOptions", QStringLiteral("读取全部"));
    QPushButton* writeAll = Button(settings, "btnSendAllOptions", QStringLiteral("写入全部"));
    connect(readAll, &QPushButton::clicked, this, [this] { btnReceiveAllOptionsClick(); });
    // Only the write-all button runs through Guarded, because its input checks can throw.
    connect(writeAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnSendAllOptionsClick(); }); });
    all->addStretch(1);
    all->addWidget(readAll);
    all->addWidget(writeAll);
    // The bottom row spans all four columns, right-aligned by the stretch. The empty row below it
    // then takes the spare height so the rows pack at the top.
    grid->addLayout(all, row++, 0, 1, 4);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

void RunParametersPage::CreateHolidays(QBoxLayout* middle) {
    auto* group = new QGroupBox(QStringLiteral(" 节日定义 "), this);
    group->setObjectName("gbHolidays");
    middle->addWidget(group, 1);
    auto* v = new QVBoxLayout(group);
    lbHolidaysList = new QListWidget(group);
    lbHolidaysList->setObjectName("lbHolidaysList");
    lbHolidaysList->setAccessibleName(QStringLiteral("节日定义"));
    v->addWidget(lbHolidaysList, 1);
    auto* entry = new QHBoxLayout;
    // The date edit starts as "01-01"; HolidayLine interprets the text.
    edtHolidaysList = Edit(group, "edtHolidaysList", QStringLiteral("01-01"));
    entry->addWidget(Label(group, QStringLiteral("新日期:"), edtHolidaysList, "lblHolidaysList"));
    entry->addWidget(edtHolidaysList, 1);
    v->addLayout(entry);
    auto* edits = new QHBoxLayout;
    QPushButton* add = Button(group, "btnAddHoliday", QStringLiteral("添加"));
    QPushButton* del = Button(group, "btnDeleteHoliday", QStringLiteral("删除"));
    QPushButton* clear = Button(group, "btnClearHolidays", QStringLiteral("清空"));
    edits->addWidget(add);
    edits->addWidget(del);
    edits->addWidget(clear);
    v->addLayout(edits);
    auto* rw = new QHBoxLayout;
    QPushButton* read = Button(group, "btnReceiveHolidaysList", QStringLiteral("读取"));
    QPushButton* write = Button(group, "btnSendHolidaysList", QStringLiteral("写入"));
    rw->addWidget(read);
    rw->addWidget(write);
    v->addLayout(rw);
    connect(add, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddHolidayClick(); }); });
    // Pressing Enter in the date edit adds the date just as the add button does.
    connect(edtHolidaysList, &QLineEdit::returnPressed, this,
            [this] { Guarded([this] { btnAddHolidayClick(); }); });
    connect(del, &QPushButton::clicked, this, [this] { btnDeleteHolidayClick(); });
    // Clearing only empties the list on screen. The controller keeps its holidays until the list
    // is written.
    connect(clear, &QPushButton::clicked, this, [this] { lbHolidaysList->clear(); });
    connect(read, &QPushButton::clicked, this, [this] { Read(kItemHolidays); });
    connect(write, &QPushButton::clicked, this, [this] { Guarded([this] { btnSendHolidaysListClick(); }); });
}

// The two angle items are listed so their replies are stored, even though their controls stay
// hidden.
std::vector<int> RunParametersPage::Items() const {
    return {kItemOnCorrection, kItemOffCorrection,   kItemRunMode,      kItemWeekendDays,
            kItemHolidays,     kItemRtuClock,        kItemLightControl, kItemLongitude,
            kItemLatitude,     kItemLightThresholds, kItemOnAngle,      kItemOffAngle};
}

// Resets light control to "not used" with its details hidden, then loads each weekday box's saved
// state from the settings file.
void RunParametersPage::StartUp() {
    cmbLightMeterControlByte->setCurrentIndex(0);
    cmbLightMeterControlByteChange(0);
    for (QCheckBox* box : weekdayBoxes)
        RestoreControlState(window(), box, State().SettingsFile);
}

// This is the counterpart of the restore in StartUp and writes to the same settings file.
void RunParametersPage::SaveWeekdayBoxes() {
    for (QCheckBox* box : weekdayBoxes)
        SaveControlState(window(), box, State().SettingsFile);
}

void RunParametersPage::ShowLocation() {
    const SystemSettings& s = State().Settings;
    lblLongLat->setText(Q(LongLatText(s.Longitude, s.Latitude)));
}

// Returns whether the light-control details are shown. The mode and lead time are set only when
// they are; otherwise the hidden controls keep their old values.
bool RunParametersPage::ShowLightControl(std::uint8_t controlByte) {
    const LightControlView v = LightControlOf(controlByte);
    cmbLightMeterControlByte->setCurrentIndex(v.UseLightIndex);
    for (QWidget* w : {static_cast<QWidget*>(cmbLuxAlways), static_cast<QWidget*>(edtLuxOnOffDt),
                       static_cast<QWidget*>(lblLuxOnOffDt), static_cast<QWidget*>(lblLuxOnOffDtMin)})
        w->setVisible(v.DetailsShown);
    if (v.DetailsShown) {
        cmbLuxAlways->setCurrentIndex(v.LuxAlwaysIndex);
        edtLuxOnOffDt->setText(Q(v.LeadMinutes));
    }
    return v.DetailsShown;
}

void RunParametersPage::ShowReply(int item) {
    const RtuData& d = State().Data;
    const TRtu4Parameters& params = d.Rtu42Params;
    switch (item) {
    case kItemOnCorrection:
        edtStdOnCorrection->setText(QString::number(params.OnCorrection()));
        break;
    case kItemOffCorrection:
        edtStdOffCorrection->setText(QString::number(params.OffCorrection()));
        break;
    case kItemRunMode:
        // A mode beyond the list leaves the combo with no selection instead of showing a wrong
        // entry.
        cmbPerformMode->setCurrentIndex(params.PerformMode() < cmbPerformMode->count() ? params.PerformMode()
                                                                                       : -1);
        break;
    case kItemWeekendDays:
        // Bits 1 to 7 of the weekend byte map to Monday to Sunday, and bit 0 is not read. Example:
        // 0x06 sets bits 1 and 2, which ticks Monday and Tuesday.
        for (std::size_t day = 1; day <= 7; ++day)
            weekdayBoxes[day - 1]->setChecked((params.WeekendDays() >> day) & 1);
        break;
    case kItemHolidays: {
        std::vector<std::string> lines;
        params.Holidays().ToStrings(lines);
        // The list is rebuilt from the reply and replaces any local edits not yet written.
        lbHolidaysList->clear();
        for (const std::string& line : lines)
            lbHolidaysList->addItem(Q(line));
        break;
    }
    case kItemRtuClock:
        lblRtuClock->setText(Q(RtuClockText(d.Rtu42TimeTable.CurrentDateTime(), d.Rtu42TimeTable.RtuWeek())));
        break;
    case kItemLightControl:
        // When the reply leaves the details hidden, any registered listener is told, such as the
        // controller-status page.
        if (!ShowLightControl(params.LightControl()) && lightControlDisabled_)
            lightControlDisabled_();
        break;
    case kItemLongitude:
        lblRtuLongitudeValue->setText(Q(FormatShortest(params.RtuLongitude())));
        break;
    case kItemLatitude:
        lblRtuLatitudeValue->setText(Q(FormatShortest(params.RtuLatitude())));
        break;
    case kItemLightThresholds:
        // The on threshold sits in the high 16 bits and the off threshold in the low 16. Example:
        // 0x006400C8 shows on 100 and off 200.
        edtOnLux->setText(QString::number(params.LightThresholds() >> 16));
        edtOffLux->setText(QString::number(params.LightThresholds() & 0xFFFF));
        break;
    case kItemOnAngle:
        edtGaoDuJiaoOn->setText(Q(FormatShortest(params.OnAngle())));
        break;
    case kItemOffAngle:
        edtGaoDuJiaoOff->setText(Q(FormatShortest(params.OffAngle())));
        break;
    default:
        break;
    }
}

// Only GeneralError is turned into a warning; any other exception propagates.
void RunParametersPage::Guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const GeneralError& e) {
        ShowWarning(e.what());
    }
}

void RunParametersPage::Read(int item) {
    if (Prepare())
        State().CurrentRtu().ReadItem(item);
}

// Builds a Monday-first array of the ticked boxes, which WeekendByte packs into one byte.
std::array<bool, 7> RunParametersPage::WeekendBoxes() const {
    std::array<bool, 7> days{};
    for (std::size_t d = 0; d < 7; ++d)
        days[d] = weekdayBoxes[d]->isChecked();
    return days;
}

bool RunParametersPage::ConfirmWeekend(std::uint8_t days) {
    // A byte of zero, meaning no day is ticked, needs confirmation; any other value passes without
    // asking.
    return days != 0 || AskConfirm(kEmptyWeekendQuestion, "是", "否", "请确认");
}

void RunParametersPage::btnChangeLongLatClick() {
    SystemSettings& s = State().Settings;
    LocationValues values;
    values.Longitude = s.Longitude;
    values.Latitude = s.Latitude;
    values.TimeZone = s.TimeZone;
    // The dialog edits a copy of the location, and the settings change only when it returns true.
    // The label refresh and the sun-time recomputation run in either case.
    if (EditLocation(values, State().Store.get())) {
        s.Longitude = values.Longitude;
        s.Latitude = values.Latitude;
        s.TimeZone = values.TimeZone;
    }
    ShowLocation();
    RecomputeSunTimesForLocation(State());
}

void RunParametersPage::btnSendPerformModeClick() {
    if (Prepare())
        State().CurrentRtu().WritePerformMode(cmbPerformMode->currentIndex());
}

void RunParametersPage::btnSendWeekendsTypeClick() {
    const std::uint8_t days = WeekendByte(WeekendBoxes());
    // The confirmation comes before the pre-command check, so declining skips that check.
    if (!ConfirmWeekend(days))
        return;
    if (Prepare())
        State().CurrentRtu().WriteWeekendDays(days);
}

void RunParametersPage::btnSendCorrectionClick(bool on) {
    QLineEdit* edit = on ? edtStdOnCorrection : edtStdOffCorrection;
    std::int32_t minutes = 0;
    try {
        // On a bad value the edit takes focus and the error is rethrown for Guarded to show;
        // nothing is sent.
        minutes = CheckCorrection(edit->text().toStdString());
    } catch (const GeneralError&) {
        edit->setFocus();
        throw;
    }
    if (!Prepare())
        return;
    if (on)
        State().CurrentRtu().WriteOnCorrection(minutes);
    else
        State().CurrentRtu().WriteOffCorrection(minutes);
}

void RunParametersPage::btnSendRtuClockClick() {
    if (!Prepare())
        return;
    // Writes the computer's current time.
    State().CurrentRtu().WriteClock(Now());
    // Read back in either mode, so the clock shown is the one just set and not the one before it.
    State().CurrentRtu().ReadItem(kItemRtuClock);
}

void RunParametersPage::btnSendLongitudeClick() {
    if (!Prepare())
        return;
    // After the write, the value is read back so the label shows what the controller took.
    State().CurrentRtu().WriteLongitude(State().Settings.Longitude);
    State().CurrentRtu().ReadItem(kItemLongitude);
}

void RunParametersPage::btnSendLatitudeClick() {
    if (!Prepare())
        return;
    State().CurrentRtu().WriteLatitude(State().Settings.Latitude);
    State().CurrentRtu().ReadItem(kItemLatitude);
}

void RunParametersPage::cmbLightMeterControlByteChange(int index) {
    // Index 1 means "使用光控". Switching it on resets the mode to "辅助光控", index 0.
    const bool shown = index == 1;
    if (shown)
        cmbLuxAlways->setCurrentIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(cmbLuxAlways), static_cast<QWidget*>(edtLuxOnOffDt),
                       static_cast<QWidget*>(lblLuxOnOffDt), static_cast<QWidget*>(lblLuxOnOffDtMin)})
        w->setVisible(shown);
}

void RunParametersPage::btnSendLightMeterControlByteClick() {
    std::uint8_t byte = 0;
    try {
        // On any check failure, focus goes to the lead-time edit, the only typed input in the
        // byte, and the error is rethrown.
        byte = LightControlByte(cmbLightMeterControlByte->currentIndex() == 1,
                                cmbLuxAlways->currentIndex() == 1, edtLuxOnOffDt->text().toStdString());
    } catch (const GeneralError&) {
        edtLuxOnOffDt->setFocus();
        throw;
    }
    if (Prepare())
        State().CurrentRtu().WriteLightControl(byte);
}

void RunParametersPage::btnSendOnOffLuxClick() {
    // CheckThresholds is called before Prepare, so bad thresholds stop the write before the host
    // check runs.
    const std::uint32_t thresholds =
        CheckThresholds(edtOnLux->text().toStdString(), edtOffLux->text().toStdString());
    if (Prepare())
        State().CurrentRtu().WriteLightThresholds(thresholds);
}

void RunParametersPage::btnAddHolidayClick() {
    // The current year is passed to HolidayLine. If HolidayLine throws, nothing is added;
    // otherwise the new line is appended and selected.
    const int year = DecodeDateTime(Now()).year;
    const std::string line = HolidayLine(edtHolidaysList->text().toStdString(), year);
    lbHolidaysList->addItem(Q(line));
    lbHolidaysList->setCurrentRow(lbHolidaysList->count() - 1);
}

void RunParametersPage::btnDeleteHolidayClick() {
    const int row = lbHolidaysList->currentRow();
    // The item is deleted only when the current row is also selected. takeItem hands the item back
    // unowned, so it must be deleted here.
    if (row >= 0 && lbHolidaysList->item(row)->isSelected())
        delete lbHolidaysList->takeItem(row);
}

void RunParametersPage::btnSendHolidaysListClick() {
    // An empty list needs confirmation before it is written. The texts are collected in list
    // order.
    if (lbHolidaysList->count() == 0 && !AskConfirm(kEmptyHolidaysQuestion, "是", "否", "请确认"))
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < lbHolidaysList->count(); ++i)
        lines.push_back(lbHolidaysList->item(i)->text().toStdString());
    const THolidaysList list = HolidaysToWrite(lines);
    if (Prepare())
        State().CurrentRtu().WriteHolidays(list);
}

void RunParametersPage::btnReceiveAllOptionsClick() {
    // Runs one host check, then queues a read of every item ReadAllItems returns.
    if (!Prepare())
        return;
    for (int item : ReadAllItems())
        State().CurrentRtu().ReadItem(item);
}

void RunParametersPage::btnSendAllOptionsClick() {
    // The host check runs first here, before the weekend confirmation and the input checks. A
    // failed check in CheckWriteAll throws to Guarded before anything is queued.
    if (!Prepare())
        return;
    WriteAllInputs in;
    in.PerformMode = cmbPerformMode->currentIndex();
    in.WeekendDays = WeekendByte(WeekendBoxes());
    if (!ConfirmWeekend(in.WeekendDays))
        return;
    in.OnCorrection = edtStdOnCorrection->text().toStdString();
    in.OffCorrection = edtStdOffCorrection->text().toStdString();
    in.OnLux = edtOnLux->text().toStdString();
    in.OffLux = edtOffLux->text().toStdString();
    in.UseLight = cmbLightMeterControlByte->currentIndex() == 1;
    in.FullLight = cmbLuxAlways->currentIndex() == 1;
    in.LightMinutes = edtLuxOnOffDt->text().toStdString();
    const WriteAllValues values = CheckWriteAll(in);
    const SystemSettings& s = State().Settings;
    // The whole set is queued along with the current time and the location from the settings.
    QueueWriteAll(State().CurrentRtu(), values, Now(), s.Longitude, s.Latitude);
}

} // namespace brellis
