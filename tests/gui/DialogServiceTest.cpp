// The scripted dialog service hands out prepared answers in order and records what was shown.
#include <gtest/gtest.h>

#include "dialogs/DialogService.h"

namespace brellis {
namespace {

TEST(ScriptedDialogs, QuestionsTakePreparedAnswersInOrderAndUnansweredOnesSayNo) {
    ScriptedDialogs script;
    script.AnswerConfirm(true);
    script.AnswerInput(std::string("2000"));
    EXPECT_TRUE(AskConfirm("确认要退出系统吗?", "是", "否", "请确认"));
    // Only one confirmation answer was queued, so this second question is unanswered and answers
    // no.
    EXPECT_FALSE(AskConfirm("确认删除该控制柜?", "是", "否", "请确认"));
    std::string port = "1024";
    EXPECT_TRUE(InputBox("准备启动UDP服务器", "请输入监听端口号(1024-65535):", port));
    EXPECT_EQ(port, "2000");
    PortDialogValues values{"/dev/ttyS0", 1200, 0, 8, 0};
    // No port answer is queued: the call returns false and leaves the values as they were.
    EXPECT_FALSE(EditPortSettings(values));
    EXPECT_EQ(values.PortName, "/dev/ttyS0");
    ShowMessage("输入错误.");
    // The second confirmation and the port dialog are the two unanswered ones.
    EXPECT_EQ(script.Unanswered(), 2);
    EXPECT_EQ(script.Messages(), std::vector<std::string>{"输入错误."});
    // Log order: two confirmations, the input, the port dialog, then the message.
    ASSERT_EQ(script.Log().size(), 5u);
    EXPECT_EQ(script.Log()[3].kind, ScriptedDialogs::Shown::PortSettings);
    EXPECT_EQ(script.Log()[3].port.BaudRate, 1200);
}

} // namespace
} // namespace brellis
