// What the automatic sending of the operator's own on/off times decides: the three themes it writes and
// their items, the replacement of sunset and sunrise times by the day's times, the lines and writes of one
// station's turn, the questions before sending at once, and the send moment taken once per day.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "schedule/OnOffInfo.h"
#include "util/DateTime.h"

namespace brellis {

class TRtu42;

inline constexpr int kAutoRunThemeCount = 3;

// "普通方案", "周末方案", "节日方案" for tabs 0..2.
std::string AutoRunThemeName(int tab);
// Items 52, 53, 54 for tabs 0..2.
int AutoRunThemeItem(int tab);
// Queues the controller's write of the theme as the item's theme (weekend 53, holiday 54, else normal).
void WriteAutoRunTheme(TRtu42& rtu, int item, const TTheme& theme);

// The theme with every sunset time replaced by the day's on time and every sunrise time by its off time
// (both then fixed); the number of times replaced.
int ReplaceWithUserTimes(const TTheme& theme, TDateTime onTime, TDateTime offTime, TTheme& replaced);

// One step of a station's turn: a monitor line, and the write that follows it, if any.
struct AutoSendStep {
    std::string Line;
    int Item = 0; // 0: no write
    TTheme Theme{};
};

// A station's turn in the automatic run, in order: the opening line, then per theme either nothing (an
// empty theme), the "nothing to replace" line, or the line and the write of the replaced theme.
std::vector<AutoSendStep> AutoSendSteps(const std::string& stationName,
                                        const std::array<TTheme, kAutoRunThemeCount>& themes,
                                        TDateTime onTime, TDateTime offTime);

inline constexpr const char* kNoUserTimesLine = "在用户定义的开关灯刻表中未找到今日的数据, 自动发送已取消.";
inline constexpr const char* kNoUserTimesMessage = "错误: 在用户定义的开关灯刻表中未找到今日的数据.";
inline constexpr const char* kNothingToReplaceQuestion = "方案中没有需要更换的日落和日出时刻, 是否继续发送?";
inline constexpr const char* kRunnerBusyText = "向全部控制点发送的命令尚未交给发送队列完毕, 请稍后再试.";
// The day's automatic run waits for a hand-over to all stations that is still going on.
inline constexpr const char* kAutoSendQueuedLine =
    "向全部控制点发送的命令尚未交给发送队列完毕, 自动发送将在其后进行.";
inline constexpr const char* kUserTimesHeader =
    "[Items]  //第1行为标志行, 数据请在下面依次添加, 格式为: mm-dd=hh:nn-hh:nn";

// The questions asked, in order, before the tab's theme is sent to all stations at once.
std::vector<std::string> SendNowQuestions(int tab, bool themeEmpty);

std::string MissingUserTimesFileMessage(const std::string& path);

// Today's send moment: the send time's hours and minutes today, every day (mode 0) or only on weekday
// mode (1 Monday .. 7 Sunday); nullopt on other days.
std::optional<TDateTime> SendMomentOf(TDateTime now, TDateTime sendTime, int sendDayMode);

// A send moment is taken when the clock passes it while automatic sending is on in remote mode, once per
// moment: ticking the box or setting a time after today's moment sends nothing until the next one, a new
// time still ahead today is sent today, and a moment passed while the window was blocked is taken at the
// next check, told as late (more than kAutoSendLateMs after it).
inline constexpr long long kAutoSendLateMs = 10 * 1000;
class AutoSendGate {
public:
    bool Take(TDateTime now, bool autoRun, bool remote, TDateTime sendTime, int sendDayMode);
    // The moment taken last and whether it was taken late.
    std::optional<TDateTime> LastMoment() const { return lastMoment_; }
    bool TakenLate() const { return late_; }

private:
    std::optional<TDateTime> lastCheck_; // while on: the previous check, the start of the span looked at
    std::optional<TDateTime> lastMoment_;
    bool late_ = false;
};

// The monitor line of a moment taken late.
std::string AutoSendLateLine(TDateTime moment);

} // namespace brellis
