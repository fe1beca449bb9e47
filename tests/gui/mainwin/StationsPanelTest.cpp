// The stations panel in remote mode: add, save and delete with the register's refusals, the loop-name
// editor, and the direct-cable address check.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "gui/mainwin/MainWindowFixture.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Every test switches to remote mode, index 1, so the station page and its two lists are in use.
class StationsPanelTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        stations = Find<QListWidget>("lbStations");
        loops = Find<QListWidget>("lbLoopsName");
    }

    // Replaces the field's text as an operator's edit does (the test keyboard types ASCII only).
    void Type(const char* field, const QString& text) {
        // setText alone does not emit textEdited, which Qt emits only for user edits. Emitting it
        // by hand runs the handlers that react to an operator's typing.
        QLineEdit* edit = Find<QLineEdit>(field);
        edit->setText(text);
        emit edit->textEdited(text);
    }

    // The phone defaults to empty, and each call clicks Add whatever the fields hold, so refusals
    // land in dialogs.Messages().
    void Add(const QString& name, const QString& address, const QString& phone = {}) {
        Type("edtName", name);
        Type("edtStationRtuAddress", address);
        Type("edtStationPhoneNumber", phone);
        Find<QPushButton>("btnAddStation")->click();
    }

    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < stations->count(); ++i)
            names << stations->item(i)->text();
        return names;
    }

    QListWidget* stations = nullptr;
    QListWidget* loops = nullptr;
};

} // namespace

TEST_F(StationsPanelTest, AddedStationIsSelectedWithSixteenLoopNamesAndDuplicatesAreRefused) {
    // The spaces around the name and the address must be trimmed, giving the name 东门 and the
    // address 12.
    Add(" 东门 ", " 12 ");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("东门")});
    EXPECT_EQ(stations->currentRow(), 0);
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), QStringLiteral("东门"));
    EXPECT_EQ(Find<QLineEdit>("edtStationRtuAddress")->text(), "12");
    ASSERT_EQ(loops->count(), 16);
    EXPECT_EQ(loops->item(15)->text(), QStringLiteral("第16回路:"));
    EXPECT_EQ(window->State().TestStation->RtuAddress1(), 12);
    EXPECT_EQ(window->State().TestStation->Name(), "东门");
    // A second store on the same folder reads the loop names from disk, which shows they were
    // written and not only shown.
    TIDataTest store(window->State().Store->Folder());
    store.LoadLoopNames(1);
    EXPECT_EQ(store.LoopNames()[0], "第1回路:");

    // The first add repeats the name and the second repeats address 12. Each is refused with the
    // same message.
    Add(QStringLiteral("东门"), "13");
    Add(QStringLiteral("西门"), "12");
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"添加失败: 控制柜名称, 地址或SIM卡号已经存在.",
                                                            "添加失败: 控制柜名称, 地址或SIM卡号已经存在."}));
    // 65535 is one above the 65534 limit. The next add fails only on its ten-digit phone number.
    Add(QStringLiteral("西门"), "65535");
    Add(QStringLiteral("西门"), "13", "1380013800");
    EXPECT_EQ(dialogs.Messages().at(2), "RTU的地址码应在0到65534之间.");
    EXPECT_EQ(dialogs.Messages().at(3), "SIM卡号码错误.");
    // None of the four refused adds reached the list.
    EXPECT_EQ(Names(), QStringList{QStringLiteral("东门")});
}

TEST_F(StationsPanelTest, NameTheRegisterCannotHoldIsRefusedWithAMessage) {
    Add(QStringLiteral("东门"), "12");
    // The emoji cannot be encoded in GBK, so the add is refused before the register is touched.
    Add(QStringLiteral("西门😀"), "13");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"\"西门😀\" 含有 GBK 编码无法表示的字符, 未保存."});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("东门")});

    stations->setCurrentRow(0);
    window->SelectStation();
    Type("edtName", QStringLiteral("东门😀"));
    Find<QPushButton>("btnModifyStation")->click();
    EXPECT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Messages().back(), "\"东门😀\" 含有 GBK 编码无法表示的字符, 未保存.");
    // A fresh store shows that the refused rename never reached the file.
    TIDataTest store(window->State().Store->Folder());
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    EXPECT_EQ(station.Name, "东门");
}

