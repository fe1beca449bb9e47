/*
 * Shows a whole-year check of a theme's loops against sunset and sunrise at a place. TfrmYearCheck
 * takes the place, year and on/off corrections from spin boxes, calls CheckYear on every change,
 * and passes the result to a list of loops, a findings list and TYearCheckPlot, which draws night,
 * lit bands and sun curves per day. The plot only borrows a pointer into the dialog's check_, so
 * Recompute withdraws it before check_ is replaced. The loop check boxes and the chosen finding
 * decide which bands and which nights are drawn; filling_ keeps check changes made by code from
 * being read as operator choices. The export buttons write the plot as PNG or YearCheckCsv output
 * through QSaveFile, and ShowYearCheck runs the dialog modally for the current year.
 */
#include "dialogs/ufrmYearCheck.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dialogs/DialogService.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis {

namespace {

// One hour as a fraction of a day; the plot's vertical axis is in days and runs past 1 after
// midnight, as the 0.75 and 1.25 defaults in FitRange and the h % 24 labels show.
constexpr double kHour = 1.0 / 24;
const QColor kDaylight(0xfb, 0xf6, 0xe4);
const QColor kNight(0x33, 0x3f, 0x5c);
const QColor kRealSun(0xff, 0x98, 0x00);
const QColor kTableSun(0x4f, 0xc3, 0xf7);
const QColor kMark(0xe5, 0x39, 0x35);

QColor LoopColour(int loop) {
    static const QColor colours[kLoopsPerTheme] = {
        {0x66, 0xbb, 0x6a}, {0xff, 0xee, 0x58}, {0xab, 0x47, 0xbc}, {0x26, 0xc6, 0xda},
        {0xef, 0x53, 0x50}, {0x8d, 0x6e, 0x63}, {0xd4, 0xe1, 0x57}, {0x5c, 0x6b, 0xc0},
        {0xff, 0xa7, 0x26}, {0x26, 0xa6, 0x9a}, {0xec, 0x40, 0x7a}, {0x9c, 0xcc, 0x65},
        {0x78, 0x90, 0x9c}, {0x7e, 0x57, 0xc2}, {0xff, 0x70, 0x43}, {0x29, 0xb6, 0xf6}};
    // Loop numbers start at 1, so loop 1 takes the first colour; the modulo wraps numbers beyond
    // the table.
    return colours[(loop - 1) % kLoopsPerTheme];
}

QString LoopText(int loop) {
    // Loop 0 is shown as "--" and other loops as two digits, so loop 5 becomes "05".
    return loop == 0 ? QStringLiteral("--") : QStringLiteral("%1").arg(loop, 2, 10, QLatin1Char('0'));
}

QString MonthDay(TDateTime date) {
    const DateTimeParts p = DecodeDateTime(date);
    // Formats the month and day with two digits each; the seventh of March gives "03-07".
    return QStringLiteral("%1-%2").arg(p.month, 2, 10, QLatin1Char('0')).arg(p.day, 2, 10, QLatin1Char('0'));
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

QString FindingKindText(TFindingKind kind) {
    switch (kind) {
    case TFindingKind::LitInDaylight:
        return QStringLiteral("白天亮灯");
    case TFindingKind::DarkAtNight:
        return QStringLiteral("天黑未亮灯");
    case TFindingKind::OffBeforeOn:
        return QStringLiteral("关灯早于开灯");
    case TFindingKind::NoLoopLit:
        return QStringLiteral("没有回路开灯");
    case TFindingKind::TableVsSun:
        // TableVsSun falls through to the final return, which also covers any kind not listed.
        break;
    }
    return QStringLiteral("内置日出日落表偏差");
}

// ---------------------------------------------------------------------------------------------------------
// The plot

TYearCheckPlot::TYearCheckPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pbYear"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TYearCheckPlot::SetCheck(const TYearCheck* check) {
    // The plot does not own the check. The mark is dropped because its night indices belong to the
    // previous check, and the time range is refitted to the new nights.
    check_ = check;
    marked_.reset();
    FitRange();
    update();
}

void TYearCheckPlot::SetLoops(const std::set<int>& loops) {
    loops_ = loops;
    update();
}

void TYearCheckPlot::SetMarked(std::optional<std::pair<int, int>> nights) {
    marked_ = nights;
    update();
}

// From an hour before the earliest sunset to an hour after the latest sunrise, on whole hours.
void TYearCheckPlot::FitRange() {
    double earliest = 0.75;
    double latest = 1.25;
    if (check_ != nullptr) {
        for (const TYearNight& n : check_->Nights) {
            earliest = std::min(earliest, NightKey(n.TableSunset));
            latest = std::max(latest, NightKey(n.TableSunrise));
            if (n.HasSunset)
                earliest = std::min(earliest, n.Sunset);
            if (n.HasSunrise)
                latest = std::max(latest, n.Sunrise);
        }
    }
    // Example: an earliest time of 0.72 gives 17.28 hours; minus 1 is 16.28, floored to 16, so the
    // top is 16:00. Likewise a latest time of 1.27 gives 30.48 + 1 = 31.48, rounded up to 32, so
    // the bottom is 08:00 the next day. Both are clamped to between noon and the next noon.
    top_ = std::max(0.5, std::floor(earliest * 24 - 1) / 24);
    bottom_ = std::min(1.5, std::ceil(latest * 24 + 1) / 24);
}

void TYearCheckPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The margins leave 52 pixels on the left for hour labels, 30 on top for the legend and 26
    // below for month names; a plot area under 10 pixels draws only the background.
    const QRectF area(52, 30, width() - 52 - 14, height() - 30 - 26);
    if (area.width() < 10 || area.height() < 10)
        return;
    p.fillRect(area, kDaylight);
    // Without a check, 365 columns are assumed so that x still has a width to work with.
    const int nights = check_ != nullptr ? static_cast<int>(check_->Nights.size()) : 365;
    const double column = area.width() / nights;
    auto x = [&](int night) { return area.left() + night * column; };
    auto y = [&](double value) {
        // Values are clamped to the fitted range before being scaled, so anything beyond it lies
        // on the top or bottom edge.
        return area.top() + (std::clamp(value, top_, bottom_) - top_) / (bottom_ - top_) * area.height();
    };

