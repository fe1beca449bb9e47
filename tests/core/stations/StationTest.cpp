// The station model: construction of the program's station, its setters and the range rules of loops,
// controllers and masks, and the loop's ammeter digits.
#include <gtest/gtest.h>

#include "stations/Station4Class.h"

namespace brellis {
namespace {

// Builds the record each test starts from: station number 1, first controller address 1 and
// feature byte 4. The first test checks that these come back through the station's getters and the
// controller's address.
TStationInfo TestStationRecord() {
    TStationInfo info;
    info.StationNumber = 1;
    info.Name = "测试站点";
    info.RtuAddress1 = 1;
    info.FeatureByte = 4;
    return info;
}

// A station of the root class, to reach the behaviour that the cabinet classes replace.
class RootStation : public TStation {
public:
    // Loops are made only for a count above zero. A root station built with the default count
    // therefore has no loops, and GetLoop(1) gives null.
    explicit RootStation(const TStationInfo& info, int loops = 0) : TStation(info) {
        if (loops > 0)
            MakeLoops(loops);
    }
    // The operations the root class leaves to the cabinet classes; a root station has nothing to show or
    // poll.
    void LoopTimesText(int, const TRtuTimeTable*, TLoopTimesTexts& texts) const override { texts.fill({}); }
    // Always answers false, since a root station has no item to poll.
    bool NextPollItem(const TPollSet&, bool, std::int32_t&, int&, std::string&, std::int32_t,
                      int) const override {
        return false;
    }
    // Identity mapping, so a loop number passes through unchanged; the first test expects the same
    // from the 42-test station.
    int MapLoopNumber(int n) const override { return n; }
};

// A 42-test station starts with one controller of the 42 device type at the record's first
// address. It has 16 loops, each in use, none a street lamp and each with all three phases. Its
// lamps mask is empty for every mode from 0 to 31.
TEST(Station, TestStationOwnsOneSixteenLoopControllerThatReadsTheStation) {
    const TStation42Test station(TestStationRecord());
    EXPECT_EQ(station.StationNumber(), 1);
    EXPECT_EQ(station.Name(), "测试站点");
    EXPECT_EQ(station.FeatureByte(), 4);
    EXPECT_EQ(station.LoopCount(), 16);
    EXPECT_EQ(station.LampCount(), 0);
    EXPECT_EQ(station.IpAddress(), "");
    EXPECT_EQ(station.IpPort(), 0);
    EXPECT_TRUE(station.IsDirectLink());
    EXPECT_EQ(station.RtuCount(), 1);
    // ASSERT rather than EXPECT, because the next lines call through CurrentRtu. GetRtu(1) must be
    // that very object, not a copy of it.
    ASSERT_EQ(station.GetRtu(1), &station.CurrentRtu());
    EXPECT_EQ(station.GetRtu(2), nullptr);
    EXPECT_EQ(station.CurrentRtu().DeviceType(), kDeviceTypeRtu42);
    EXPECT_EQ(station.CurrentRtu().Address(), 1);
    // The controller holds a pointer back to the station that owns it.
    EXPECT_EQ(station.CurrentRtu().Station(), &station);
    EXPECT_TRUE(station.FirstRtuSupportsQuery());
    EXPECT_TRUE(station.HasOwnTimes());
    EXPECT_EQ(station.MapLoopNumber(5), 5);
    for (int n = 1; n <= 16; ++n) {
        const TLoop* loop = station.GetLoop(n);
        ASSERT_NE(loop, nullptr) << n;
        EXPECT_TRUE(loop->InUse);
        EXPECT_FALSE(loop->IsStreetLamp);
        EXPECT_EQ(loop->PhaseLetters(), "ABC");
    }
    for (int mode = 0; mode <= 31; ++mode)
        EXPECT_EQ(station.GetLampsMask(mode, 0), "");
}

// The controller reads the station through its view pointer. Values set after construction must
// therefore show through it without any further call.
TEST(Station, ControllerObjectSeesEveryChangeOfTheSelection) {
    TStation42Test station(TestStationRecord());
    station.SetStationNumber(7);
    station.SetName("东门");
    station.SetCommType(2);
    station.SetPhoneNumber("77");
    station.SetIpAddress("10.0.0.5");
    station.SetIpPort(9000);
    const RtuStationView& view = *station.CurrentRtu().Station();
    EXPECT_EQ(station.StationNumber(), 7);
    EXPECT_EQ(view.Name(), "东门");
    EXPECT_EQ(view.CommType(), 2);
    // Comm type 2 makes the station no longer a direct link, though the record's default was
    // direct.
    EXPECT_FALSE(view.IsDirectLink());
    EXPECT_EQ(view.PhoneNumber(), "77");
    EXPECT_EQ(view.IpAddress(), "10.0.0.5");
    EXPECT_EQ(view.IpPort(), 9000);
}

TEST(Station, SetRtuAddressTakesIndexOneOrTwoAndMovesThePresentController) {
    TStation42Test station(TestStationRecord());
    // Index 1 changes both the stored first address and the present controller's address.
    station.SetRtuAddress(1, 7);
    EXPECT_EQ(station.RtuAddress1(), 7);
    EXPECT_EQ(station.GetRtuAddress(1), 7);
    EXPECT_EQ(station.CurrentRtu().Address(), 7);

    // Indexes other than 1 and 2 are ignored, so the addresses stay 7 and 0. GetRtuAddress of such
    // an index gives 0.
    station.SetRtuAddress(3, 9);
    station.SetRtuAddress(0, 9);
    EXPECT_EQ(station.RtuAddress1(), 7);
    EXPECT_EQ(station.RtuAddress2(), 0);
    EXPECT_EQ(station.CurrentRtu().Address(), 7);
    EXPECT_EQ(station.GetRtuAddress(3), 0);

    // No second controller object: only the address is kept.
    station.SetRtuAddress(2, 9);
    EXPECT_EQ(station.RtuAddress2(), 9);
    EXPECT_EQ(station.CurrentRtu().Address(), 7);
    // Setting the second address creates no controller, so the count stays at 1.
    EXPECT_EQ(station.RtuCount(), 1);
}

// A text with anything other than digits is refused whole and the previous number is kept; an
// empty text clears it. For example, "1381234567x" leaves 13812345678 rather than keeping nine of
// its digits.
TEST(Station, SimNumberKeepsOnlyDigitsOrNothing) {
    TStation42Test station(TestStationRecord());
    station.SetSimNumber("13812345678");
    EXPECT_EQ(station.SimNumber(), "13812345678");
    station.SetSimNumber("138-1234-5678");
    EXPECT_EQ(station.SimNumber(), "13812345678");
    station.SetSimNumber("1381234567x");
    EXPECT_EQ(station.SimNumber(), "13812345678");
    station.SetSimNumber("");
    EXPECT_EQ(station.SimNumber(), "");

    // The record's number goes through the same rule; the test station's controller gets what was kept,
    // a plain 16-loop station's controller gets the record's text.
    TStationInfo info = TestStationRecord();
    info.SimNumber = "138-0000";
    const TStation42Test test(info);
    // "138-0000" holds a dash, so the test station keeps nothing, not 1380000.
    EXPECT_EQ(test.SimNumber(), "");
    EXPECT_EQ(test.CurrentRtu().InitText(), "");
    const TStation42 plain(info);
    EXPECT_EQ(plain.SimNumber(), "");
    EXPECT_EQ(plain.GetRtu(1)->InitText(), "138-0000");
}

// Loop 0, negative numbers and anything past the loop count give a null loop, no loop and no
// ammeter.
TEST(Station, LoopNumbersOutsideTheStationsLoopsGiveNone) {
    const TStation42Test station16(TestStationRecord());
    for (const int n : {0, -1, 17, 256, 300}) {
        EXPECT_EQ(station16.GetLoop(n), nullptr) << n;
        EXPECT_FALSE(station16.HasLoop(n)) << n;
        EXPECT_FALSE(station16.LoopHasAmmeter(n)) << n;
    }
    EXPECT_TRUE(station16.HasLoop(16));

    // TStation4 has 8 loops and a controller of the 4 device type, so loop 9 is already outside
    // its range.
    const TStation4 station8(TestStationRecord());
    EXPECT_EQ(station8.LoopCount(), 8);
    EXPECT_EQ(station8.GetRtu(1)->DeviceType(), kDeviceTypeRtu4);
    EXPECT_NE(station8.GetLoop(8), nullptr);
    EXPECT_EQ(station8.GetLoop(9), nullptr);

    // A root station built without a loop count has no loops and no controllers, so both questions
    // about the first controller answer false.
    const RootStation root(TestStationRecord());
    EXPECT_EQ(root.LoopCount(), 0);
    EXPECT_EQ(root.GetLoop(1), nullptr);
    EXPECT_EQ(root.RtuCount(), 0);
    EXPECT_FALSE(root.FirstRtuSupportsQuery());
    EXPECT_FALSE(root.HasOwnTimes());
}

// Each call sets every loop's flag from the mask instead of adding to the flags already set; bit
// n-1 stands for loop n. After 0xFFFF, the mask 5 (binary 101) leaves only loops 1 and 3 set.
// 0x8000 is bit 15, which is loop 16.
TEST(Station, StreetLampMaskSetsAndClearsEveryLoop) {
    TStation42Test station(TestStationRecord());
    station.SetStreetLampMask(0xFFFF);
    station.SetStreetLampMask(5);
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(station.GetLoop(n)->IsStreetLamp, n == 1 || n == 3) << n;
    station.SetStreetLampMask(0x8000);
    EXPECT_TRUE(station.GetLoop(16)->IsStreetLamp);
    EXPECT_FALSE(station.GetLoop(1)->IsStreetLamp);
}

// Kinds 0 through 8 are tried, and only 3, 5 and 6 count as special.
TEST(Station, SpecialKindsAreThreeFiveAndSix) {
    for (int kind = 0; kind <= 8; ++kind) {
        TStationInfo info = TestStationRecord();
        info.Kind = static_cast<std::uint8_t>(kind);
        EXPECT_EQ(TStation42Test(info).IsSpecialKind(), kind == 3 || kind == 5 || kind == 6) << kind;
    }
}

// Only the middle phase of loop 2 carries an index. The root class counts an ammeter for indexes 4
// to 8, so 4 and 8 count and 3 and 9 do not. The 42-test cabinet class answers false for all four
// values.
TEST(Station, AmmeterIndexesFourToEightCountOnlyInTheRootClass) {
    RootStation root(TestStationRecord(), 16);
    TStation42Test cabinet(TestStationRecord());
    for (const std::int32_t index : {3, 4, 8, 9}) {
        root.GetLoop(2)->AmpIndexOfPhase = {0, index, 0};
        cabinet.GetLoop(2)->AmpIndexOfPhase = {0, index, 0};
        EXPECT_EQ(root.LoopHasAmmeter(2), index >= 4 && index <= 8) << index;
        EXPECT_FALSE(cabinet.LoopHasAmmeter(2)) << index;
    }
}

// Phases are numbered from 1, with 1 to 3 standing for A, B and C; 0 and 4 are outside that range.
TEST(Loop, AmpIndexesNeedOneDigitPerUsedPhase) {
    TLoopInfo info;
    info.PhaseUsed = {true, false, true};
    TLoop loop(info);
    EXPECT_EQ(loop.PhaseLetters(), "AC");
    EXPECT_TRUE(loop.HasPhase(3));
    EXPECT_FALSE(loop.HasPhase(2));
    EXPECT_FALSE(loop.HasPhase(0));
    EXPECT_FALSE(loop.HasPhase(4));

    loop.AmpIndexOfPhase = {0, 9, 0};
    // The number is read one digit per used phase, in order. In 12, the digit 1 goes to phase A
    // and 2 to phase C, while the unused phase B gets 0 and the earlier 9 is overwritten.
    loop.SetAmpIndexes(12);
    EXPECT_EQ(loop.GetAmpIndex(1), 1);
    EXPECT_EQ(loop.GetAmpIndex(2), 0);
    EXPECT_EQ(loop.GetAmpIndex(3), 2);
    EXPECT_EQ(loop.GetAmpIndex(4), 0);
    // The number is rebuilt from the used phases' digits, so 1 and then 2 give 12.
    EXPECT_EQ(loop.AmpIndexNumber(), 12);

    // Each of these is refused with no change. 123 has three digits for two used phases, 5 has
    // only one, and negatives are refused too.
    for (const std::int32_t wrong : {123, 5, -1, -12})
        loop.SetAmpIndexes(wrong);
    EXPECT_EQ(loop.AmpIndexOfPhase, (std::array<std::int32_t, 3>{1, 0, 2}));

    // The three digits of 406 fill the three phases of a default loop as 4, 0 and 6. The rebuilt
    // number leaves out the zero digit and gives 46, and all zeros give 0.
    TLoop all;
    all.SetAmpIndexes(406);
    EXPECT_EQ(all.AmpIndexOfPhase, (std::array<std::int32_t, 3>{4, 0, 6}));
    EXPECT_EQ(all.AmpIndexNumber(), 46);
    all.AmpIndexOfPhase = {0, 0, 0};
    EXPECT_EQ(all.AmpIndexNumber(), 0);
}

// ToInfo gives back every field the loop was made from, and Assign copies the fields, used phases
// included.
TEST(Loop, CopiesIntoLoopsAndRecordsKeepEveryField) {
    TLoopInfo info;
    info.Memo = "北段";
    info.KindId = 3;
    info.IsStreetLamp = true;
    info.RateCurrent = {1.5, 2.5, 3.5};
    info.LCUAddress = {"a", "b", "c"};
    info.PhaseUsed = {false, true, true};
    const TLoop loop(info);
    const TLoopInfo back = loop.ToInfo();
    EXPECT_EQ(back.Memo, "北段");
    EXPECT_EQ(back.KindId, 3);
    EXPECT_TRUE(back.IsStreetLamp);
    EXPECT_EQ(back.RateCurrent, info.RateCurrent);
    EXPECT_EQ(back.LCUAddress, info.LCUAddress);
    EXPECT_EQ(back.PhaseUsed, info.PhaseUsed);

    TLoop copy;
    copy.Assign(loop);
    EXPECT_EQ(copy.Memo, "北段");
    EXPECT_EQ(copy.PhaseLetters(), "BC");

    TStation42Test from(TestStationRecord());
    TStation42Test to(TestStationRecord());
    from.GetLoop(4)->Memo = "四";
    // Assigning the loop set copies each loop into its own object. A later change in the source
    // does not reach the target, and the two loop pointers differ.
    to.Loops()->Assign(*from.Loops());
    from.GetLoop(4)->Memo = "changed";
    EXPECT_EQ(to.GetLoop(4)->Memo, "四");
    EXPECT_NE(to.GetLoop(4), from.GetLoop(4));
}

// Each in-use loop sets one bit, bit n-1 for loop n, so 16 loops give 0xFFFF. Switching off loop 3
// clears bit 2 (value 4) and gives 0xFFFB, and an 8-loop station gives 0x00FF.
TEST(Station, LoopsInUseNameTheLoopsWhoseSchedulesReachTheController) {
    TStation42Test station(TestStationRecord());
    EXPECT_EQ(station.LoopsInUse(), 0xFFFF);
    station.GetLoop(3)->InUse = false;
    EXPECT_EQ(station.LoopsInUse(), 0xFFFB);
    const TStation4 eight(TestStationRecord());
    EXPECT_EQ(eight.LoopsInUse(), 0x00FF);
}

} // namespace
} // namespace brellis
