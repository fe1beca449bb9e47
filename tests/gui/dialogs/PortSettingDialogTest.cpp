// The port dialog shows the values it is given, refuses an empty port and hands the choices back on OK.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/DialogService.h"
#include "dialogs/ufrmPortSetting.h"
#include "gui/dialogs/ModalHelper.h"

namespace brellis {
namespace {

// Looks up a combo box by object name. A missing child is recorded as a non-fatal failure that
// names it, and the null pointer is still returned to the caller.
QComboBox* Combo(QWidget& dialog, const char* name) {
    auto* combo = dialog.findChild<QComboBox*>(name);
    EXPECT_NE(combo, nullptr) << name;
    return combo;
}

// Each case pairs stored values with the entries the combos should show. A value that has no entry
// falls back to the first one: baud 1000 shows "300", parity 9 shows "NO" and byte size 4 shows
// "5". Stop bits are read as indices: 0 is "1", 1 is "1.5" and 2 is "2".
TEST(PortSettingDialog, ShowingSelectsTheEntryOfEachValueOrTheFirst) {
    struct Case {
        PortDialogValues values;
        const char *baud, *parity, *byteSize, *stopBits;
    };
    const Case cases[] = {
        {{"/dev/ttyUSB0", 1200, 0, 8, 0}, "1200", "NO", "8", "1"},
        {{"/dev/ttyUSB0", 1000, 2, 7, 1}, "300", "EVEN", "7", "1.5"},
        {{"/dev/ttyUSB0", 56000, 9, 4, 2}, "56k", "NO", "5", "2"},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case keeps one case's selections from carrying into the next.
        // Values are assigned before show() because the selection is expected to be in place once
        // the dialog is shown.
        TfrmPortSetting dialog;
        dialog.Values = c.values;
        dialog.show();
        EXPECT_EQ(Combo(dialog, "cmbPortName")->currentText(), QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(Combo(dialog, "cmbBaudRate")->currentText(), QString::fromUtf8(c.baud));
        EXPECT_EQ(Combo(dialog, "cmbParity")->currentText(), QString::fromUtf8(c.parity));
        EXPECT_EQ(Combo(dialog, "cmbByteSize")->currentText(), QString::fromUtf8(c.byteSize));
        EXPECT_EQ(Combo(dialog, "cmbStopBits")->currentText(), QString::fromUtf8(c.stopBits));
    }
}

TEST(PortSettingDialog, EmptyPortIsRefusedAndTheDialogStaysOpen) {
    // The script collects the messages raised by each refusal, and Messages() is compared below.
    ScriptedDialogs script;
    TfrmPortSetting dialog;
    dialog.Values.PortName = "";
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Enter in the port's edit presses the default button: the same refusal.
    QTest::keyClick(Combo(dialog, "cmbPortName")->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Two attempts give two identical messages, one for the click and one for Enter.
    EXPECT_EQ(script.Messages(), (std::vector<std::string>{"请输入端口名称.", "请输入端口名称."}));
    // A refused OK writes nothing back, so the stored port name stays empty.
    EXPECT_EQ(dialog.Values.PortName, "");
}

TEST(PortSettingDialog, OkHandsBackTheNameAsTypedAndTheSelectedValues) {
    TfrmPortSetting dialog;
    dialog.Values = {"/dev/ttyS0", 9600, 0, 8, 0};
    dialog.show();
    QComboBox* port = Combo(dialog, "cmbPortName");
    port->clearEditText();
    // The spaces are typed on purpose: the name comes back untrimmed.
    QTest::keyClicks(port, " /dev/ttyNowhere ");
    Combo(dialog, "cmbBaudRate")->setCurrentText("128k");
    Combo(dialog, "cmbParity")->setCurrentText("MARK");
    Combo(dialog, "cmbByteSize")->setCurrentText("6");
    Combo(dialog, "cmbStopBits")->setCurrentText("2");
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    // The selections map back to numbers. "128k" becomes 128000, "MARK" becomes parity 3, and stop
    // bits "2" becomes index 2.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Values, (PortDialogValues{" /dev/ttyNowhere ", 128000, 3, 6, 2}));
}

TEST(PortSettingDialog, ServiceReturnsValuesOnOkAndKeepsThemOnCancel) {
    PortDialogValues values{"/dev/ttyS1", 4800, 1, 7, 2};
    // The helper is armed before the call because EditPortSettings blocks in exec(). Its timer
    // then finds the dialog and cancels it.
    test::WhenModal<TfrmPortSetting>([](TfrmPortSetting* dialog) {
        dialog->findChild<QComboBox*>("cmbBaudRate")->setCurrentText("19200");
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    // Cancel returns false and leaves values untouched, even though the baud combo was changed
    // inside the dialog.
    EXPECT_FALSE(EditPortSettings(values));
    EXPECT_EQ(values, (PortDialogValues{"/dev/ttyS1", 4800, 1, 7, 2}));

    // The first helper's timer stopped and deleted itself after acting, so the second call needs a
    // helper of its own.
    test::WhenModal<TfrmPortSetting>([](TfrmPortSetting* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("打开端口"));
        dialog->findChild<QComboBox*>("cmbBaudRate")->setCurrentText("19200");
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(EditPortSettings(values));
    EXPECT_EQ(values, (PortDialogValues{"/dev/ttyS1", 19200, 1, 7, 2}));
}

} // namespace
} // namespace brellis