    if (check_ != nullptr) {
        // The real night, column by column.
        for (int i = 0; i < nights; ++i) {
            const TYearNight& n = check_->Nights[i];
            // A night without a sunset starts at the top edge, and one without a sunrise runs to
            // the bottom edge.
            const double from = n.HasSunset ? n.Sunset : top_;
            const double to = n.HasSunrise ? n.Sunrise : bottom_;
            if (to > from)
                p.fillRect(QRectF(x(i), y(from), column + 0.6, y(to) - y(from)), kNight);
        }
        // The lit band of each chosen loop.
        for (int loop : loops_) {
            QColor colour = LoopColour(loop);
            // Bands are more see-through when several loops are drawn, so overlapping loops stay
            // visible.
            colour.setAlpha(loops_.size() > 1 ? 170 : 220);
            for (int i = 0; i < nights; ++i) {
                // Loops is indexed from 0 while loop numbers start at 1; only the first Count
                // intervals of a night are filled.
                const TLoopNight& lit = check_->Nights[i].Loops[loop - 1];
                for (int k = 0; k < lit.Count; ++k) {
                    const double top = y(lit.Intervals[k].From);
                    const double bottom = y(lit.Intervals[k].To);
                    if (bottom > top)
                        p.fillRect(QRectF(x(i), top, column + 0.6, bottom - top), colour);
                }
            }
        }
        if (marked_) {
            QColor shade = kMark;
            shade.setAlpha(70);
            // The band covers nights first to second inclusive, so nights 10 to 12 make 3 columns.
            // The red bar above the area is at least 2 pixels wide, so a single narrow night can
            // still be seen.
            const QRectF band(x(marked_->first), area.top(), (marked_->second - marked_->first + 1) * column,
                              area.height());
            p.fillRect(band, shade);
            p.fillRect(QRectF(band.left(), area.top() - 6, std::max(band.width(), 2.0), 5), kMark);
        }
        // Sunset and sunrise curves: the real sun solid, the controller's table dashed.
        p.setRenderHint(QPainter::Antialiasing);
        auto curve = [&](auto value, const QPen& pen) {
            QPainterPath path;
            bool open = false;
            for (int i = 0; i < nights; ++i) {
                const std::optional<double> v = value(check_->Nights[i]);
                // A night without a value ends the current line, so no segment is drawn across
                // missing nights; the next value starts a new piece with moveTo.
                if (!v) {
                    open = false;
                    continue;
                }
                // Each point sits in the middle of its night's column.
                const QPointF point(x(i) + column / 2, y(*v));
                if (open)
                    path.lineTo(point);
                else
                    path.moveTo(point);
                open = true;
            }
            p.strokePath(path, pen);
        };
        const QPen real(kRealSun, 2);
        QPen table(kTableSun, 1.6, Qt::DashLine);
        curve([](const TYearNight& n) { return n.HasSunset ? std::optional(n.Sunset) : std::nullopt; }, real);
        curve([](const TYearNight& n) { return n.HasSunrise ? std::optional(n.Sunrise) : std::nullopt; },
              real);
        // The table times go through NightKey, the same mapping FitRange uses, so they land on the
        // same axis as the real sun times.
        curve([](const TYearNight& n) { return std::optional(NightKey(n.TableSunset)); }, table);
        curve([](const TYearNight& n) { return std::optional(NightKey(n.TableSunrise)); }, table);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    // Axes: hours down the left, months along the bottom.
    p.setPen(QPen(palette().text().color()));
    const QFontMetrics fm(font());
    QColor grid = palette().mid().color();
    grid.setAlpha(110);
    const double span = (bottom_ - top_) * 24;
    // Above 14 hours of span, the lines are drawn every 2 hours so the labels do not crowd each
    // other.
    const int step = span > 14 ? 2 : 1;
    for (int h = static_cast<int>(std::ceil(top_ * 24)); h <= static_cast<int>(std::floor(bottom_ * 24));
         h += step) {
        const double yy = y(h * kHour);
        p.setPen(QPen(grid, 1, Qt::DotLine));
        p.drawLine(QPointF(area.left(), yy), QPointF(area.right(), yy));
        p.setPen(palette().text().color());
        // Hours past midnight wrap around, so hour 25 is labelled "01:00".
        const QString text = QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0'));
        p.drawText(QRectF(0, yy - fm.height() / 2.0, area.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (check_ != nullptr) {
        for (int month = 1; month <= 12; ++month) {
            // The day offset from 1 January is the night index where the month starts; in a year
            // that is not a leap year, March starts at 59.
            const int first =
                static_cast<int>(EncodeDate(check_->Year, month, 1) - EncodeDate(check_->Year, 1, 1));
            const double xx = x(first);
            p.setPen(QPen(grid, 1, Qt::DotLine));
            p.drawLine(QPointF(xx, area.top()), QPointF(xx, area.bottom()));
            p.setPen(palette().text().color());
            p.drawText(QRectF(xx, area.bottom() + 4, column * 30, fm.height()), Qt::AlignLeft,
                       QStringLiteral("%1月").arg(month));
        }
    }
    p.setPen(palette().text().color());
    p.drawRect(area);

    // Legend along the top.
    double lx = area.left();
    // Each entry draws a 22 x 12 swatch, then its text, and moves lx past both with gaps of 4 and
    // 16 pixels.
    auto legend = [&](const QString& text, auto swatch) {
        swatch(QRectF(lx, 8, 22, 12));
        lx += 26;
        p.setPen(palette().text().color());
        p.drawText(QPointF(lx, 8 + fm.ascent()), text);
        lx += fm.horizontalAdvance(text) + 16;
    };
    legend(QStringLiteral("实际日落/日出"), [&](const QRectF& r) {
        p.setPen(QPen(kRealSun, 2));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    });
    legend(QStringLiteral("控制器内置表"), [&](const QRectF& r) {
        p.setPen(QPen(kTableSun, 1.6, Qt::DashLine));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    });
    legend(QStringLiteral("夜间"), [&](const QRectF& r) { p.fillRect(r, kNight); });
    legend(QStringLiteral("亮灯"), [&](const QRectF& r) {
        // The lit swatch takes the colour of the lowest chosen loop, since std::set is ordered, or
        // loop 1's colour when no loop is chosen.
        p.fillRect(r, loops_.empty() ? LoopColour(1) : LoopColour(*loops_.begin()));
    });
}

// ---------------------------------------------------------------------------------------------------------
// The window

TfrmYearCheck::TfrmYearCheck(const TTheme& theme, const TYearCheckPlace& place, int year, QWidget* parent,
                             const TYearCheckOptions& options)
    : QDialog(parent), theme_(theme), options_(options) {
    // The options are copied into options_, whose two corrections Recompute later overwrites from
    // the spin boxes.
    setObjectName(QStringLiteral("frmYearCheck"));
    setWindowTitle(QStringLiteral("全年检查"));
    setSizeGripEnabled(true);

    edtLongitude = new QDoubleSpinBox(this);
    edtLongitude->setObjectName(QStringLiteral("edtLongitude"));
    edtLongitude->setRange(-180, 180);
    edtLongitude->setDecimals(2);
    edtLatitude = new QDoubleSpinBox(this);
    edtLatitude->setObjectName(QStringLiteral("edtLatitude"));
    edtLatitude->setRange(0, 60); // the controllers' table covers 0..60 degrees north
    edtLatitude->setDecimals(2);
    edtTimeZone = new QDoubleSpinBox(this);
    edtTimeZone->setObjectName(QStringLiteral("edtTimeZone"));
    edtTimeZone->setRange(-12, 14);
    edtTimeZone->setDecimals(1);
    edtTimeZone->setSingleStep(0.5);
    edtYear = new QSpinBox(this);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    edtYear->setRange(1900, 2099);
    edtOnCorrection = new QSpinBox(this);
    edtOnCorrection->setObjectName(QStringLiteral("edtOnCorrection"));
    edtOnCorrection->setRange(-127, 127);
    edtOnCorrection->setValue(options.OnCorrection);
    edtOffCorrection = new QSpinBox(this);
    edtOffCorrection->setObjectName(QStringLiteral("edtOffCorrection"));
    edtOffCorrection->setRange(-127, 127);
    edtOffCorrection->setValue(options.OffCorrection);
    // These values are set before the signals are connected, so no recompute runs during setup;
    // the single Recompute at the end fills everything.
    edtLongitude->setValue(place.Longitude);
    edtLatitude->setValue(place.Latitude);
    edtTimeZone->setValue(place.TimeZone);
    edtYear->setValue(year);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    pbYear = new TYearCheckPlot(this);
    pbYear->setAccessibleName(QStringLiteral("全年亮灯图"));

    lbLoops = new QListWidget(this);
    lbLoops->setObjectName(QStringLiteral("lbLoops"));
    lvFindings = new QTreeWidget(this);
    lvFindings->setObjectName(QStringLiteral("lvFindings"));
    lvFindings->setRootIsDecorated(false);
    lvFindings->setUniformRowHeights(true);
    lvFindings->setHeaderLabels({QStringLiteral("回路"), QStringLiteral("日期"), QStringLiteral("问题"),
                                 QStringLiteral("最大偏差(分)")});
    lvFindings->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    btnExportPng = new QPushButton(QStringLiteral("导出图片(&P)..."), this);
    btnExportPng->setObjectName(QStringLiteral("btnExportPng"));
    btnExportCsv = new QPushButton(QStringLiteral("导出表格(&C)..."), this);
    btnExportCsv->setObjectName(QStringLiteral("btnExportCsv"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(BuddyLabel(QStringLiteral("经度(&L):"), edtLongitude, this));
    placeRow->addWidget(edtLongitude);
    placeRow->addWidget(BuddyLabel(QStringLiteral("纬度(&A):"), edtLatitude, this));
    placeRow->addWidget(edtLatitude);
    placeRow->addWidget(BuddyLabel(QStringLiteral("时区(&Z):"), edtTimeZone, this));
    placeRow->addWidget(edtTimeZone);
    placeRow->addWidget(BuddyLabel(QStringLiteral("年份(&Y):"), edtYear, this));
    placeRow->addWidget(edtYear);
    placeRow->addWidget(BuddyLabel(QStringLiteral("开灯校正(分)(&N):"), edtOnCorrection, this));
    placeRow->addWidget(edtOnCorrection);
    placeRow->addWidget(BuddyLabel(QStringLiteral("关灯校正(分)(&O):"), edtOffCorrection, this));
    placeRow->addWidget(edtOffCorrection);
    placeRow->addStretch(1);

    auto* side = new QVBoxLayout;
    side->addWidget(BuddyLabel(QStringLiteral("回路 / 全年亮灯小时(&R):"), lbLoops, this));
    side->addWidget(lbLoops, 2);
    side->addWidget(BuddyLabel(QStringLiteral("检查结果(&F):"), lvFindings, this));
    side->addWidget(lvFindings, 3);

    auto* middle = new QHBoxLayout;
    middle->addWidget(pbYear, 3);
    middle->addLayout(side, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnExportPng);
    buttons->addWidget(btnExportCsv);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(placeRow);
    layout->addWidget(lblStatus);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    setTabOrder(edtLongitude, edtLatitude);
    setTabOrder(edtLatitude, edtTimeZone);
    setTabOrder(edtTimeZone, edtYear);
    setTabOrder(edtYear, edtOnCorrection);
    setTabOrder(edtOnCorrection, edtOffCorrection);
    setTabOrder(edtOffCorrection, lbLoops);
    setTabOrder(lbLoops, lvFindings);
    setTabOrder(lvFindings, btnExportPng);
    setTabOrder(btnExportPng, btnExportCsv);
    setTabOrder(btnExportCsv, btnClose);

    // Any change to place, year or a correction recomputes the whole year at once; the lambda
    // drops the new value that valueChanged passes.
    const auto recompute = [this] { Recompute(); };
    connect(edtLongitude, &QDoubleSpinBox::valueChanged, this, recompute);
    connect(edtLatitude, &QDoubleSpinBox::valueChanged, this, recompute);
    connect(edtTimeZone, &QDoubleSpinBox::valueChanged, this, recompute);
    connect(edtYear, &QSpinBox::valueChanged, this, recompute);
    connect(edtOnCorrection, &QSpinBox::valueChanged, this, recompute);
    connect(edtOffCorrection, &QSpinBox::valueChanged, this, recompute);
    connect(lbLoops, &QListWidget::itemChanged, this, [this] { LoopsChanged(); });
    connect(lvFindings, &QTreeWidget::currentItemChanged, this, [this] { FindingChosen(); });
    connect(btnExportPng, &QPushButton::clicked, this, [this] { btnExportPngClick(); });
    connect(btnExportCsv, &QPushButton::clicked, this, [this] { btnExportCsvClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    resize(1000, 620); // within a 1024 x 768 desk; the window is sizeable
    Recompute();
}

void TfrmYearCheck::Recompute() {
    const TYearCheckPlace place{edtLongitude->value(), edtLatitude->value(), edtTimeZone->value()};
    // The plot's pointer into check_ is cleared before check_ is reassigned, so the plot never
    // holds a pointer to the old result.
    pbYear->SetCheck(nullptr);
    try {
        options_.OnCorrection = edtOnCorrection->value();
        options_.OffCorrection = edtOffCorrection->value();
        check_ = CheckYear(theme_, place, edtYear->value(), options_);
    } catch (const GeneralError& e) {
        check_.reset();
        lblStatus->setText(QString::fromStdString(e.what()));
    }
    if (check_) {
        const auto count = static_cast<int>(check_->Findings.size());
        lblStatus->setText(count == 0
                               ? QStringLiteral("全年没有发现问题.")
                               : QStringLiteral("发现 %1 项问题, 选中一项可在图中标出其日期.").arg(count));
        // The pointer stays valid until the next Recompute replaces check_.
        pbYear->SetCheck(&*check_);
    }
    btnExportPng->setEnabled(check_.has_value());
    btnExportCsv->setEnabled(check_.has_value());
    FillLoops();
    FillFindings();
}

void TfrmYearCheck::FillLoops() {
    // Loops keep their chosen state across recomputations; at first the first loop in use is drawn (bands
    // of several loops cover each other, so the operator adds the ones to compare).
    std::set<int> chosen = pbYear->Loops();
    // The default is applied only on the first fill, when the list is still empty; the loop stops
    // at the first loop whose first pair is used.
    if (lbLoops->count() == 0 && chosen.empty()) {
        for (int n = 1; n <= kLoopsPerTheme && chosen.empty(); ++n)
            if (theme_[n - 1].Pairs[0].IsUsed)
                chosen.insert(n);
    }
    // Clearing the list and setting check states both emit itemChanged; filling_ makes
    // LoopsChanged ignore those signals.
    filling_ = true;
    lbLoops->clear();
    std::set<int> drawn;
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        if (!theme_[n - 1].Pairs[0].IsUsed)
            continue;
        QString text = QStringLiteral("回路 %1").arg(LoopText(n));
        if (check_)
            text += QStringLiteral(":  %1 小时").arg(check_->LitHours[n - 1], 0, 'f', 1);
        auto* item = new QListWidgetItem(text, lbLoops);
        item->setData(Qt::UserRole, n);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        QPixmap swatch(12, 12);
        swatch.fill(LoopColour(n));
        item->setIcon(QIcon(swatch));
        const bool on = chosen.count(n) > 0;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on)
            drawn.insert(n);
    }
    filling_ = false;
    pbYear->SetLoops(drawn);
}

void TfrmYearCheck::FillFindings() {
    lvFindings->clear();
    if (!check_)
        return;
    for (std::size_t i = 0; i < check_->Findings.size(); ++i) {
        const TYearFinding& f = check_->Findings[i];
        // FirstNight and LastNight are indices into Nights; a single-night finding shows one date,
        // and a range shows both ends.
        const TDateTime from = check_->Nights[f.FirstNight].Date;
        const TDateTime to = check_->Nights[f.LastNight].Date;
        const QString dates = f.FirstNight == f.LastNight
                                  ? MonthDay(from)
                                  : MonthDay(from) + QStringLiteral(" 至 ") + MonthDay(to);
        auto* item = new QTreeWidgetItem(
            lvFindings, {LoopText(f.Loop), dates, FindingKindText(f.Kind), QString::number(f.Minutes)});
        // The row stores the finding's index, which FindingChosen uses to look it up again.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TfrmYearCheck::LoopsChanged() {
    if (filling_)
        return;
    // Rebuilds the drawn set from every checked item, not only the one that changed.
    std::set<int> drawn;
    for (int i = 0; i < lbLoops->count(); ++i)
        if (lbLoops->item(i)->checkState() == Qt::Checked)
            drawn.insert(lbLoops->item(i)->data(Qt::UserRole).toInt());
    pbYear->SetLoops(drawn);
}

void TfrmYearCheck::FindingChosen() {
    QTreeWidgetItem* item = lvFindings->currentItem();
    // With no current finding, or no check, the mark is removed.
    if (item == nullptr || !check_) {
        pbYear->SetMarked(std::nullopt);
        return;
    }
    const TYearFinding& f = check_->Findings[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())];
    pbYear->SetMarked(std::make_pair(f.FirstNight, f.LastNight));
    // The finding's loop alone is drawn, so its band shows what the finding is about.
    if (f.Loop == 0)
        return;
    // filling_ stops each setCheckState from sending a partial set to the plot through
    // LoopsChanged; the final set is passed once below.
    filling_ = true;
    for (int i = 0; i < lbLoops->count(); ++i) {
        const bool own = lbLoops->item(i)->data(Qt::UserRole).toInt() == f.Loop;
        lbLoops->item(i)->setCheckState(own ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    pbYear->SetLoops({f.Loop});
}

namespace {

std::string SuggestedFile(int year, const char* extension) {
    // Proposes a file named 全年检查-<year>.<extension> in the home folder; ChooseSaveFile may replace
    // the path.
    return QDir(QDir::homePath())
        .filePath(QStringLiteral("全年检查-%1.%2").arg(year).arg(QLatin1String(extension)))
        .toStdString();
}

void CannotWrite(const std::string& path) {
    ShowError("无法写入文件 " + path + ".");
}

} // namespace

void TfrmYearCheck::btnExportPngClick() {
    if (!check_)
        return;
    std::string path = SuggestedFile(check_->Year, "png");
    if (!ChooseSaveFile("导出图片", "PNG 图片 (*.png)", path))
        return;
    QSaveFile file(QString::fromStdString(path));
    // grab renders the plot at its current on-screen size. QSaveFile replaces the target only on
    // commit, so a failed step leaves any existing file unchanged and reports the path.
    if (!file.open(QIODevice::WriteOnly) || !pbYear->grab().save(&file, "PNG") || !file.commit())
        CannotWrite(path);
}

void TfrmYearCheck::btnExportCsvClick() {
    if (!check_)
        return;
    std::string path = SuggestedFile(check_->Year, "csv");
    if (!ChooseSaveFile("导出表格", "CSV 表格 (*.csv)", path))
        return;
    const std::string csv = YearCheckCsv(*check_);
    QSaveFile file(QString::fromStdString(path));
    // A short write counts as a failure, just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !file.commit())
        CannotWrite(path);
}

void ShowYearCheck(const TTheme& theme, double longitude, double latitude, double timeZone, int onCorrection,
                   int offCorrection) {
    TYearCheckOptions options;
    options.OnCorrection = onCorrection;
    options.OffCorrection = offCorrection;
    // Runs modally for the year of today's date, with the place and corrections given by the
    // caller; the dialog lives on the stack and is gone when exec returns.
    TfrmYearCheck dialog(theme, {longitude, latitude, timeZone}, DecodeDateTime(Today()).year, DialogParent(),
                         options);
    dialog.exec();
}

} // namespace brellis
