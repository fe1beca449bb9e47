// Themes written to a controller and read back: for random themes the writer takes, the theme that comes
// back through the reply decoder is the one the schedule page held, in both controller generations, both
// framings and through every theme item.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "app/SchedulePageRules.h"
#include "core/protocol/RtuFakes.h"
#include "core/schedule/ScheduleFixture.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/TimeTable.h"
#include "support/ThemeGenerator.h"
#include "util/Hex.h"

namespace brellis {
namespace {

using test::FakeStation;
using test::RecordingStore;

// The controller's part: it keeps the payload of each write and answers a read of the item with it, in
// whole registers in the Modbus framing.
class EchoController {
public:
    void Take(int item, const Bytes& frame) {
        const Framing& framing = CurrentFraming();
        if (framing.Kind() == FramingKind::Native)
            kept_[item] = framing.PayloadOfFrame(frame);
        else // address, function, register, quantity, byte count, then the payload in whole registers
            kept_[item] = frame.substr(7, ByteAt(frame, 6));
    }

    Bytes Reply(int item) const {
        const Framing& framing = CurrentFraming();
        const Bytes& payload = kept_.at(item);
        if (framing.Kind() == FramingKind::Native)
            return framing.BuildReadFrame(1, item, payload);
        Bytes reply{'\x01', static_cast<char>(ModbusFraming::kRead), static_cast<char>(payload.size())};
        reply += payload;
        framing.AppendCheck(reply);
        return reply;
    }

private:
    std::map<int, Bytes> kept_;
};

std::string Dump(const TTheme& theme) {
    std::ostringstream out;
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        const TOnOffInfo& loop = theme[static_cast<std::size_t>(n)];
        if (!loop.Pairs[0].IsUsed)
            continue;
        out << "loop " << n + 1 << (loop.IsStreetLamp ? " lamps" : "") << ":";
        for (const TOnceOnOffInfo& p : loop.Pairs) {
            if (!p.IsUsed)
                break;
            out << " [" << p.OnTimeMode << " " << FormatHourMinute(p.OnTime) << (p.Saving ? " saving" : "")
                << " - " << p.OffTimeMode << " " << FormatHourMinute(p.OffTime) << "]";
        }
        out << "\n";
    }
    return out.str();
}

struct Variant {
    int generation;
    FramingKind framing;
};

class ThemeRoundTrip : public ScheduleFixture, public ::testing::WithParamInterface<Variant> {};

TEST_P(ThemeRoundTrip, WrittenThemesReadBackAsThePageHeldThem) {
    const Variant v = GetParam();
    ScopedFraming framing(v.framing);
    RecordingStore store;
    FakeStation station;
    std::unique_ptr<TRtu4> rtu = v.generation == 42 ? std::make_unique<TRtu42>(1, &station, "")
                                                    : std::make_unique<TRtu4>(1, &station, "");
    const bool sixteen = v.generation == 42;
    std::mt19937 random(20260418u + static_cast<unsigned>(v.generation) * 7u +
                        static_cast<unsigned>(v.framing == FramingKind::Modbus));
    int merged = 0;
    for (int round = 0; round < 300; ++round) {
        TRtu4AllFixedThemes themes;
        for (TTheme& theme : themes)
            theme = test::RandomWritableTheme(random, sixteen);
        // The single-theme items in turn, then all three at once, which has no Modbus register.
        const int item = v.framing == FramingKind::Modbus ? kItemNormalTheme + round % 3
                         : round % 4 == 3                 ? kItemOnOffTimes
                                                          : kItemNormalTheme + round % 4;
        const int index = item == kItemOnOffTimes ? 0 : item - kItemNormalTheme;

        store.commands.clear();
        if (item == kItemOnOffTimes)
            rtu->WriteAllThemes(themes);
        else if (index == kThemeNormal)
            rtu->WriteNormalTheme(themes[0]);
        else if (index == kThemeWeekend)
            rtu->WriteWeekendTheme(themes[1]);
        else
            rtu->WriteHolidayTheme(themes[2]);
        ASSERT_EQ(store.commands.size(), 1u) << "round " << round << "\n" << Dump(themes[index]);
        EchoController controller;
        controller.Take(store.commands[0].item, store.commands[0].frame);

        RtuData data;
        ASSERT_TRUE(rtu->DecodeReply(item, controller.Reply(item), data))
            << "round " << round << " item " << item << "\n"
            << Dump(themes[index]) << BytesToHex(store.commands[0].frame, true);
        for (int k = 0; k < 3; ++k) {
            if (item != kItemOnOffTimes && k != index)
                continue;
            // As the schedule page takes it from the reply.
            TTheme back;
            const bool read = sixteen ? ReceivedTheme(data.Rtu42TimeTable.Table(k), back)
                                      : ReceivedTheme(data.Rtu4TimeTable.Table(k), back);
            ASSERT_TRUE(read) << "round " << round;
            const TTheme expected = test::AsReadBack(themes[static_cast<std::size_t>(k)], sixteen);
            ASSERT_EQ(back, expected) << "round " << round << " theme " << k << "\nwritten:\n"
                                      << Dump(expected) << "read:\n"
                                      << Dump(back);
            const int actions =
                sixteen ? data.Rtu42TimeTable.Table(k).Count() : data.Rtu4TimeTable.Table(k).Count();
            if (actions < test::SwitchingsOf(expected))
                ++merged;
        }
    }
    // Themes whose loops share actions are what this is about.
    EXPECT_GT(merged, 50);
}

INSTANTIATE_TEST_SUITE_P(GenerationsAndFramings, ThemeRoundTrip,
                         // The 8-loop controllers are spoken to in the native framing only.
                         ::testing::Values(Variant{4, FramingKind::Native}, Variant{42, FramingKind::Native},
                                           Variant{42, FramingKind::Modbus}),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return "Generation" + std::to_string(info.param.generation) +
                                    (info.param.framing == FramingKind::Native ? "Native" : "Modbus");
                         });

} // namespace
} // namespace brellis
