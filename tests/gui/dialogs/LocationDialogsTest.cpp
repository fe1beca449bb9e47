// The location dialog (its checks in order, the far-zone question, browsing) and the region dialog (the
// tree from a real region table, the choice of a place, its refusals).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialogs/DialogService.h"
#include "dialogs/ufrmChooseLongLat.h"
#include "dialogs/ufrmInputLongitude.h"
#include "gui/dialogs/ModalHelper.h"
#include "stations/DataStoreIni.h"
#include "support/TempDir.h"
#include "util/Gbk.h"
#include "util/Paths.h"

using namespace brellis;
using brellis::test::TempDir;

namespace {

// The fixture opens the dialog without a store. Members are destroyed in reverse order, so the
// dialog goes before the scripted service that catches its messages.
class LocationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<TfrmInputLongitude>(nullptr);
        dialog->Values.Longitude = 103.39;
        dialog->Values.Latitude = 23.37;
        dialog->Values.TimeZone = 8;
        dialog->Values.SunriseCorrection = 5;
        dialog->show();
    }
    template <class T> T* Find(const char* name) { return dialog->findChild<T*>(name); }
    void Set(const char* edit, const char* text) { Find<QLineEdit>(edit)->setText(QString::fromUtf8(text)); }
    void Ok() { Find<QPushButton>("btnOk")->click(); }

    ScriptedDialogs scripted;
    std::unique_ptr<TfrmInputLongitude> dialog;
};

} // namespace

TEST_F(LocationDialogTest, ShowsTheValuesAndTheZoneEntry) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("区域设置"));
    EXPECT_EQ(Find<QLabel>("lblLongitude")->text(), QStringLiteral("经度(-180 -- 180):"));
    EXPECT_EQ(Find<QLabel>("lblLatitude")->text(), QStringLiteral("纬度(0 -- 60):"));
    EXPECT_EQ(Find<QLabel>("lblLongitude")->buddy(), Find<QLineEdit>("edtLongitude"));
    EXPECT_EQ(Find<QLineEdit>("edtLongitude")->text(), "103.39");
    EXPECT_EQ(Find<QLineEdit>("edtLatitude")->text(), "23.37");
    EXPECT_EQ(Find<QLineEdit>("edtAdjustSunrise")->text(), "5");
    auto* zones = Find<QComboBox>("cmbTimeZone");
    // The zone list has 53 entries; TimeZone 8 selects "GMT+08:00", and entry 17 is a half-hour
    // zone.
    EXPECT_EQ(zones->count(), 53);
    EXPECT_EQ(zones->currentText(), "GMT+08:00");
    EXPECT_EQ(zones->itemText(17), "GMT-03:30");
    EXPECT_TRUE(Find<QPushButton>("btnOk")->isDefault());
}

// Each case fixes only the field that the case before it failed, so a message appears only once
// every earlier check passes. Longitude 181 is reported even though every other field is also
// wrong; 60 is an allowed latitude but 60.01 is not; the corrections must stay within -127 to 127.
// One Ok gives one message, and the dialog stays open.
TEST_F(LocationDialogTest, ChecksRunInOrderAndKeepTheDialogOpen) {
    const struct {
        const char* lon;
        const char* lat;
        const char* sunset;
        const char* sunrise;
        std::string message;
    } cases[] = {
        {"181", "70", "200", "200", "经度数值应在-180至180之间."},
        {"120", "60.01", "200", "200", "纬度数值应当在0至60之间."},
        {"120", "60", "128", "200", "日落时刻的校正值应当在-127至127之间."},
        {"120", "60", "127", "-128", "日出时刻的校正值应当在-127至127之间."},
    };
    for (const auto& c : cases) {
        scripted.Clear();
        Set("edtLongitude", c.lon);
        Set("edtLatitude", c.lat);
        Set("edtAdjustSunSet", c.sunset);
        Set("edtAdjustSunrise", c.sunrise);
        Ok();
        EXPECT_EQ(scripted.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog->isVisible());
    }
    // No zone selected.
    scripted.Clear();
    // Sunrise becomes valid here so that the zone check is reached; index -1 selects no zone.
    Set("edtAdjustSunrise", "0");
    Find<QComboBox>("cmbTimeZone")->setCurrentIndex(-1);
    Ok();
    EXPECT_EQ(scripted.Messages(), std::vector<std::string>{"请选择你所在的时区."});
}

