// The busy windows: TfrmWaitFor shows a short text while a command is queued or the connection closes;
// TfrmWaitForProgress shows a progress bar. Both are borderless, stay on top and show the hourglass cursor
// while they are visible.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

namespace brellis {

class TfrmWaitFor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWaitFor(QWidget* owner = nullptr);
    ~TfrmWaitFor() override;

    // Shows the text sized and centred on the screen and paints it at once, so it is seen while the
    // caller keeps the user-interface thread busy. An empty text changes nothing.
    void ShowText(const QString& text);

    QLabel* pnlMessage;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool cursorSet = false;
};

class TfrmWaitForProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWaitForProgress(QWidget* owner = nullptr);
    ~TfrmWaitForProgress() override;

    QFrame* pnlProgress;
    QLabel* pnlMessage;
    QProgressBar* gugProcess;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool cursorSet = false;
};

} // namespace brellis
