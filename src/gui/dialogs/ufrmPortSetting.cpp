// The port settings dialog.
#include "dialogs/ufrmPortSetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/PortDialogRules.h"
#include "dialogs/OkCancelRow.h"
#include "util/System.h"

namespace brellis {

namespace {

// Builds a combo whose items carry each entry's value as item data; OnOk reads that value back
// with currentData.
QComboBox* MakeList(QWidget* parent, const char* name, std::span<const PortListEntry> entries) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromUtf8(name));
    for (const auto& entry : entries) {
        combo->addItem(QString::fromUtf8(entry.text), entry.value);
    }
    return combo;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

// Selects the item at the position EntryIndexForValue returns for the stored value, so the list
// shows the entry that matches Values.
void SelectValue(QComboBox* combo, std::span<const PortListEntry> entries, std::int32_t value) {
    combo->setCurrentIndex(EntryIndexForValue(entries, value));
}

} // namespace

// Builds the five labelled lists and the OK/Cancel row; the lists of fixed choices are filled here
// once, and the port list is refilled on every show.
TfrmPortSetting::TfrmPortSetting(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPortSetting"));
    setWindowTitle(QString::fromUtf8("打开端口"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    lblPortName = MakeLabel(this, "lblPortName", "端  口:");
    lblBaudRate = MakeLabel(this, "lblBaudRate", "波特率:");
    lblParity = MakeLabel(this, "lblParity", "校  验:");
    lblByteSize = MakeLabel(this, "lblByteSize", "数据位:");
    lblStopBits = MakeLabel(this, "lblStopBits", "停止位:");

    cmbPortName = new QComboBox(this);
    cmbPortName->setObjectName(QStringLiteral("cmbPortName"));
    // The port list is editable so the operator can type a port that ListComPorts did not report.
    cmbPortName->setEditable(true);
    // A typed name is used as it is; it must not turn into a list entry.
    cmbPortName->setInsertPolicy(QComboBox::NoInsert);
    // The field is kept wide enough for about 16 characters, so longer port names are not cut off.
    cmbPortName->setMinimumContentsLength(16);
    cmbBaudRate = MakeList(this, "cmbBaudRate", BaudRateEntries());
    cmbParity = MakeList(this, "cmbParity", ParityEntries());
    cmbByteSize = MakeList(this, "cmbByteSize", ByteSizeEntries());
    cmbStopBits = MakeList(this, "cmbStopBits", StopBitsEntries());

    auto* grid = new QGridLayout;
    const std::pair<QLabel*, QComboBox*> rows[] = {{lblPortName, cmbPortName},
                                                   {lblBaudRate, cmbBaudRate},
                                                   {lblParity, cmbParity},
                                                   {lblByteSize, cmbByteSize},
                                                   {lblStopBits, cmbStopBits}};
    int row = 0;
    for (const auto& [label, combo] : rows) {
        // The buddy lets each label's shortcut move focus to its list.
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
        ++row;
    }
    // The button row must exist before the connect calls below, which use btnOk and btnCancel.
    QBoxLayout* buttons = MakeOkCancelRow(this, btnOk, btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // SetFixedSize keeps the dialog at its layout's size hint, which matches the fixed-size window
    // hint set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &TfrmPortSetting::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPortSetting::showEvent(QShowEvent* event) {
    // A restore from minimized must not undo what the operator has chosen so far.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // The list is read each time, so an adapter plugged in since the last time is offered too.
    std::vector<std::string> ports;
    ListComPorts(ports);
    // Adding the first port to the emptied combo makes it the current item and replaces the edit
    // text. For that reason setEditText runs after the loop: the stored name then wins even when
    // it is not in the list, and even when the list is empty.
    cmbPortName->clear();
    for (const auto& port : ports) {
        cmbPortName->addItem(QString::fromStdString(port));
    }
    cmbPortName->setEditText(QString::fromStdString(Values.PortName));
    // The four fixed lists are set from Values on every program-made show, so a dialog reused with
    // new Values shows those values.
    SelectValue(cmbBaudRate, BaudRateEntries(), Values.BaudRate);
    SelectValue(cmbParity, ParityEntries(), Values.Parity);
    SelectValue(cmbByteSize, ByteSizeEntries(), Values.ByteSize);
    SelectValue(cmbStopBits, StopBitsEntries(), Values.StopBits);
    QDialog::showEvent(event);
}

void TfrmPortSetting::OnOk() {
    // On an editable combo currentText is the typed text, which need not be a list entry.
    const std::string portText = cmbPortName->currentText().toStdString();
    // An empty string from PortNameProblem means the name is accepted; otherwise the message is
    // shown, focus goes back to the port field, and the dialog stays open with Values untouched.
    const std::string problem = PortNameProblem(portText);
    if (!problem.empty()) {
        ShowWarning(problem);
        cmbPortName->setFocus();
        return;
    }
    Values.PortName = portText;
    Values.BaudRate = cmbBaudRate->currentData().toInt();
    // Parity, data bits and stop bits are stored as std::uint8_t, so the item data of their
    // entries must fit in 0 to 255.
    Values.Parity = static_cast<std::uint8_t>(cmbParity->currentData().toInt());
    Values.ByteSize = static_cast<std::uint8_t>(cmbByteSize->currentData().toInt());
    Values.StopBits = static_cast<std::uint8_t>(cmbStopBits->currentData().toInt());
    accept();
}

} // namespace brellis