TEST_F(StationsPanelTest, SaveTakesEditsAndLoopNamesOrRefusesANameInUse) {
    Add(QStringLiteral("东门"), "12");
    Add(QStringLiteral("西门"), "13");
    // A newly added station becomes the current row.
    ASSERT_EQ(stations->currentRow(), 1);

    // A loop name edited and then discarded by selecting another station.
    loops->setCurrentRow(2);
    // The mouse click on the row opens the loop-name editor. Setting the current row alone is not
    // relied on for that.
    QTest::mouseClick(loops->viewport(), Qt::LeftButton, {}, loops->visualItemRect(loops->item(2)).center());
    EXPECT_TRUE(Find<QLineEdit>("edtLoopsName")->isVisibleTo(window.get()));
    Type("edtLoopsName", QStringLiteral("路灯"));
    Find<QPushButton>("btnModifyLoopsName")->click();
    EXPECT_EQ(loops->item(2)->text(), QStringLiteral("路灯"));
    // An edited loop name enables the station's save button.
    EXPECT_TRUE(Find<QPushButton>("btnModifyStation")->isEnabled());
    stations->setCurrentRow(0);
    window->SelectStation();
    stations->setCurrentRow(1);
    window->SelectStation();
    // Leaving and re-selecting the station reloads its loop names from the register, so the
    // unsaved edit becomes the default name again.
    EXPECT_EQ(loops->item(2)->text(), QStringLiteral("第3回路:"));

    // Edited again and saved with a new name.
    loops->setCurrentRow(2);
    Type("edtLoopsName", QStringLiteral("路灯"));
    Find<QPushButton>("btnModifyLoopsName")->click();
    Type("edtName", QStringLiteral("北门"));
    ASSERT_TRUE(Find<QPushButton>("btnModifyStation")->isEnabled());
    Find<QPushButton>("btnModifyStation")->click();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{});
    // A successful save disables the button again, and the loop name reaches the file of station
    // 2, the second one added.
    EXPECT_FALSE(Find<QPushButton>("btnModifyStation")->isEnabled());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("东门"), QStringLiteral("北门")}));
    TIDataTest store(window->State().Store->Folder());
    store.LoadLoopNames(2);
    EXPECT_EQ(store.LoopNames()[2], "路灯");

    // 东门 belongs to station 1, so renaming station 2 to it is refused, and the list keeps both
    // names.
    Type("edtName", QStringLiteral("东门"));
    Find<QPushButton>("btnModifyStation")->click();
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"更新失败: 名称, 地址或SIM卡号已被其他控制柜使用."});
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("东门"), QStringLiteral("北门")}));
    // PrepareCommand runs the pending save first and refuses the command when it fails.
    EXPECT_FALSE(window->PrepareCommand());
    // The pending save fails again inside PrepareCommand, adding a second message after the update
    // failure.
    EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST_F(StationsPanelTest, DeleteAsksAndSelectsTheNewLastEntry) {
    // With no station added, PrepareCommand refuses with a message and does nothing else.
    window->PrepareCommand();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"请先添加一个控制柜."});
    Find<QPushButton>("btnDeleteStation")->click(); // disabled: nothing happens
    // The log still holds only the PrepareCommand message, so the disabled button showed no
    // confirm.
    EXPECT_EQ(dialogs.Log().size(), 1u);

    Add(QStringLiteral("一号"), "1");
    Add(QStringLiteral("二号"), "2");
    Add(QStringLiteral("三号"), "3");
    dialogs.Clear();

    dialogs.AnswerConfirm(false);
    // Answering no keeps all three stations, and the confirm was shown exactly once.
    Find<QPushButton>("btnDeleteStation")->click();
    EXPECT_EQ(stations->count(), 3);
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].text, "确认删除该控制柜?");

    dialogs.AnswerConfirm(true);
    // After the adds, the last station added is the current one. Deleting it selects the new last
    // entry, 二号.
    Find<QPushButton>("btnDeleteStation")->click(); // the last one
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("一号"), QStringLiteral("二号")}));
    EXPECT_EQ(stations->currentRow(), 1);
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), QStringLiteral("二号"));

    // Moving the row alone refills the fields and the test station, without a SelectStation call.
    stations->setCurrentRow(0); // as the arrow keys move it
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), QStringLiteral("一号"));
    EXPECT_EQ(window->State().TestStation->RtuAddress1(), 1);
    dialogs.AnswerConfirm(true);
    Find<QPushButton>("btnDeleteStation")->click();
    dialogs.AnswerConfirm(true);
    Find<QPushButton>("btnDeleteStation")->click();
    EXPECT_EQ(stations->count(), 0);
    EXPECT_EQ(Find<QLineEdit>("edtName")->text(), "");
    EXPECT_FALSE(Find<QPushButton>("btnDeleteStation")->isEnabled());
    // With the list empty, the fields are cleared, delete is disabled and no loop names remain.
    EXPECT_EQ(loops->count(), 0);
}

