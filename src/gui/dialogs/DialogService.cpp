// The dialog service: real windows for the operator, prepared answers for tests.
#include "dialogs/DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/SchedulePageRules.h"
#include "dialogs/ChooseLoopModeFrm.h"
#include "dialogs/udlgSure.h"
#include "dialogs/ufrmChooseLongLat.h"
#include "dialogs/ufrmChooseTheme.h"
#include "dialogs/ufrmGetString.h"
#include "dialogs/ufrmInputLongitude.h"
#include "dialogs/ufrmPortSetting.h"
#include "dialogs/ufrmWaitFor.h"
#include "schedule/ScheduleText.h"

namespace brellis {

// Only one ScriptedDialogs can be active at a time. Each dialog function below checks Current()
// first and, when it is set, logs what would be shown and takes the next queued answer instead of
// opening a window.
struct DialogScriptAccess {
    static ScriptedDialogs*& Current() {
        // Set by the ScriptedDialogs constructor and cleared by its destructor only if it still
        // points there, so the newest script is the active one. Destroying that script leaves none
        // active, even if an older one still lives.
        static ScriptedDialogs* current = nullptr;
        return current;
    }
    static void Record(ScriptedDialogs::Shown::Kind kind, const std::string& text, const std::string& caption,
                       const PortDialogValues& port = {}) {
        // Callers check Current() for null before recording.
        Current()->log.push_back({kind, text, caption, port});
    }
    // Valid only right after Record, which has just appended to the log.
    static ScriptedDialogs::Shown& LastShown() { return Current()->log.back(); }
    static std::optional<bool> NextConfirm() {
        auto& q = Current()->confirms;
        // An empty queue counts as unanswered and yields no answer, which AskConfirm takes as No.
        if (q.empty()) {
            ++Current()->unanswered;
            return std::nullopt;
        }
        bool yes = q.front();
        q.pop_front();
        return yes;
    }
    // Entries are optional themselves. A queued empty entry is an answer meaning Cancel and is not
    // counted; only an empty queue adds to unanswered.
    template <class T> static std::optional<T> Next(std::deque<std::optional<T>>& q) {
        if (q.empty()) {
            ++Current()->unanswered;
            return std::nullopt;
        }
        auto answer = q.front();
        q.pop_front();
        return answer;
    }
    static std::optional<std::string> NextSaveFile() { return Next(Current()->saveFiles); }
    static std::optional<std::string> NextInput() { return Next(Current()->inputs); }
    static std::optional<PortDialogValues> NextPort() { return Next(Current()->ports); }
    static bool& BusyShown() { return Current()->busyShown; }
    static std::optional<TOnOffInfo> NextLoopMode() { return Next(Current()->loopModes); }
    static std::optional<std::string> NextThemeName() { return Next(Current()->themeNames); }
    static std::optional<LocationValues> NextLocation(const LocationValues& shown) {
        // The values shown are kept as well, so a test can check what the dialog was given.
        Current()->locationsShown.push_back(shown);
        return Next(Current()->locations);
    }
    static std::optional<std::pair<double, double>> NextRegion() { return Next(Current()->regions); }
};

namespace {

QPointer<QWidget>& Parent() {
    // A QPointer reads as null once the parent is deleted, and dialogs then open without an owner.
    static QPointer<QWidget> parent;
    return parent;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A message box sizes itself to its text and buttons only; a spacer row across its grid keeps it at least
// as wide as its title needs, so the title bar does not cut the program's name.
void FitTitle(QMessageBox& box) {
    // A layout other than a grid is left as it is.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    // The spacer has zero height and spans every column of a new last row.
    grid->addItem(new QSpacerItem(WidthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The QPointers go null when the windows are deleted elsewhere, for instance together with an
// owner, and the next use makes fresh ones. cleanupRegistered keeps the post routine from being
// added twice.
struct BusyWindows {
    QPointer<TfrmWaitFor> wait;
    QPointer<TfrmWaitForProgress> progress;
    bool cleanupRegistered = false;
};

BusyWindows& Busy() {
    static BusyWindows windows;
    return windows;
}

// Windows made without an owner are freed as the application object goes, before widgets no longer can be.
void EnsureBusyWindows() {
    BusyWindows& busy = Busy();
    // Only the missing windows are made: if just the progress window was deleted, only it is made
    // again.
    if (busy.wait != nullptr && busy.progress != nullptr) {
        return;
    }
    if (busy.wait == nullptr) {
        busy.wait = new TfrmWaitFor(nullptr);
    }
    if (busy.progress == nullptr) {
        busy.progress = new TfrmWaitForProgress(nullptr);
    }
    if (!busy.cleanupRegistered) {
        // qAddPostRoutine runs DestroyBusyWindows while the QCoreApplication object is destroyed.
        qAddPostRoutine(DestroyBusyWindows);
        busy.cleanupRegistered = true;
    }
}

} // namespace

ScriptedDialogs::ScriptedDialogs() {
    DialogScriptAccess::Current() = this;
}

ScriptedDialogs::~ScriptedDialogs() {
    if (DialogScriptAccess::Current() == this) {
        DialogScriptAccess::Current() = nullptr;
    }
}

// Only plain messages, in the order shown; confirms and inputs are left out.
std::vector<std::string> ScriptedDialogs::Messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : log) {
        if (shown.kind == Shown::Message) {
            texts.push_back(shown.text);
        }
    }
    return texts;
}

int WidthForTitle(const QWidget& window) {
    // Title bars draw in the application's title-bar font where the style has one, else in a bold form of
    // the window's font; the room for the window icon and three buttons is what common window managers take.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // In pixels: a title 200 pixels wide asks for 340.
    constexpr int kTitleBarExtras = 140;
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarExtras;
}

void SetDialogParent(QWidget* parent) {
    // Used as the owner of the real dialogs below; ChooseRegion prefers the active modal dialog.
    Parent() = parent;
}

QWidget* DialogParent() {
    return Parent().data();
}

bool AskConfirm(const std::string& text, const std::string& yesCaption, const std::string& noCaption,
                const std::string& caption) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::Confirm, text, caption);
        // A confirm with no queued answer counts as No.
        return DialogScriptAccess::NextConfirm().value_or(false);
    }
    TdlgSure dialog(DialogParent());
    dialog.lblMessage->setText(Q(text));
    dialog.btnOk->setText(Q(yesCaption));
    dialog.btnCancel->setText(Q(noCaption));
    dialog.setWindowTitle(Q(caption));
    // Yes is the dialog's OK button; closing it any other way counts as No.
    return dialog.exec() == QDialog::Accepted;
}

