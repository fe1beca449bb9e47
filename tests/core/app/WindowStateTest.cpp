// Window placement round trips through the settings file, is kept on the screen, and control keys follow
// the control's kind.
#include <gtest/gtest.h>

#include "app/WindowState.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

namespace brellis {
namespace {

// A missing file or section reads as a default placement, and an empty file name is skipped on
// write too; the section name is "PropertyOf" plus the form name plus "_0".
TEST(WindowState, MissingSectionGivesDefaultsAndEmptyFileNameDoesNothing) {
    test::TempDir dir;
    EXPECT_EQ(ReadWindowPlacement(dir.File("none.Ini"), "TfrmChooseLongLat"), WindowPlacement{});
    EXPECT_EQ(ReadWindowPlacement("", "TfrmTest"), WindowPlacement{});
    WriteWindowPlacement("", "TfrmTest", {true, 1, 2, 3, 4}, true); // must not raise
    EXPECT_EQ(WindowStateSection("TfrmTest"), "PropertyOfTfrmTest_0");
}

TEST(WindowState, PlacementRoundTripsAndMaximizedKeepsTheLastNormalPlacement) {
    test::TempDir dir;
    const std::string file = dir.File("brellis.Ini");
    WriteWindowPlacement(file, "TfrmTest", {false, 10, 20, 700, 500}, true);
    EXPECT_EQ(ReadWindowPlacement(file, "TfrmTest"), (WindowPlacement{false, 10, 20, 700, 500}));

    // A maximized write keeps the earlier normal bounds: it reads back as maximized with 10, 20,
    // 700, 500, not the 1920×1080 passed in, and FormMaximized is stored as "1".
    WriteWindowPlacement(file, "TfrmTest", {true, 0, 0, 1920, 1080}, true);
    EXPECT_EQ(ReadWindowPlacement(file, "TfrmTest"), (WindowPlacement{true, 10, 20, 700, 500}));
    EXPECT_EQ(IniFile(file).ReadString("PropertyOfTfrmTest_0", "FormMaximized", ""), "1");
}

TEST(WindowState, FixedSizeWindowStoresOnlyItsPosition) {
    test::TempDir dir;
    const std::string file = dir.File("brellis.Ini");
    // With the last argument false, only the maximized flag and position keys are written, in this
    // order, and no size keys.
    WriteWindowPlacement(file, "TfrmPortSetting", {false, 30, 40, 300, 200}, false);
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadSection("PropertyOfTfrmPortSetting_0"),
              (std::vector<std::string>{"FormMaximized", "FormLeft", "FormTop"}));
}

TEST(WindowState, ClampingKeepsTheWindowOnTheScreen) {
    struct Case {
        WindowPlacement in, out;
    };
    // Against a 1920×1080 screen, a left outside 0..1920 or a top outside 0..1080 moves the window
    // to 0,0. A width under 30, a height under 20 or a width over 1920 resets the size to the
    // whole screen. For example, width 29 gives 1920×1080 at the same position.
    const Case cases[] = {
        {{false, 5000, 100, 800, 600}, {false, 0, 0, 800, 600}},
        {{false, -1, 100, 800, 600}, {false, 0, 0, 800, 600}},
        {{false, 100, 1081, 800, 600}, {false, 0, 0, 800, 600}},
        {{false, 1920, 1080, 800, 600}, {false, 1920, 1080, 800, 600}}, // the edges themselves are allowed
        {{false, 10, 10, 29, 600}, {false, 10, 10, 1920, 1080}},
        {{false, 10, 10, 800, 19}, {false, 10, 10, 1920, 1080}},
        {{false, 10, 10, 1921, 600}, {false, 10, 10, 1920, 1080}},
        {{false, 10, 10, 30, 20}, {false, 10, 10, 30, 20}},
        {{true, 10, 10, 640, 480}, {true, 10, 10, 640, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampToScreen(c.in, 1920, 1080), c.out)
            << c.in.left << "," << c.in.top << " " << c.in.width;
    }
}

TEST(WindowState, ControlKeysFollowTheKind) {
    EXPECT_EQ(ControlStateKey(ControlKind::CheckBox, "cbMonday"), "cbMonday.Checked");
    EXPECT_EQ(ControlStateKey(ControlKind::ComboBox, "cmbControlMode"), "cmbControlMode.ItemIndex");
    EXPECT_EQ(ControlStateKey(ControlKind::Label, "lblInfo"), "lblInfo.Caption");
    EXPECT_EQ(ControlStateKey(ControlKind::Edit, "edtName"), "edtName.Text");
    EXPECT_EQ(ControlStateKey(ControlKind::PanelLeftRight, "pnlLeft"), "pnlLeft.Width");
    EXPECT_EQ(ControlStateKey(ControlKind::PanelTopBottom, "pnlTop"), "pnlTop.Height");
    EXPECT_EQ(ControlStateKey(ControlKind::DateTimePicker, "dtpTime"), "dtpTime.DateTime");
    EXPECT_EQ(ControlStateKey(ControlKind::PageControl, "pcMain"), "pcMain.TabIndex");
    // List view keys carry the column index between "Columns" and ".Width".
    EXPECT_EQ(ControlStateKey(ControlKind::ListView, "lvStatus", 3), "lvStatus.Columns3.Width");
}

TEST(WindowState, StoredIndexAndColumnWidthAreCheckedBeforeUse) {
    // -1, meaning nothing selected, applies even to an empty list; any other index must lie in
    // 0..count-1.
    EXPECT_TRUE(ItemIndexApplies(-1, 3));
    EXPECT_TRUE(ItemIndexApplies(2, 3));
    EXPECT_FALSE(ItemIndexApplies(3, 3));
    EXPECT_FALSE(ItemIndexApplies(-2, 3));
    EXPECT_TRUE(ItemIndexApplies(-1, 0));
    EXPECT_FALSE(ItemIndexApplies(0, 0));

    // A stored width is kept only from 10 up to the screen width minus 10 (1910 here); anything
    // else, including 9, 1911 or 2^40, falls back to 120.
    EXPECT_EQ(ColumnWidthToApply(9, 1920), 120);
    EXPECT_EQ(ColumnWidthToApply(10, 1920), 10);
    EXPECT_EQ(ColumnWidthToApply(1910, 1920), 1910);
    EXPECT_EQ(ColumnWidthToApply(1911, 1920), 120);
    EXPECT_EQ(ColumnWidthToApply(1LL << 40, 1920), 120);
}

} // namespace
} // namespace brellis