TEST_F(LocationDialogTest, AFarZoneIsAskedAboutAndOkStoresTheValues) {
    Set("edtLongitude", "12");
    Set("edtLatitude", "45.5");
    Set("edtAdjustSunSet", "-127");
    // Each Ok takes one prepared answer: no keeps the dialog open without a message, and yes
    // accepts it.
    scripted.AnswerConfirm(false);
    Ok();
    ASSERT_EQ(scripted.Log().size(), 1u);
    EXPECT_EQ(scripted.Log()[0].text, "您选择的时区与您所在的位置距离较远, 您确认吗?");
    EXPECT_EQ(scripted.Log()[0].caption, "请确认");
    EXPECT_TRUE(scripted.Messages().empty());
    EXPECT_TRUE(dialog->isVisible());

    scripted.AnswerConfirm(true);
    Ok();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The stored values are what the fields held: the longitude, latitude and sunset correction
    // typed here, and zone 8 and sunrise 5 from SetUp.
    EXPECT_EQ(dialog->Values.Longitude, 12);
    EXPECT_EQ(dialog->Values.Latitude, 45.5);
    EXPECT_EQ(dialog->Values.TimeZone, 8);
    EXPECT_EQ(dialog->Values.SunsetCorrection, -127);
    EXPECT_EQ(dialog->Values.SunriseCorrection, 5);
}

TEST(LocationDialog, UnmatchedZoneShowsNoneAndBrowseFillsThePlace) {
    TempDir dir;
    dir.Write(kRegionsFileName, "[Items]\n");
    TIDataTest store(dir.path());
    ScriptedDialogs scripted;
    TfrmInputLongitude dialog(&store);
    // 5.75 matches no entry, so no zone is selected.
    dialog.Values.TimeZone = 5.75;
    dialog.show();
    auto* zones = dialog.findChild<QComboBox*>("cmbTimeZone");
    EXPECT_EQ(zones->currentIndex(), -1);
    zones->setCurrentIndex(0);
    dialog.findChild<QLineEdit*>("edtAdjustSunSet")->setText("9");
    dialog.findChild<QLineEdit*>("edtAdjustSunrise")->setText("7");

    // Browsing takes the prepared place: its coordinates appear rounded to two decimals, 87.617 as
    // 87.62 and 43.826 as 43.83, the zone becomes GMT+08:00 and the sunset correction becomes 0,
    // while sunrise keeps 7.
    scripted.AnswerRegion(std::make_pair(87.617, 43.826));
    dialog.findChild<QPushButton*>("btnBrowse")->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtLongitude")->text(), "87.62");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtLatitude")->text(), "43.83");
    EXPECT_EQ(zones->currentText(), "GMT+08:00");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtAdjustSunSet")->text(), "0");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtAdjustSunrise")->text(), "7");
    // Browsing alone changes none of the dialog's values.
    EXPECT_EQ(dialog.Values.Longitude, 0);
}