void ShowMessage(const std::string& text, MessageKind kind) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::Message, text, {});
        // The kind is kept with the logged text so a test can tell errors from warnings.
        DialogScriptAccess::LastShown().meaning = kind;
        return;
    }
    // The box is modal and is freed when exec returns, as the unique_ptr goes out of scope.
    MessageBoxFor(text, kind)->exec();
}

std::unique_ptr<QMessageBox> MessageBoxFor(const std::string& text, MessageKind kind) {
    // Error maps to Critical, Warning to Warning, and any other kind to Information.
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    // The title is always the application's name. The box is returned unshown, so a caller can
    // exec it or inspect it.
    auto box = std::make_unique<QMessageBox>(icon, QApplication::applicationName(), Q(text), QMessageBox::Ok,
                                             DialogParent());
    box->setObjectName(QStringLiteral("msgBox"));
    // The program's own word for the one button, whatever translation Qt found.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    FitTitle(*box);
    return box;
}

bool InputString(const std::string& caption, const std::string& prompt, std::string& value, char passwordChar,
                 bool allowEmpty) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::InputString, prompt, caption);
        auto answer = DialogScriptAccess::NextInput();
        // value changes only on success; an empty answer counts as Cancel unless allowEmpty is
        // set.
        if (!answer || (!allowEmpty && answer->empty())) {
            return false;
        }
        value = *answer;
        return true;
    }
    TfrmGetString dialog(DialogParent());
    dialog.setWindowTitle(Q(caption));
    dialog.SetPrompt(Q(prompt));
    dialog.SetPasswordChar(passwordChar);
    dialog.SetAllowEmpty(allowEmpty);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    value = dialog.Text().toStdString();
    return true;
}

bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::InputBox, prompt, caption);
        auto answer = DialogScriptAccess::NextInput();
        // Unlike InputString, an empty string is accepted here.
        if (!answer) {
            return false;
        }
        value = *answer;
        return true;
    }
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(Q(caption));
    dialog.setLabelText(Q(prompt));
    // The field starts with the caller's current value.
    dialog.setTextValue(Q(value));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // The dialog's own layout sets its minimum size from its contents whenever it is shown, so the title's
    // width goes into that layout as a spacer rather than as a minimum of the dialog.
    if (QLayout* layout = dialog.layout())
        layout->addItem(new QSpacerItem(WidthForTitle(dialog), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    dialog.setMinimumWidth(WidthForTitle(dialog));
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    value = dialog.textValue().toStdString();
    return true;
}

bool EditPortSettings(PortDialogValues& values) {
    if (DialogScriptAccess::Current() != nullptr) {
        // The port name is logged as the text, with the whole set of values alongside it.
        DialogScriptAccess::Record(ScriptedDialogs::Shown::PortSettings, values.PortName, {}, values);
        auto answer = DialogScriptAccess::NextPort();
        if (!answer) {
            return false;
        }
        values = *answer;
        return true;
    }
    TfrmPortSetting dialog(DialogParent());
    dialog.Values = values;
    // values changes only on OK.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    values = dialog.Values;
    return true;
}

bool ChooseSaveFile(const std::string& caption, const std::string& filter, std::string& path) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::SaveFile, path, caption);
        auto answer = DialogScriptAccess::NextSaveFile();
        // An empty path counts as Cancel, as does a dialog closed with no file selected.
        if (!answer || answer->empty()) {
            return false;
        }
        path = *answer;
        return true;
    }
    const auto dialog = SaveFileDialogFor(caption, filter, path);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return false;
    }
    // The first selected file is taken; in AnyFile mode it may not exist yet.
    path = dialog->selectedFiles().constFirst().toStdString();
    return true;
}

std::unique_ptr<QFileDialog> SaveFileDialogFor(const std::string& caption, const std::string& filter,
                                               const std::string& path) {
    // The dialog starts at path, with filter limiting the listed files, and is returned unshown.
    auto dialog = std::make_unique<QFileDialog>(DialogParent(), Q(caption), Q(path), Q(filter));
    dialog->setObjectName(QStringLiteral("dlgSaveFile"));
    // Qt's own dialog speaks the program's Chinese; a desktop's native one follows the session's language,
    // English under LANG=C.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    return dialog;
}

void ShowBusy(const std::string& text) {
    // An empty text is ignored: it neither shows nor hides the busy window.
    if (text.empty()) {
        return;
    }
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::Busy, text, {});
        DialogScriptAccess::BusyShown() = true;
        return;
    }
    BusyWindow()->ShowText(Q(text));
}

void HideBusy() {
    if (DialogScriptAccess::Current() != nullptr) {
        // Only the wait window is hidden; the progress window is left as it is, and nothing is
        // logged in the scripted case.
        DialogScriptAccess::BusyShown() = false;
        return;
    }
    if (Busy().wait != nullptr) {
        Busy().wait->hide();
    }
}

bool IsBusyShown() {
    if (DialogScriptAccess::Current() != nullptr) {
        return DialogScriptAccess::BusyShown();
    }
    // A window that was never made, or has been deleted, counts as not shown.
    return Busy().wait != nullptr && Busy().wait->isVisible();
}

