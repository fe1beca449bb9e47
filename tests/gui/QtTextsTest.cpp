// Qt's own texts around the program's: the buttons of a message box, the save dialog and an edit's context
// menu speak Chinese under any locale, and each message carries the icon of its meaning.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "dialogs/DialogService.h"
#include "dialogs/udlgSure.h"
#include "gui/dialogs/ModalHelper.h"
#include "mainwindow/QtTranslations.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace brellis {
namespace {

// Texts an operator reads that contain a Latin word: "OK", "&Save", "Look in:", "Date Modified". File
// names and patterns in the dialog (*.csv) are the operator's own, not Qt's words.
QStringList EnglishTexts(const QWidget& window) {
    // A word is two or more Latin letters, so a lone letter passes.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    auto check = [&](const QString& text) {
        QString shown = text;
        // Dropping the mnemonic marker joins split words, e.g. "O&K" becomes "OK" and is caught.
        shown.remove(QLatin1Char('&'));
        // A bracket holding a star is a file pattern: "文件 (*.csv)" leaves "文件 ", which passes.
        shown.remove(QRegularExpression(QStringLiteral("\\([^)]*\\*[^)]*\\)"))); // "(*.csv)"
        if (shown.contains(word))
            found << text;
    };
    // Only widgets visible within the window count. The original text, with its '&', is what gets
    // reported.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window))
            check(button->text());
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window))
            check(label->text());
    }
    // Headers without a model and hidden sections are skipped; the others' titles come from the
    // model's headerData.
    for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(&window) || header->model() == nullptr)
            continue;
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i))
                check(header->model()->headerData(i, header->orientation()).toString());
        }
    }
    return found;
}

TEST(QtTexts, MessageBoxSaveDialogAndEditMenuHaveNoEnglishWords) {
    // Qt's translation files must be installed; otherwise the test stops with that hint.
    ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n is not installed";

    const auto box = MessageBoxFor("保存失败.", MessageKind::Error);
    box->show();
    // Comparing with an empty list prints every English text found if the check fails.
    EXPECT_EQ(EnglishTexts(*box), QStringList{});
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    test::TempDir dir;
    const auto save =
        SaveFileDialogFor("导出遥控状态表", "CSV 文件 (*.csv);;所有文件 (*)", dir.File("状态.csv"));
    save->show();
    EXPECT_EQ(EnglishTexts(*save), QStringList{});
    // Screenshots are taken only when the folder variable is set.
    if (const char* shots = std::getenv("BRELLIS_SCREENSHOT_DIR")) {
        box->grab().save(QString::fromUtf8(shots) + "/message-box.png");
        save->grab().save(QString::fromUtf8(shots) + "/save-dialog.png");
    }
    save->reject();

    QLineEdit edit(QStringLiteral("116.4"));
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (const QAction* action : menu->actions()) {
        // The key after the tab ("Ctrl+Z") is the keyboard's name, the same in every language.
        const QString words = action->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]{2,}"))) << words.toStdString();
    }
}

// The programs run under whatever locale the desktop has: the same window texts under LANG=C and under
// the Chinese locale, each in a fresh process whose Qt read that locale at start.
TEST(QtTexts, UnderEitherLocaleTheProgramsQtTextsAreChinese) {
    // The child started below carries this variable; skipping here keeps a child from starting
    // children of its own.
    if (std::getenv("BRELLIS_QT_TEXTS_CHILD") != nullptr)
        GTEST_SKIP() << "the child runs the test above only";
    for (const char* lang : {"C", "zh_CN.UTF-8"}) {
        // LANG is saved and restored right after the child starts, so later tests in this process
        // keep their locale. LC_ALL and LANGUAGE are removed so that LANG alone decides the
        // child's language.
        const std::optional<std::string> oldLang =
            std::getenv("LANG") ? std::optional<std::string>(std::getenv("LANG")) : std::nullopt;
        setenv("LANG", lang, 1);
        unsetenv("LC_ALL");
        unsetenv("LANGUAGE");
        setenv("BRELLIS_QT_TEXTS_CHILD", "1", 1);
        test::ChildProcess child("/proc/self/exe",
                                 {"--gtest_filter=QtTexts.MessageBoxSaveDialogAndEditMenuHaveNoEnglishWords"},
                                 true);
        unsetenv("BRELLIS_QT_TEXTS_CHILD");
        if (oldLang)
            setenv("LANG", oldLang->c_str(), 1);
        else
            unsetenv("LANG");
        ASSERT_TRUE(child.Started());
        child.ReadToEnd(60000);
        EXPECT_EQ(child.Wait(60000), 0) << "LANG=" << lang << "\n" << child.Out() << child.Err();
        // Exit code 0 alone is not enough: a skipped or unmatched test also exits 0, but prints no
        // "1 test" passed line.
        EXPECT_NE(child.Out().find("[  PASSED  ] 1 test"), std::string::npos) << child.Out();
    }
}

