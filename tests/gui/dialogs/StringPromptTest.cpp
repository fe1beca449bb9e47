// The string prompt refuses an empty entry unless allowed, hides what is typed and returns it on OK.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/DialogService.h"
#include "dialogs/ufrmGetString.h"
#include "gui/dialogs/ModalHelper.h"

namespace brellis {
namespace {

TEST(StringPrompt, EmptyEntryIsRefusedUnlessAllowed) {
    ScriptedDialogs script;
    TfrmGetString refusing;
    refusing.show();
    // The default dialog does not allow an empty entry. The refusal keeps the dialog open and
    // returns focus to the edit box.
    QTest::mouseClick(refusing.btnOk, Qt::LeftButton);
    EXPECT_TRUE(refusing.isVisible());
    EXPECT_EQ(refusing.focusWidget(), refusing.edtInput);
    EXPECT_EQ(script.Messages(), std::vector<std::string>{"不允许输入空值, 请再试一次."});

    // The same script is shared by both dialogs. Accepting an empty entry here adds no message, so
    // the count stays at the first refusal's one.
    TfrmGetString allowing;
    allowing.SetAllowEmpty(true);
    allowing.show();
    QTest::mouseClick(allowing.btnOk, Qt::LeftButton);
    EXPECT_EQ(allowing.result(), QDialog::Accepted);
    EXPECT_EQ(script.Messages().size(), 1u);
}

TEST(StringPrompt, ServiceShowsCaptionAndPromptAndReturnsTheTypedText) {
    std::string value = "old";
    test::WhenModal<TfrmGetString>([](TfrmGetString* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("访问控制"));
        EXPECT_EQ(dialog->gbMessage->title(), QString::fromUtf8(" 请输入访问密码 "));
        EXPECT_EQ(dialog->edtInput->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog->edtInput, "8888");
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // A '*' password character gives the edit Password echo mode. The prompt appears as the group
    // box title, padded with a space on each side.
    EXPECT_TRUE(InputString("访问控制", "请输入访问密码", value, '*', false));
    EXPECT_EQ(value, "8888");

    test::WhenModal<TfrmGetString>([](TfrmGetString* dialog) {
        QTest::keyClicks(dialog->edtInput, "1234");
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    // Cancel returns false and keeps the value accepted earlier, not the "1234" typed this time.
    EXPECT_FALSE(InputString("访问控制", "请输入访问密码", value, '*', false));
    EXPECT_EQ(value, "8888");
}

} // namespace
} // namespace brellis