TEST_F(MainWindowTest, DirectCableAddressZeroNeedsBroadcastAndARefusalOpensNothing) {
    Start("brellis-serial");
    ASSERT_TRUE(started);
    QLineEdit* address = Find<QLineEdit>("edtRtuAddress");
    address->setText("0");
    // Address 0 without broadcast is refused, and the refusal stops PrepareCommand before any port
    // dialog.
    EXPECT_FALSE(window->PrepareCommand());
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"RTU地址不正确."});
    EXPECT_EQ(dialogs.Log().size(), 1u) << "no port dialog after a refused address";

    Find<QCheckBox>("chkBroadcastRtu")->setChecked(true);
    // With broadcast ticked, the same address 0 is accepted.
    EXPECT_TRUE(window->TakeDirectAddress());
    // The spaces are trimmed, and 300 goes into both the settings and the test station, which
    // takes the name Rtu(300).
    address->setText(" 300 ");
    EXPECT_TRUE(window->TakeDirectAddress());
    EXPECT_EQ(window->State().Settings.RtuAddress, 300);
    EXPECT_EQ(window->State().TestStation->RtuAddress1(), 300);
    EXPECT_EQ(window->State().TestStation->Name(), "Rtu(300)");
}

// A station held after a device-ID conflict offers the confirm button; confirming lifts the hold in the
// register and says so. The other editions have no terminal addresses to hold.
TEST_F(MainWindowTest, AHeldTerminalAddressIsConfirmedFromTheStationsPanel) {
    Start("brellis-gprs");
    ASSERT_TRUE(started);
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
    TIDataTest& store = *window->State().Store;
    // AddStation returns the new station numbers, 1 and 2, used below.
    ASSERT_EQ(store.AddStation("东门", 2, 0xFFFF, "13800000001", 1), 1);
    ASSERT_EQ(store.AddStation("西门", 2, 0xFFFF, "13800000002", 2), 2);
    ASSERT_TRUE(store.SetStationIp(1, "10.0.0.7", 5001));
    ASSERT_TRUE(store.SetAddressHeld(1, true));
    // The list is refreshed so the panel reflects the hold set directly in the store.
    window->RefreshStationList();
    auto* confirm = Find<QPushButton>("btnConfirmAddress");
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isHidden());
    auto* stations = Find<QListWidget>("lbStations");
    stations->setCurrentRow(1);
    // Station 2 has no hold, so the button stays disabled while it is selected.
    EXPECT_FALSE(confirm->isEnabled());
    stations->setCurrentRow(0);
    ASSERT_TRUE(confirm->isEnabled());
    // Confirming lifts the hold but keeps the stored port. The button is disabled again, and the
    // monitor gets a line naming the station and its address.
    confirm->click();
    TStationRecord record;
    ASSERT_TRUE(store.GetStation(1, record));
    EXPECT_FALSE(record.AddressHeld);
    EXPECT_EQ(record.IpPort, 5001);
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_GE(LastMonitorLineWith(QStringLiteral("控制点东门的地址10.0.0.7:5001已确认.")), 0);
}

TEST_F(MainWindowTest, TheConfirmButtonIsOnlyInTheGprsEdition) {
    Start("brellis-serial");
    ASSERT_TRUE(started);
    // The serial edition keeps the button hidden even though it exists in the window.
    EXPECT_TRUE(Find<QPushButton>("btnConfirmAddress")->isHidden());
}
