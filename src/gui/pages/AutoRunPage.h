// The automatic sending of the operator's own on/off times (remote mode): when and whether to send, the
// three themes it writes, the user time table file, sending the current theme to all stations at once,
// and the run at the send moment that writes every station's themes with the day's times in place of
// sunset and sunrise.
#pragma once

#include <functional>
#include <string>

#include "app/AutoRunRules.h"
#include "pages/Page.h"
#include "widgets/ThemeEditor.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;

namespace brellis {

class AllStationsRunner;

class AutoRunPage : public Page, private ThemeEditorHost {
    Q_OBJECT

public:
    explicit AutoRunPage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override { return {}; }
    void ShowReply(int /*item*/) override {}
    void StartUp() override;

    // Whether the automatic run is due now; true once per send moment (the main timer asks every second).
    bool SendDue(TDateTime now);
    // Message 1239: writes every station's themes with today's times.
    void AutoSendUserTimes();

    void cbAutoRunClick();
    void cmbAutoRunTimeModeChange();
    void dtpAutoRunTimeChange();
    void btnAutoRunStdTimeTableClick();
    void btnAutoRunEmptyCurrentThemeClick();
    void btnAutoRunSendCurrentThemeToAllClick();

    int CurrentThemeIndex() const;
    // The three automatic-sending themes' editor; null until the window's start-up has run.
    ThemeEditor* Editor() const { return editor_; }
    AllStationsRunner& Runner() { return *runner_; }
    // Opens a file in the desktop's text editor; false when no editor could be started. Tests replace it.
    void SetFileOpener(std::function<bool(const std::string& path)> opener) { openFile_ = std::move(opener); }

private:
    AppState& EditorState() override { return State(); }
    // The place of the theme editor (tabs, charts, loop labels, description, 清空/载入/保存) and the button
    // that sends the current theme; the editor is made once the shared state exists.
    void CreateThemeEditor(QVBoxLayout* page);
    void BuildEditor();
    void WriteTheme(int item, const TTheme& theme);
    void ShowThemeControls(bool shown);

    AutoSendGate gate_;
    AllStationsRunner* runner_ = nullptr;
    bool autoSendWaiting_ = false; // the day's run follows the hand-over going on
    std::function<bool(const std::string&)> openFile_;

    QCheckBox* cbAutoRun = nullptr;
    QFrame* pnlAutoRunTime = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* cmbAutoRunTimeMode = nullptr;
    QTimeEdit* dtpAutoRunTime = nullptr;
    QPushButton* btnAutoRunStdTimeTable = nullptr;
    ThemeEditor* editor_ = nullptr;
    QVBoxLayout* editorPlace_ = nullptr;
    int editorIndex_ = 0;
    QPushButton* btnAutoRunSendCurrentThemeToAll = nullptr;
};

} // namespace brellis