void CreateBusyWindows(QWidget* owner) {
    // The old windows go first, so there is never more than one of each.
    DestroyBusyWindows();
    // These belong to owner and are freed with it. The QPointers then read null, and BusyWindow
    // makes ownerless ones again.
    Busy().wait = new TfrmWaitFor(owner);
    Busy().progress = new TfrmWaitForProgress(owner);
}

void DestroyBusyWindows() {
    // Deleting through a null pointer does nothing, and the QPointers turn null as each window
    // goes.
    delete Busy().wait.data();
    delete Busy().progress.data();
}

TfrmWaitFor* BusyWindow() {
    // The windows are made on first use.
    EnsureBusyWindows();
    return Busy().wait;
}

TfrmWaitForProgress* ProgressWindow() {
    EnsureBusyWindows();
    return Busy().progress;
}

bool EditLoopMode(TOnOffInfo& value) {
    if (DialogScriptAccess::Current() != nullptr) {
        // The schedule is logged as its description. The queued record must then pass the same
        // LoopDialogOk check as the OK button, and a refused one logs its message and leaves value
        // untouched.
        DialogScriptAccess::Record(ScriptedDialogs::Shown::LoopMode, DescribeSchedule(value), {});
        auto work = DialogScriptAccess::NextLoopMode();
        if (!work)
            return false;
        const TLoopDialogOk ok = LoopDialogOk(*work);
        if (!ok.Accepted) {
            DialogScriptAccess::Record(ScriptedDialogs::Shown::Message, ok.Message, {});
            return false;
        }
        value = ok.Value;
        return true;
    }
    TfrmChooseLoopMode dialog(DialogParent());
    dialog.Value = value;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.Value;
    return true;
}

bool ChooseThemeName(TIDataTest& store, int mode, std::string& name) {
    if (DialogScriptAccess::Current() != nullptr) {
        // The caption shows whether a theme is being saved or loaded; any mode other than
        // kChooseSave counts as loading.
        DialogScriptAccess::Record(ScriptedDialogs::Shown::ChooseTheme, name,
                                   mode == kChooseSave ? "保存方案" : "载入方案");
        auto answer = DialogScriptAccess::NextThemeName();
        if (!answer)
            return false;
        name = *answer;
        return true;
    }
    TfrmChooseTheme dialog(store, DialogParent());
    // Tag carries the mode into the dialog.
    dialog.Tag = mode;
    dialog.ThemeName = name;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.ThemeName;
    return true;
}

} // namespace brellis

namespace brellis {

bool EditLocation(LocationValues& values, const TIDataTest* store) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::Location, "区域设置", "区域设置");
        // The values passed in are logged before the queued answer replaces them.
        auto answer = DialogScriptAccess::NextLocation(values);
        if (!answer)
            return false;
        values = *answer;
        return true;
    }
    TfrmInputLongitude dialog(store, DialogParent());
    dialog.Values = values;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values;
    return true;
}

bool ChooseRegion(const TIDataTest& store, double& longitude, double& latitude) {
    if (DialogScriptAccess::Current() != nullptr) {
        DialogScriptAccess::Record(ScriptedDialogs::Shown::Region, "请选择您所在的地区",
                                   "请选择您所在的地区");
        auto answer = DialogScriptAccess::NextRegion();
        if (!answer)
            return false;
        longitude = answer->first;
        latitude = answer->second;
        return true;
    }
    // It belongs to the dialog that asks (the location dialog), over which it opens.
    QWidget* owner = QApplication::activeModalWidget();
    // Without an active modal dialog, it falls back to the usual parent.
    TfrmChooseLongLat dialog(store, owner != nullptr ? owner : DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Both coordinates are written only on OK.
    longitude = dialog.Longitude;
    latitude = dialog.Latitude;
    return true;
}

} // namespace brellis