TEST(RegionDialog, TreeGroupsPlacesAndOkTakesTheChosenOne) {
    TempDir dir;
    const std::string table = "[Items]\r\n1=1,浙江,杭州,120.16,30.27\r\n2=2,浙江,宁波,121.55,29.87\r\n"
                              "3=3,江苏,南京,118.80,32.06\r\n4=4,浙江,温州,120.70,28.00\r\n";
    // The table is written in GBK with CRLF line ends.
    dir.Write(kRegionsFileName, Utf8ToGbk(table));
    TIDataTest store(dir.path());
    ScriptedDialogs scripted;
    TfrmChooseLongLat dialog(store);
    ASSERT_TRUE(dialog.Fill());
    auto* tree = dialog.findChild<QTreeWidget*>("tvLongLat");
    // Only neighbouring lines of the same province are grouped: 浙江 (杭州, 宁波), then 江苏, then 浙江
    // again for 温州, which gives three groups. A child reads "city longitude latitude".
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("浙江"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("宁波 121.55 29.87"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("浙江"));
    dialog.show();

    auto* ok = dialog.findChild<QPushButton*>("btnOk");
    // Ok with nothing chosen shows no message; a group chosen gives a message; only a place
    // accepts the dialog and takes its coordinates.
    ok->click(); // nothing chosen: nothing happens
    EXPECT_TRUE(scripted.Log().empty());
    tree->setCurrentItem(tree->topLevelItem(1));
    ok->click();
    EXPECT_EQ(scripted.Messages(), std::vector<std::string>{"请选择一个子节点."});
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Longitude, 120.70);
    EXPECT_EQ(dialog.Latitude, 28.00);
}

TEST(RegionDialog, OpensCentredOnItsOwnerWhereverTheLastRunLeftIt) {
    TempDir dir;
    dir.Write(kRegionsFileName, Utf8ToGbk("[Items]\r\n1=1,浙江,杭州,120.16,30.27\r\n"));
    // The last run's window state is kept in the settings file in this folder, so the run does not
    // depend on one left elsewhere.
    InitPaths(dir.path()); // the window state of the last run lives in this folder's settings file
    TIDataTest store(dir.path());
    QWidget owner;
    owner.setGeometry(300, 200, 600, 500);
    owner.show();
    for (int run = 0; run < 2; ++run) {
        TfrmChooseLongLat dialog(store, &owner);
        QPoint centre;
        test::WhenModal<TfrmChooseLongLat>([&](TfrmChooseLongLat* shown) {
            centre = shown->frameGeometry().center();
            // The first run moves the dialog to 0,0; the second must still open centred on its
            // owner, within 2 pixels.
            shown->move(0, 0); // the operator drags it away; the next run is centred again
            shown->reject();
        });
        // exec returns once the handler has rejected the dialog.
        dialog.exec();
        EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2) << "run " << run;
    }
}

TEST(RegionDialog, ATableThatDoesNotReadIsReportedAndTheShippedOneReads) {
    TempDir dir;
    // This line differs from a readable one only in its first field, "x", and Fill reports it with
    // a message and returns false.
    dir.Write(kRegionsFileName, "[Items]\n1=x,a,b,1,2\n");
    TIDataTest store(dir.path());
    ScriptedDialogs scripted;
    TfrmChooseLongLat dialog(store);
    EXPECT_FALSE(dialog.Fill());
    EXPECT_EQ(scripted.Messages(), std::vector<std::string>{"数据错误."});

#ifdef BRELLIS_PROGRAMS_DIR
    // The table that the build puts beside the programs: every province with its cities.
    TempDir shipped;
    std::ifstream in(BRELLIS_PROGRAMS_DIR "/LongLat.Ini", std::ios::binary);
    ASSERT_TRUE(in.good());
    // The store reads a copy in a temporary folder rather than the file beside the programs.
    shipped.Write(kRegionsFileName, std::string(std::istreambuf_iterator<char>(in), {}));
    TIDataTest real(shipped.path());
    TfrmChooseLongLat choose(real);
    ASSERT_TRUE(choose.Fill());
    auto* tree = choose.findChild<QTreeWidget*>("tvLongLat");
    // The shipped table must give at least 34 groups and at least 330 places across them.
    EXPECT_GE(tree->topLevelItemCount(), 34);
    int places = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        places += tree->topLevelItem(i)->childCount();
    EXPECT_GE(places, 330);
#endif
}
