/*
 * Builds a read-only window for one data-monitor entry. The constructor describes the frame once
 * with DescribeFrame under the current framing, then shows the raw monitor line above one
 * selectable label row per field, each made by AddRow. A received reply also gets a read-only text
 * box listing what DecodeReplyReport and OperatorReport take from it, one field per line. A sent
 * command gets no such box, and the window is sized to its rows. Nothing is kept after
 * construction, and every widget is a child of the dialog.
 */
#include "dialogs/ufrmFrameView.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FieldNames.h"
#include "app/FrameReport.h"
#include "protocol/Framing.h"
#include "util/DateTime.h"

namespace brellis {

namespace {

// The windows' controller objects are of the 16-loop generation.
constexpr int kGeneration = 42;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The kind code is shown as two zero-padded hexadecimal digits: kind 5 gives "(05)" and kind 0xA1
// gives "(A1)". toUpper applies to the whole string, so any Latin letters in the kind's name are
// upper-cased too.
QString KindText(const FrameSummary& s) {
    return QStringLiteral("%1 (%2)").arg(Q(s.KindText)).arg(s.Kind, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TfrmFrameView::TfrmFrameView(const MonitorEntry& entry, QWidget* parent) : QDialog(parent) {
    setObjectName("frmFrameView");
    setWindowTitle(QStringLiteral("解析"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const bool sent = entry.Direction == FrameDirection::Sent;
    // Every row below reads from this one summary; entry.Item is handed in so the summary can name
    // the item.
    const FrameSummary s = DescribeFrame(entry.Frame, CurrentFraming(), entry.Item);

    auto* layout = new QVBoxLayout(this);
    auto* line = new QLabel(Q(entry.Text), this);
    line->setObjectName("lblLine");
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(line);

    auto* form = new QFormLayout;
    AddRow(form, "时间:", "lblTime", Q(MonitorDateTimeText(entry.Time)));
    AddRow(form, "方向:", "lblDirection", sent ? QStringLiteral("发出的命令") : QStringLiteral("收到的回应"));
    QLabel* hex = AddRow(form, "帧:", "lblFrameHex", Q(s.Hex));
    hex->setFont(fixed);
    AddRow(form, "地址:", "lblAddress", QString::number(s.Address));
    AddRow(form, "类型:", "lblKind", KindText(s));
    // A negative item number means the frame carries no item.
    AddRow(form, "项目:", "lblItem", s.Item >= 0 ? QStringLiteral("%1 %2").arg(s.Item).arg(Q(s.ItemName))
                                                 : QStringLiteral("(无)"));
    QLabel* payload = AddRow(form, "数据:", "lblPayload", s.PayloadHex.empty() ? QStringLiteral("(无)") : Q(s.PayloadHex));
    payload->setFont(fixed);
    AddRow(form, "校验:", "lblCheck", s.CheckValid ? QStringLiteral("正确") : QStringLiteral("错误"));
    layout->addLayout(form);

    // What the decoder takes from a reply; a command is what we sent, nothing to decode.
    if (!sent) {
        // A reply with no item (s.Item < 0) is decoded as item 0.
        const ReplyReport report = DecodeReplyReport(s.Item >= 0 ? s.Item : 0, entry.Frame, kGeneration, s.Address);
        QString text;
        // The fields are joined with a newline between them and none after the last one.
        for (const std::string& field : OperatorReport(report))
            text += (text.isEmpty() ? "" : "\n") + Q(field);
        auto* caption = new QLabel(QStringLiteral("解码:"), this);
        auto* decoded = new QPlainTextEdit(text, this);
        decoded->setObjectName("memDecoded");
        decoded->setReadOnly(true);
        decoded->setFont(fixed);
        decoded->setAccessibleName(QStringLiteral("解码"));
        caption->setBuddy(decoded);
        layout->addWidget(caption);
        layout->addWidget(decoded, 1);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("关闭"));
    close->setObjectName("btnClose");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A command has no decoded part: the window ends below its rows instead of leaving a blank band.
    resize(520, sent ? sizeHint().height() : 420);
}

// The caption label is the value's buddy. The value's accessible name is the caption with its last
// character (the colon) chopped, so "时间:" gives "时间". The value label is returned so callers can
// give it a fixed font.
QLabel* TfrmFrameView::AddRow(QFormLayout* form, const char* caption, const char* name, const QString& text) {
    auto* value = new QLabel(text, this);
    value->setObjectName(name);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(value);
    value->setAccessibleName(QString::fromUtf8(caption).chopped(1));
    form->addRow(label, value);
    return value;
}

} // namespace brellis
