#include "widgets/DataMonitor.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "app/MainWindowRules.h"
#include "dialogs/DialogService.h"
#include "dialogs/ufrmFrameView.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis {

DataMonitor::DataMonitor(QWidget* parent) : QGroupBox(QStringLiteral("  数据监视窗:"), parent) {
    setObjectName("gbMessages");
    auto* v = new QVBoxLayout(this);
    memMessages = new QPlainTextEdit(this);
    memMessages->setObjectName("memMessages");
    memMessages->setReadOnly(true);
    // A caret the keyboard moves (arrows, Page keys, Home/End), so that "解析" reaches any line.
    memMessages->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memMessages->setAccessibleName(QStringLiteral("数据监视窗"));
    // However small the desk, eight lines of traffic stay in view.
    const int frame =
        2 * memMessages->frameWidth() + 2 * static_cast<int>(memMessages->document()->documentMargin()) + 2;
    memMessages->setMinimumHeight(8 * memMessages->fontMetrics().lineSpacing() + frame);
    memMessages->installEventFilter(this);
    memMessages->viewport()->installEventFilter(this);
    v->addWidget(memMessages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    chkShowTime = new QCheckBox(QStringLiteral("显示时间"), this);
    chkShowTime->setObjectName("chkShowTime");
    chkShowTime->setToolTip(QStringLiteral("新的每一行前显示收发的时间(时:分:秒.毫秒)"));
    btnSaveMessages = new QPushButton(QStringLiteral("保存..."), this);
    btnSaveMessages->setObjectName("btnSaveMessages");
    btnSaveMessages->setToolTip(QStringLiteral("把监视到的全部数据(连同清空前的)保存为文本文件 (Ctrl+S)"));
    btnClearMessages = new QPushButton(QStringLiteral("清空"), this);
    btnClearMessages->setObjectName("btnClearMessages");
    buttons->addWidget(chkShowTime);
    buttons->addWidget(btnSaveMessages);
    buttons->addWidget(btnClearMessages);
    v->addLayout(buttons);

    connect(chkShowTime, &QCheckBox::toggled, this, [this](bool on) { emit TimeStampsChanged(on); });
    connect(btnSaveMessages, &QPushButton::clicked, this, [this] { SaveHistory(); });
    connect(btnClearMessages, &QPushButton::clicked, this, [this] { ClearView(); });
}

DataMonitor::~DataMonitor() {
    memMessages->removeEventFilter(this);
    memMessages->viewport()->removeEventFilter(this);
}

void DataMonitor::AddText(const std::string& text) {
    AddLines(text, nullptr, false, -1);
}

void DataMonitor::AddFrameText(const std::string& text, const Bytes& frame, bool sent, int item) {
    AddLines(text, &frame, sent, item);
}

void DataMonitor::AddLines(const std::string& text, const Bytes* frame, bool sent, int item) {
    for (std::string& line : MonitorLinesOf(text)) {
        MonitorEntry entry;
        entry.Text = std::move(line);
        if (frame != nullptr) {
            entry.Frame = *frame;
            entry.Direction = sent ? FrameDirection::Sent : FrameDirection::Received;
            entry.Item = item;
            frame = nullptr; // the first line reports the frame
        }
        AddLine(std::move(entry));
    }
}

void DataMonitor::AddLine(MonitorEntry entry) {
    entry.Time = Now();
    if (MonitorMustClear(static_cast<int>(visible_.size())))
        ClearView();
    const QString shown = QString::fromStdString(
        chkShowTime->isChecked() ? MonitorTimePrefix(entry.Time) + entry.Text : entry.Text);
    const std::string notice = trafficLog_ ? trafficLog_->Append(entry) : std::string();
    visible_.push_back(history_.Add(std::move(entry)));
    // The caret follows new lines only while it is at the end; one the operator moved stays on its line.
    const bool follow = !memMessages->hasFocus() || memMessages->textCursor().atEnd();
    memMessages->appendPlainText(shown);
    // Said once when the log stops being written; the log itself keeps trying.
    if (!notice.empty())
        AddText(notice);
    // The caret goes to the end so that the last line is visible; a burst of lines moves it once, when
    // the window next gets to draw (laying the text out for every line would not keep up with a busy line).
    if (follow && !caretPending_) {
        caretPending_ = true;
        QTimer::singleShot(0, this, [this] {
            caretPending_ = false;
            memMessages->moveCursor(QTextCursor::End);
            memMessages->ensureCursorVisible();
        });
    }
}

void DataMonitor::SetTimeStamps(bool on) {
    chkShowTime->setChecked(on);
}

bool DataMonitor::TimeStamps() const {
    return chkShowTime->isChecked();
}

void DataMonitor::SetTrafficLogFolder(const std::string& folder) {
    trafficLog_.reset();
    if (!folder.empty())
        trafficLog_ = std::make_unique<TrafficLog>(folder);
}

void DataMonitor::ClearView() {
    memMessages->clear();
    visible_.clear();
}

bool DataMonitor::SaveHistory() {
    std::string path = QDir::homePath().toStdString() + "/" + MonitorSaveFileName(Now());
    if (!ChooseSaveFile("保存数据监视窗", "文本文件 (*.txt);;所有文件 (*)", path))
        return false;
    try {
        SaveMonitorHistory(history_, path);
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

const MonitorEntry* DataMonitor::EntryOfLine(int line) const {
    if (line < 0 || line >= static_cast<int>(visible_.size()))
        return nullptr;
    const MonitorEntry* entry = history_.Find(visible_[static_cast<std::size_t>(line)]);
    return entry != nullptr && !entry->Frame.empty() ? entry : nullptr;
}

QWidget* DataMonitor::ShowDecodedView(int line) {
    const MonitorEntry* entry = EntryOfLine(line);
    if (entry == nullptr)
        return nullptr;
    auto* view = new TfrmFrameView(*entry, window());
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

void DataMonitor::ShowContextMenu(const QPoint& pos) {
    // The line under the pointer, or the cursor's line when the menu comes from the keyboard.
    const int line = memMessages->cursorForPosition(pos).blockNumber();
    // The menu in the window's own language (Qt's standard one would be in English).
    auto menu = std::make_unique<QMenu>(this);
    QAction* copy = menu->addAction(QStringLiteral("复制"), memMessages, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(memMessages->textCursor().hasSelection());
    QAction* all = menu->addAction(QStringLiteral("全选"), memMessages, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu->addSeparator();
    QAction* decode = menu->addAction(QStringLiteral("解析"));
    decode->setObjectName("actDecodeFrame");
    decode->setEnabled(EntryOfLine(line) != nullptr);
    connect(decode, &QAction::triggered, this, [this, line] { ShowDecodedView(line); });
    menu->exec(memMessages->viewport()->mapToGlobal(pos));
}

bool DataMonitor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == memMessages->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        emit LinesDoubleClicked();
        return true;
    }
    if ((watched == memMessages || watched == memMessages->viewport()) && e->type() == QEvent::ContextMenu) {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(e);
        QPoint pos = menuEvent->pos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard || watched == memMessages)
            pos = memMessages->cursorRect().center();
        ShowContextMenu(pos);
        return true;
    }
    return QGroupBox::eventFilter(watched, e);
}

} // namespace brellis
