// The location dialog.
#include "dialogs/ufrmInputLongitude.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/LocationRules.h"
#include "dialogs/OkCancelRow.h"
#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// Converts a std::string to a QString, reading its bytes as UTF-8 the way QString::fromStdString
// does.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmInputLongitude::TfrmInputLongitude(const TIDataTest* store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("frmInputLongitude"));
    setWindowTitle(QStringLiteral("区域设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    // Each edit starts out as "0" and is parented to the dialog, so Qt deletes it along with the
    // dialog.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(QStringLiteral("0"), this);
        e->setObjectName(name);
        return e;
    };
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    lblLongitude = label("lblLongitude", Q(LongitudeLabel()));
    edtLongitude = edit("edtLongitude");
    lblLatitude = label("lblLatitude", Q(LatitudeLabel()));
    edtLatitude = edit("edtLatitude");
    lblTimeZone = label("lblTimeZone", QStringLiteral("请选择你所在的时区:"));
    cmbTimeZone = new QComboBox(this);
    cmbTimeZone->setObjectName("cmbTimeZone");
    // The item data is the zone's Tenths value, which btnOkClick reads back and divides by 10; an
    // entry stored as 80 becomes a time zone of 8.0.
    for (const TimeZoneEntry& zone : TimeZoneEntries())
        cmbTimeZone->addItem(Q(zone.Text), zone.Tenths);
    cmbTimeZone->setCurrentIndex(0);
    lblAdjustSunset = label("lblAdjustSunset", QStringLiteral("日落时间校正(-127至127):"));
    edtAdjustSunSet = edit("edtAdjustSunSet");
    lblAdjustSunrise = label("lblAdjustSunrise", QStringLiteral("日出时间校正(-127至127):"));
    edtAdjustSunrise = edit("edtAdjustSunrise");
    btnBrowse = new QPushButton(QStringLiteral("浏览..."), this);
    btnBrowse->setObjectName("btnBrowse");
    // With auto-default off, Browse does not become the dialog's default button when it gets
    // focus, so Enter does not start a region lookup.
    btnBrowse->setAutoDefault(false);
    btnBrowse->setEnabled(store_ != nullptr);

    auto* grid = new QGridLayout;
    const std::pair<QLabel*, QWidget*> rows[] = {{lblLongitude, edtLongitude},
                                                 {lblLatitude, edtLatitude},
                                                 {lblTimeZone, cmbTimeZone},
                                                 {lblAdjustSunset, edtAdjustSunSet},
                                                 {lblAdjustSunrise, edtAdjustSunrise}};
    int row = 0;
    // Each label gets its field as buddy, so the label's shortcut moves focus to that field; rows
    // fill columns 0 and 1 in array order.
    for (const auto& [l, w] : rows) {
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1);
        ++row;
    }
    // Browse spans rows 0 and 1 in column 2, next to the longitude and latitude fields that it
    // fills in.
    grid->addWidget(btnBrowse, 0, 2, 2, 1, Qt::AlignTop);

    QBoxLayout* buttons = MakeOkCancelRow(this, btnOk, btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The tab order puts Browse straight after latitude rather than in grid order, so it comes
    // before the time zone.
    setTabOrder(edtLongitude, edtLatitude);
    setTabOrder(edtLatitude, btnBrowse);
    setTabOrder(btnBrowse, cmbTimeZone);
    setTabOrder(cmbTimeZone, edtAdjustSunSet);
    setTabOrder(edtAdjustSunSet, edtAdjustSunrise);
    setTabOrder(edtAdjustSunrise, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmInputLongitude::btnBrowseClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmInputLongitude::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInputLongitude::showEvent(QShowEvent* event) {
    // Only a show made by the program reloads the fields from Values, so the caller must set
    // Values before running the dialog. A spontaneous show, such as a restore from minimized,
    // keeps what the operator has typed.
    if (!event->spontaneous()) {
        edtLongitude->setText(Q(FormatFixed(Values.Longitude, 2)));
        edtLatitude->setText(Q(FormatFixed(Values.Latitude, 2)));
        cmbTimeZone->setCurrentIndex(TimeZoneIndexOf(Values.TimeZone));
        edtAdjustSunSet->setText(QString::number(Values.SunsetCorrection));
        edtAdjustSunrise->setText(QString::number(Values.SunriseCorrection));
        edtLongitude->setFocus();
    }
    QDialog::showEvent(event);
}

// Does nothing without a store or when ChooseRegion returns false, so a cancelled lookup leaves
// every field as it was.
void TfrmInputLongitude::btnBrowseClick() {
    if (store_ == nullptr)
        return;
    double longitude = 0;
    double latitude = 0;
    if (!ChooseRegion(*store_, longitude, latitude))
        return;
    edtLongitude->setText(Q(FormatFixed(longitude, 2)));
    edtLatitude->setText(Q(FormatFixed(latitude, 2)));
    // After a region is chosen, the combo is set to the index TimeZoneIndexOf gives for 8, and the
    // sunset correction goes back to "0".
    cmbTimeZone->setCurrentIndex(TimeZoneIndexOf(8));
    edtAdjustSunSet->setText(QStringLiteral("0"));
}

void TfrmInputLongitude::btnOkClick() {
    // All work happens on the copy v, so Values changes only after every check has passed. Each
    // field's check has its own try so that the failing field gets focus before the error is
    // rethrown to the outer handler. The outer handler shows a warning and leaves the dialog open.
    // The checks run in on-screen order, so only the first bad field is reported.
    LocationValues v = Values;
    try {
        try {
            v.Longitude = CheckLongitude(edtLongitude->text().toStdString());
        } catch (const GeneralError&) {
            edtLongitude->setFocus();
            throw;
        }
        try {
            v.Latitude = CheckLatitude(edtLatitude->text().toStdString());
        } catch (const GeneralError&) {
            edtLatitude->setFocus();
            throw;
        }
        // An index of -1 means no entry is selected; the combo gets focus before Fail is called
        // with the time zone message.
        if (cmbTimeZone->currentIndex() < 0) {
            cmbTimeZone->setFocus();
            Fail(kChooseTimeZone);
        }
        const int tenths = cmbTimeZone->currentData().toInt();
        // If the operator answers the distance question with no, the dialog stays open without a
        // warning and without checking the two corrections; Values is left unchanged.
        if (NeedsDistanceQuestion(v.Longitude, tenths) && !AskConfirm(kFarZoneQuestion, "是", "否", "请确认"))
            return;
        v.TimeZone = tenths / 10.0;
        try {
            // The second argument is true for the sunset correction and false for the sunrise
            // correction; both labels give the range -127 to 127.
            v.SunsetCorrection = CheckSunCorrection(edtAdjustSunSet->text().toStdString(), true);
        } catch (const GeneralError&) {
            edtAdjustSunSet->setFocus();
            throw;
        }
        try {
            v.SunriseCorrection = CheckSunCorrection(edtAdjustSunrise->text().toStdString(), false);
        } catch (const GeneralError&) {
            edtAdjustSunrise->setFocus();
            throw;
        }
    } catch (const GeneralError& e) {
        ShowWarning(e.what());
        return;
    }
    // Values is assigned only here, after every check, and then accept closes the dialog with a
    // result the caller can read.
    Values = v;
    accept();
}

} // namespace brellis
