// The one way the program asks the operator something or tells them something: confirmations, messages,
// the string prompt, the standard input box, the port dialog and the busy window. Tests replace the windows
// with prepared answers (ScriptedDialogs), so no modal window ever blocks a test.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "schedule/OnOffInfo.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace brellis {

// The five line settings the port dialog edits.
struct PortDialogValues {
    std::string PortName;
    std::int32_t BaudRate = 9600;
    std::uint8_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t ByteSize = 8; // data bits
    std::uint8_t StopBits = 0; // 0 one, 1 one and a half, 2 two
    bool operator==(const PortDialogValues&) const = default;
};

// The values the location dialog edits.
struct LocationValues {
    double Longitude = 0;
    double Latitude = 0;
    double TimeZone = 8.0;
    std::int32_t SunsetCorrection = 0;
    std::int32_t SunriseCorrection = 0;
    bool operator==(const LocationValues&) const = default;
};

class TIDataTest;

// The window the dialogs centre on; the main window sets itself at creation.
void SetDialogParent(QWidget* parent);
QWidget* DialogParent();

// The confirmation dialog: true when the operator pressed the yes button.
bool AskConfirm(const std::string& text, const std::string& yesCaption, const std::string& noCaption,
                const std::string& caption);
// What a message means, which decides its icon: news, a request the operator has to put right (a wrong
// input, nothing selected), or a failure (a file not written, a port not opened, a general error).
enum class MessageKind { Information, Warning, Error };

// A plain message box with the program's title as caption and the icon of its meaning.
void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Information);
// The same for what went wrong, with the warning or the critical icon.
inline void ShowWarning(const std::string& text) {
    ShowMessage(text, MessageKind::Warning);
}
inline void ShowError(const std::string& text) {
    ShowMessage(text, MessageKind::Error);
}
// The box ShowMessage opens, not yet shown: the windows' tests look at its icon and buttons.
std::unique_ptr<QMessageBox> MessageBoxFor(const std::string& text, MessageKind kind);
// The width a window needs so that a window manager's title bar shows all of its title: the title's
// width in the title font, plus the icon and the buttons of the bar.
int WidthForTitle(const QWidget& window);
// The string prompt: true, with value replaced, when the operator confirms.
bool InputString(const std::string& caption, const std::string& prompt, std::string& value, char passwordChar,
                 bool allowEmpty);
// The standard input box: true, with value replaced, when the operator presses OK.
bool InputBox(const std::string& caption, const std::string& prompt, std::string& value);
// The port settings dialog with the values given; true, with the values replaced, on OK.
bool EditPortSettings(PortDialogValues& values);
// The save-file dialog: true, with path set to the chosen file, when the operator chooses one. The filter
// is in Qt's form ("PNG 图片 (*.png)"); path comes in as the suggested file.
bool ChooseSaveFile(const std::string& caption, const std::string& filter, std::string& path);
// The dialog ChooseSaveFile opens, not yet shown.
std::unique_ptr<QFileDialog> SaveFileDialogFor(const std::string& caption, const std::string& filter,
                                               const std::string& path);
// The busy window: shown with a non-empty text (an empty text changes nothing), hidden again.
void ShowBusy(const std::string& text);
void HideBusy();
bool IsBusyShown();

// The location dialog with the values given, its region table from the store (none: no browsing); true,
// with the values replaced, on OK.
bool EditLocation(LocationValues& values, const TIDataTest* store);
// The region dialog over the store's region table; true, with the chosen place's values, on OK.
bool ChooseRegion(const TIDataTest& store, double& longitude, double& latitude);

class TfrmWaitFor;
class TfrmWaitForProgress;

// The two busy windows are made once: the main window makes them at start-up as windows it owns, and
// destroys them at shutdown. Without that, the first ShowBusy makes them on its own and they are freed when
// the application ends.
void CreateBusyWindows(QWidget* owner);
void DestroyBusyWindows();
TfrmWaitFor* BusyWindow();
TfrmWaitForProgress* ProgressWindow();

// The loop mode dialog over `value` (the caller clears its street-lamp flag); true, with value replaced by
// the dialog's result, on OK.
bool EditLoopMode(TOnOffInfo& value);
// The theme library dialog in load (0) or save (1) mode, offering `name`; true, with name replaced by the
// chosen one, on OK.
bool ChooseThemeName(TIDataTest& store, int mode, std::string& name);

// While one of these lives, no window opens: every question takes the next prepared answer of its kind
// (a question without one is answered "no" / cancel and recorded as unanswered), and everything shown is
// recorded in order.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void AnswerConfirm(bool yes) { confirms.push_back(yes); }
    // std::nullopt cancels.
    void AnswerInput(std::optional<std::string> text) { inputs.push_back(std::move(text)); }
    void AnswerPortSettings(std::optional<PortDialogValues> values) { ports.push_back(std::move(values)); }
    // std::nullopt cancels.
    void AnswerSaveFile(std::optional<std::string> path) { saveFiles.push_back(std::move(path)); }

    struct Shown {
        enum Kind {
            Message,
            Confirm,
            InputString,
            InputBox,
            PortSettings,
            Busy,
            SaveFile,
            Location,
            Region,
            LoopMode,
            ChooseTheme
        } kind;
        std::string text; // the message, question or prompt; the busy text; the suggested file
        std::string caption;
        PortDialogValues port; // the values the port dialog was shown with
        // Of a plain message.
        MessageKind meaning = MessageKind::Information;
    };
    const std::vector<Shown>& Log() const { return log; }
    // The texts of the plain messages, in order.
    std::vector<std::string> Messages() const;
    // Questions that found no prepared answer.
    int Unanswered() const { return unanswered; }
    void Clear() { log.clear(); }

    // The loop dialog's working copy as the operator left it when pressing OK (std::nullopt cancels); the
    // dialog's own OK rule then decides, as it does on screen.
    void AnswerLoopMode(std::optional<TOnOffInfo> work) { loopModes.push_back(std::move(work)); }
    // The name the library dialog returns (std::nullopt cancels).
    void AnswerChooseTheme(std::optional<std::string> name) { themeNames.push_back(std::move(name)); }

private:
    friend struct DialogScriptAccess;
    std::deque<bool> confirms;
    std::deque<std::optional<std::string>> inputs;
    std::deque<std::optional<PortDialogValues>> ports;
    std::deque<std::optional<std::string>> saveFiles;
    std::vector<Shown> log;
    int unanswered = 0;
    bool busyShown = false;
    std::deque<std::optional<TOnOffInfo>> loopModes;
    std::deque<std::optional<std::string>> themeNames;

public:
    // std::nullopt cancels. The location dialog is recorded with the values it was shown with.
    void AnswerLocation(std::optional<LocationValues> values) { locations.push_back(std::move(values)); }
    void AnswerRegion(std::optional<std::pair<double, double>> place) { regions.push_back(place); }
    const std::vector<LocationValues>& LocationsShown() const { return locationsShown; }

private:
    std::deque<std::optional<LocationValues>> locations;
    std::deque<std::optional<std::pair<double, double>>> regions;
    std::vector<LocationValues> locationsShown;
};

} // namespace brellis
