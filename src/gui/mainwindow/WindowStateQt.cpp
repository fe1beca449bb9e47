// Window and control state of Qt widgets in the settings file.
#include "mainwindow/WindowStateQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <optional>

#include "app/WindowState.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/IniFile.h"
#include "util/Log.h"
#include "util/Paths.h"

namespace brellis {

namespace {

// Stored positions are desktop coordinates checked against the primary screen, as the file has always
// been written.
QSize ScreenSize() {
    // Without a primary screen the clamping falls back to 1024×768.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

// A layout that fixes the size does so only once it is activated, so it is asked too.
bool HasSizeableBorder(const QWidget* window) {
    // A layout set to SetFixedSize makes minimum and maximum equal only once it is activated, so a
    // window not yet shown could otherwise count as sizeable.
    const bool fixedByLayout =
        window->layout() != nullptr && window->layout()->sizeConstraint() == QLayout::SetFixedSize;
    // Sizeable means three things together: the minimum differs from the maximum, no fixed-size
    // layout, and a frame.
    return window->minimumSize() != window->maximumSize() && !fixedByLayout &&
           !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Only std::exception is caught and logged with the file's name; anything else still propagates to
// the caller.
void WriteSafely(const std::string& settingsFile, const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& error) {
        LogError("window state not saved in " + settingsFile, error.what());
    }
}

// A null result means the control has no columns to keep, which KindOf relies on to tell list
// views from other widgets.
QHeaderView* ColumnsOf(QWidget* control) {
    if (auto* tree = qobject_cast<QTreeView*>(control)) {
        return tree->header();
    }
    if (auto* table = qobject_cast<QTableView*>(control)) {
        return table->horizontalHeader();
    }
    return nullptr;
}

// The first matching test wins, and the "align" property is consulted only for widgets that none
// of the class tests match, so a tree view carrying "align" is still a list view. The property is
// compared in lower case: "Left" and "left" both give PanelLeftRight.
std::optional<ControlKind> KindOf(QWidget* control) {
    if (qobject_cast<QCheckBox*>(control) != nullptr || qobject_cast<QRadioButton*>(control) != nullptr) {
        return ControlKind::CheckBox;
    }
    if (qobject_cast<QComboBox*>(control) != nullptr) {
        return ControlKind::ComboBox;
    }
    if (qobject_cast<QLabel*>(control) != nullptr) {
        return ControlKind::Label;
    }
    if (qobject_cast<QLineEdit*>(control) != nullptr) {
        return ControlKind::Edit;
    }
    if (qobject_cast<QDateTimeEdit*>(control) != nullptr) {
        return ControlKind::DateTimePicker;
    }
    if (qobject_cast<QTabWidget*>(control) != nullptr) {
        return ControlKind::PageControl;
    }
    if (ColumnsOf(control) != nullptr) {
        return ControlKind::ListView;
    }
    const QString align = control->property("align").toString().toLower();
    if (align == QLatin1String("left") || align == QLatin1String("right")) {
        return ControlKind::PanelLeftRight;
    }
    if (align == QLatin1String("top") || align == QLatin1String("bottom")) {
        return ControlKind::PanelTopBottom;
    }
    return std::nullopt;
}

// Copies the fields one by one, milliseconds included; the QDateTime's time zone is not carried
// over.
TDateTime ToTDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

// The inverse of ToTDateTime; the QDateTime built from a date and a time is in local time.
QDateTime ToQDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

// Inside a splitter only this panel's entry is replaced and the list handed back. For example,
// sizes {200, 600} with the panel at index 0 and extent 300 become {300, 600}. A panel the
// splitter does not list changes nothing. Outside a splitter the widget itself is resized along
// one axis.
void SetPanelExtent(QWidget* panel, ControlKind kind, int extent) {
    if (auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget())) {
        QList<int> sizes = splitter->sizes();
        const int index = splitter->indexOf(panel);
        if (index >= 0 && index < sizes.size()) {
            sizes[index] = extent;
            splitter->setSizes(sizes);
        }
        return;
    }
    if (kind == ControlKind::PanelLeftRight) {
        panel->resize(extent, panel->height());
    } else {
        panel->resize(panel->width(), extent);
    }
}

} // namespace

// Strips everything up to the last "::", e.g. "brellis::TfrmTest" gives "TfrmTest"; a name without
// "::" is returned unchanged.
std::string WindowClassName(const QWidget* window) {
    const std::string name = window->metaObject()->className();
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// These four overloads pass SettingsFile() to the overloads that take a file name.
void RestoreWindowState(QWidget* window) {
    RestoreWindowState(window, SettingsFile());
}
void SaveWindowState(QWidget* window) {
    SaveWindowState(window, SettingsFile());
}
void RestoreControlState(QWidget* window, QWidget* control) {
    RestoreControlState(window, control, SettingsFile());
}
void SaveControlState(QWidget* window, QWidget* control) {
    SaveControlState(window, control, SettingsFile());
}

void RestoreWindowState(QWidget* window, const std::string& settingsFile) {
    if (settingsFile.empty() || window == nullptr) {
        return;
    }
    // The stored placement is clamped to the primary screen before use, so a window saved on a
    // larger or since-removed desktop area reappears within the screen.
    const QSize screen = ScreenSize();
    const WindowPlacement p = ClampToScreen(ReadWindowPlacement(settingsFile, WindowClassName(window)),
                                            screen.width(), screen.height());
    // A maximized placement skips move and resize entirely, so the stored normal position is not
    // applied in that case.
    if (p.maximized) {
        // Posted: a window that is about to be shown maximizes once it is on the screen.
        QTimer::singleShot(0, window,
                           [window] { window->setWindowState(window->windowState() | Qt::WindowMaximized); });
        return;
    }
    // The position is always applied; the size only when the window is sizeable, otherwise its
    // fixed or layout-given size stays.
    window->move(p.left, p.top);
    if (HasSizeableBorder(window)) {
        window->resize(p.width, p.height);
    }
}

void SaveWindowState(QWidget* window, const std::string& settingsFile) {
    if (settingsFile.empty() || window == nullptr) {
        return;
    }
    WindowPlacement p;
    // x() and y() are the frame's position, while width() and height() exclude the frame.
    p.maximized = window->isMaximized();
    p.left = window->x();
    p.top = window->y();
    p.width = window->width();
    p.height = window->height();
    // The writer is told whether the window is sizeable, so a fixed window's stored size can be
    // handled differently from a resizable one's.
    WriteSafely(settingsFile, [&] {
        WriteWindowPlacement(settingsFile, WindowClassName(window), p, HasSizeableBorder(window));
    });
}

void RestoreControlState(QWidget* window, QWidget* control, const std::string& settingsFile) {
    if (settingsFile.empty() || window == nullptr || control == nullptr) {
        return;
    }
    // Controls of no known kind are neither read nor written.
    const std::optional<ControlKind> kind = KindOf(control);
    if (!kind) {
        return;
    }
    // The file is opened once, and every key of this control is read from that one instance.
    const IniFile ini(settingsFile);
    const std::string section = WindowStateSection(WindowClassName(window));
    const std::string name = control->objectName().toStdString();
    const std::string key = ControlStateKey(*kind, name);
    switch (*kind) {
    case ControlKind::CheckBox:
        // The static casts below hold because KindOf has already checked the control's class;
        // QCheckBox and QRadioButton are both QAbstractButton.
        static_cast<QAbstractButton*>(control)->setChecked(ini.ReadBool(section, key, false));
        break;
    case ControlKind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(control);
        const long long index = ini.ReadInteger(section, key, kDefaultItemIndex);
        // A stored index that ItemIndexApplies rejects for the combo's item count leaves the
        // current selection as it is.
        if (ItemIndexApplies(index, combo->count())) {
            combo->setCurrentIndex(static_cast<int>(index));
        }
        break;
    }
    case ControlKind::Label:
        static_cast<QLabel*>(control)->setText(QString::fromStdString(ini.ReadString(section, key, "")));
        break;
    case ControlKind::Edit:
        static_cast<QLineEdit*>(control)->setText(QString::fromStdString(ini.ReadString(section, key, "")));
        break;
    case ControlKind::PanelLeftRight:
    case ControlKind::PanelTopBottom:
        SetPanelExtent(control, *kind, static_cast<int>(ini.ReadInteger(section, key, kDefaultPanelExtent)));
        break;
    case ControlKind::DateTimePicker: {
        TDateTime value = 0;
        // A missing or unparsable value shows the current time instead of a fixed date.
        if (!TryParseDateTime(ini.ReadString(section, key, ""), value)) {
            value = Now();
        }
        static_cast<QDateTimeEdit*>(control)->setDateTime(ToQDateTime(value));
        break;
    }
    case ControlKind::PageControl:
        static_cast<QTabWidget*>(control)->setCurrentIndex(
            static_cast<int>(ini.ReadInteger(section, key, kDefaultTabIndex)));
        break;
    case ControlKind::ListView: {
        QHeaderView* header = ColumnsOf(control);
        const int screenWidth = ScreenSize().width();
        // Each column reads its own key, built from the control name and the column index, and
        // ColumnWidthToApply turns the stored width into the one applied, given the screen width.
        for (int i = 0; i < header->count(); ++i) {
            const long long stored =
                ini.ReadInteger(section, ControlStateKey(*kind, name, i), kDefaultColumnWidth);
            header->resizeSection(i, ColumnWidthToApply(stored, screenWidth));
        }
        break;
    }
    }
}

void SaveControlState(QWidget* window, QWidget* control, const std::string& settingsFile) {
    if (settingsFile.empty() || window == nullptr || control == nullptr) {
        return;
    }
    // The same classification as on restore, so a control is written under the same key that
    // RestoreControlState reads.
    const std::optional<ControlKind> kind = KindOf(control);
    if (!kind) {
        return;
    }
    const std::string section = WindowStateSection(WindowClassName(window));
    const std::string name = control->objectName().toStdString();
    const std::string key = ControlStateKey(*kind, name);
    // Opening the file is inside WriteSafely too, so a folder that cannot be written is logged
    // rather than thrown.
    WriteSafely(settingsFile, [&] {
        IniFile ini(settingsFile);
        switch (*kind) {
        case ControlKind::CheckBox:
            ini.WriteBool(section, key, static_cast<QAbstractButton*>(control)->isChecked());
            break;
        case ControlKind::ComboBox:
            ini.WriteInteger(section, key, static_cast<QComboBox*>(control)->currentIndex());
            break;
        case ControlKind::Label:
            ini.WriteString(section, key, static_cast<QLabel*>(control)->text().toStdString());
            break;
        case ControlKind::Edit:
            ini.WriteString(section, key, static_cast<QLineEdit*>(control)->text().toStdString());
            break;
        case ControlKind::PanelLeftRight:
            // The widget's current width or height is stored, even inside a splitter, and
            // SetPanelExtent gives it back as the splitter share on restore.
            ini.WriteInteger(section, key, control->width());
            break;
        case ControlKind::PanelTopBottom:
            ini.WriteInteger(section, key, control->height());
            break;
        case ControlKind::DateTimePicker:
            // Stored in the text form that TryParseDateTime reads back on restore.
            ini.WriteString(section, key,
                            FormatDateTime(ToTDateTime(static_cast<QDateTimeEdit*>(control)->dateTime())));
            break;
        case ControlKind::PageControl:
            ini.WriteInteger(section, key, static_cast<QTabWidget*>(control)->currentIndex());
            break;
        case ControlKind::ListView: {
            QHeaderView* header = ColumnsOf(control);
            // All column widths are written inside one Edit callback, as decimal strings that
            // ReadInteger reads back on restore.
            ini.Edit([&](IniDocument& doc) {
                for (int i = 0; i < header->count(); ++i) {
                    doc.WriteString(section, ControlStateKey(*kind, name, i),
                                    std::to_string(header->sectionSize(i)));
                }
            });
            break;
        }
        }
    });
}

} // namespace brellis