TEST(QtTexts, MessagesCarryTheIconOfTheirMeaning) {
    const struct {
        MessageKind kind;
        QMessageBox::Icon icon;
    } cases[] = {{MessageKind::Information, QMessageBox::Information},
                 {MessageKind::Warning, QMessageBox::Warning},
                 {MessageKind::Error, QMessageBox::Critical}};
    // Error maps to Qt's Critical icon; the other two kinds map to icons of the same name.
    for (const auto& c : cases)
        EXPECT_EQ(MessageBoxFor("RTU地址不正确.", c.kind)->icon(), c.icon);

    // While this ScriptedDialogs is alive, the three calls are logged in order, each with its
    // meaning, instead of being shown.
    ScriptedDialogs script;
    ShowError("密码错误.");
    ShowWarning("请先选择要删除的控制柜.");
    ShowMessage("此版本为内部使用版.");
    ASSERT_EQ(script.Log().size(), 3u);
    EXPECT_EQ(script.Log()[0].meaning, MessageKind::Error);
    EXPECT_EQ(script.Log()[1].meaning, MessageKind::Warning);
    EXPECT_EQ(script.Log()[2].meaning, MessageKind::Information);
}

TEST(QtTexts, QuestionsShowTheQuestionIconBesideTheirText) {
    TdlgSure dialog;
    dialog.lblMessage->setText(QStringLiteral("确认要退出系统吗?"));
    dialog.show();
    // The icon must have a pixmap, must not overlap the message and must lie fully inside the
    // dialog.
    ASSERT_FALSE(dialog.lblIcon->pixmap().isNull());
    EXPECT_FALSE(dialog.lblIcon->geometry().intersects(dialog.lblMessage->geometry()));
    EXPECT_TRUE(dialog.rect().contains(dialog.lblIcon->geometry()));
}

TEST(QtTexts, MessageBoxesAndTheInputPromptAreWideEnoughForTheirTitles) {
    const QString before = QApplication::applicationName();
    // The long name is set before the box is made and restored at the end, so other tests see the
    // old one.
    QApplication::setApplicationName(QStringLiteral("路灯控制器设置工具(GPRS版) 内部使用版"));
    const auto box = MessageBoxFor("输入错误.", MessageKind::Warning);
    box->show();
    EXPECT_GE(box->width(), WidthForTitle(*box));
    QApplication::setApplicationName(before);
}

TEST(QtTexts, TheUdpPortPromptIsWideEnoughForItsTitle) {
    int width = 0;
    int needed = 0;
    // The handler measures the prompt while it is open and then rejects it, which is why InputBox
    // returns false. A needed width above 0 proves the handler ran.
    test::WhenModal<QInputDialog>([&](QInputDialog* dialog) {
        width = dialog->width();
        needed = WidthForTitle(*dialog);
        dialog->reject();
    });
    std::string port = "1024";
    EXPECT_FALSE(InputBox("准备启动UDP服务器", "请输入监听端口号(1024-65535):", port));
    EXPECT_GT(needed, 0);
    EXPECT_GE(width, needed);
}

} // namespace
} // namespace brellis
