// The "定开设置" page: the controller's three themes in the theme editor, read from and written to the
// controller one at a time or all together, and in remote mode written to every station of the register.
#pragma once

#include "pages/Page.h"
#include "widgets/ThemeEditor.h"

class QPushButton;

namespace brellis {

class AllStationsRunner;

class SchedulePage : public Page, private ThemeEditorHost {
    Q_OBJECT

public:
    explicit SchedulePage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override;

    QString ReadButtonName() const override { return QStringLiteral("btnReceiveCurrentTheme"); }
    void ShowReply(int item) override;
    void StartUp() override;
    void ControlModeChanged(bool remote) override;

    // Null until the window's start-up has run.
    ThemeEditor* Editor() const { return editor_; }
    // Hands "写入到全部控制点" to the queue station by station.
    AllStationsRunner& Runner() { return *runner_; }

    void btnReceiveCurrentThemeClick();
    void btnSendCurrentThemeClick();
    void btnReceiveFixedTimerClick();
    void btnSendFixedTimerClick();
    void btnSendCurrentThemeToAllClick();

private:
    AppState& EditorState() override { return State(); }
    void BuildEditor();
    // The empty-normal-theme question; false when the operator declines.
    bool ConfirmEmptyNormal();
    // Shows why a theme write was refused; true when it was queued.
    bool Queued(const std::string& why);

    ThemeEditor* editor_ = nullptr;
    AllStationsRunner* runner_ = nullptr;
    bool remote_ = false;
    QPushButton* btnReceiveCurrentTheme = nullptr;
    QPushButton* btnSendCurrentTheme = nullptr;
    QPushButton* btnReceiveFixedTimer = nullptr;
    QPushButton* btnSendFixedTimer = nullptr;
    QPushButton* btnSendCurrentThemeToAll = nullptr;
};

} // namespace brellis
