// Window placement and control values survive a round trip through a real settings file.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "mainwindow/WindowStateQt.h"
#include "dialogs/ufrmPortSetting.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

namespace brellis::test {

// A window with one control of every kind kept; without a meta-object of its own its section is QWidget's.
class StateWindow : public QWidget {
public:
    // Each control gets an object name because stored keys are built from it, as in
    // "lvStatus.Columns1.Width" or "dtpTime.DateTime".
    StateWindow() {
        cbMonday = new QCheckBox(this);
        cbMonday->setObjectName("cbMonday");
        cmbMode = new QComboBox(this);
        cmbMode->setObjectName("cmbMode");
        cmbMode->addItems({"a", "b", "c"});
        lblInfo = new QLabel(this);
        lblInfo->setObjectName("lblInfo");
        edtName = new QLineEdit(this);
        edtName->setObjectName("edtName");
        dtpTime = new QDateTimeEdit(this);
        dtpTime->setObjectName("dtpTime");
        pcMain = new QTabWidget(this);
        pcMain->setObjectName("pcMain");
        pcMain->addTab(new QWidget, "1");
        pcMain->addTab(new QWidget, "2");
        lvStatus = new QTreeWidget(this);
        lvStatus->setObjectName("lvStatus");
        lvStatus->setColumnCount(3);
        pnlLeft = new QWidget(this);
        pnlLeft->setObjectName("pnlLeft");
        // Only pnlLeft carries the align property. The round trip restores its width, while plain
        // gets no Width key at all.
        pnlLeft->setProperty("align", "left");
        plain = new QWidget(this);
        plain->setObjectName("plain");
    }
    // Save and restore loops walk this list, so a control missing from it is neither written nor
    // read.
    QList<QWidget*> Controls() const {
        return {cbMonday, cmbMode, lblInfo, edtName, dtpTime, pcMain, lvStatus, pnlLeft, plain};
    }
    QCheckBox* cbMonday;
    QComboBox* cmbMode;
    QLabel* lblInfo;
    QLineEdit* edtName;
    QDateTimeEdit* dtpTime;
    QTabWidget* pcMain;
    QTreeWidget* lvStatus;
    QWidget* pnlLeft;
    QWidget* plain;
};

namespace {

// The section belongs to QWidget because StateWindow has no meta-object of its own. The
// TfrmPortSetting test below shows the same pattern with the class name.
constexpr const char* kSection = "PropertyOfQWidget_0";

TEST(WindowStateQt, PlacementAndControlsRoundTrip) {
    TempDir dir;
    const std::string file = dir.File("brellis.Ini");
    {
        StateWindow window;
        window.setGeometry(40, 30, 500, 300);
        window.cbMonday->setChecked(true);
        window.cmbMode->setCurrentIndex(2);
        window.lblInfo->setText(QString::fromUtf8("昆明"));
        window.edtName->setText(QString::fromUtf8("一号柜"));
        window.dtpTime->setDateTime(QDateTime(QDate(2024, 3, 9), QTime(18, 5, 7)));
        window.pcMain->setCurrentIndex(1);
        window.lvStatus->header()->resizeSection(1, 77);
        window.pnlLeft->resize(150, 60);
        SaveWindowState(&window, file);
        for (QWidget* control : window.Controls()) {
            SaveControlState(&window, control, file);
        }
    }
    const IniFile ini(file);
    // Values are stored as text: a column width as "77", and a date and time as "yyyy-MM-dd
    // HH:mm:ss".
    EXPECT_EQ(ini.ReadString(kSection, "lvStatus.Columns1.Width", ""), "77");
    EXPECT_EQ(ini.ReadString(kSection, "dtpTime.DateTime", ""), "2024-03-09 18:05:07");
    EXPECT_FALSE(ini.ValueExists(kSection, "plain.Width"));

    StateWindow window;
    RestoreWindowState(&window, file);
    for (QWidget* control : window.Controls()) {
        RestoreControlState(&window, control, file);
    }
    EXPECT_EQ(window.pos(), QPoint(40, 30));
    EXPECT_EQ(window.size(), QSize(500, 300));
    EXPECT_TRUE(window.cbMonday->isChecked());
    EXPECT_EQ(window.cmbMode->currentIndex(), 2);
    EXPECT_EQ(window.lblInfo->text(), QString::fromUtf8("昆明"));
    EXPECT_EQ(window.edtName->text(), QString::fromUtf8("一号柜"));
    EXPECT_EQ(window.dtpTime->dateTime(), QDateTime(QDate(2024, 3, 9), QTime(18, 5, 7)));
    EXPECT_EQ(window.pcMain->currentIndex(), 1);
    EXPECT_EQ(window.lvStatus->header()->sectionSize(1), 77);
    EXPECT_EQ(window.pnlLeft->width(), 150);
}

// With no file, a checked box is unchecked, and the geometry becomes 0,0 with a 640x480 default
// size, replacing 100,100,200,100.
TEST(WindowStateQt, MissingSectionGivesOriginAndDefaultSizeAndUncheckedBoxes) {
    TempDir dir;
    StateWindow window;
    window.setGeometry(100, 100, 200, 100);
    window.cbMonday->setChecked(true);
    RestoreWindowState(&window, dir.File("empty.Ini"));
    RestoreControlState(&window, window.cbMonday, dir.File("empty.Ini"));
    EXPECT_EQ(window.geometry(), QRect(0, 0, 640, 480));
    EXPECT_FALSE(window.cbMonday->isChecked());
}

// FormLeft=5000 is off-screen, so the window goes to the origin; its top becomes 0 as well, while
// the 300x200 size is kept. ItemIndex 3 is past the last of three items (0..2), so index 1 stays.
// Column widths 9 and 99999 are not applied and both columns stay at 120, while 55 is applied to
// column 2.
TEST(WindowStateQt, OffScreenLeftGoesToOriginAndStoredValuesOutOfRangeAreNotApplied) {
    TempDir dir;
    dir.Write("brellis.Ini", std::string("[") + kSection +
                                 "]\r\nFormLeft=5000\r\nFormTop=50\r\nFormWidth=300\r\nFormHeight=200\r\n"
                                 "cmbMode.ItemIndex=3\r\nlvStatus.Columns0.Width=9\r\n"
                                 "lvStatus.Columns1.Width=99999\r\nlvStatus.Columns2.Width=55\r\n");
    const std::string file = dir.File("brellis.Ini");
    StateWindow window;
    window.cmbMode->setCurrentIndex(1);
    RestoreWindowState(&window, file);
    RestoreControlState(&window, window.cmbMode, file);
    RestoreControlState(&window, window.lvStatus, file);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(window.cmbMode->currentIndex(), 1);
    EXPECT_EQ(window.lvStatus->header()->sectionSize(0), 120);
    EXPECT_EQ(window.lvStatus->header()->sectionSize(1), 120);
    EXPECT_EQ(window.lvStatus->header()->sectionSize(2), 55);
}

// The first save records the normal placement. The second save, made while maximized, sets
// FormMaximized but leaves FormLeft 40 and FormWidth 500 from the normal placement.
TEST(WindowStateQt, MaximizedWindowKeepsItsLastPlacementOnFileAndMaximizesAgain) {
    TempDir dir;
    const std::string file = dir.File("brellis.Ini");
    {
        StateWindow window;
        window.setGeometry(40, 30, 500, 300);
        SaveWindowState(&window, file);
        window.showMaximized();
        ASSERT_TRUE(window.isMaximized());
        SaveWindowState(&window, file);
    }
    const IniFile ini(file);
    EXPECT_TRUE(ini.ReadBool(kSection, "FormMaximized", false));
    EXPECT_EQ(ini.ReadInteger(kSection, "FormLeft", -1), 40);
    EXPECT_EQ(ini.ReadInteger(kSection, "FormWidth", -1), 500);

    StateWindow window;
    RestoreWindowState(&window, file);
    window.show();
    // Maximizing is posted, so it has not happened right after show(). QTRY_VERIFY keeps
    // processing events until it does.
    EXPECT_FALSE(window.isMaximized()) << "maximizing is posted";
    QTRY_VERIFY(window.isMaximized());
}

// An empty file name, a null window or a null control each make the call do nothing. The geometry
// stays put and the temporary directory stays empty.
TEST(WindowStateQt, EmptySettingsFileNameOrMissingControlDoesNothing) {
    TempDir dir;
    StateWindow window;
    window.setGeometry(40, 30, 500, 300);
    SaveWindowState(&window, "");
    SaveControlState(&window, window.cbMonday, "");
    SaveControlState(nullptr, window.cbMonday, dir.File("a.Ini"));
    SaveControlState(&window, nullptr, dir.File("a.Ini"));
    RestoreWindowState(&window, "");
    EXPECT_EQ(window.geometry(), QRect(40, 30, 500, 300));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WindowStateQt, SectionIsNamedAfterTheClassWithoutNamespaceAndFixedSizeKeepsOnlyThePosition) {
    TempDir dir;
    const std::string file = dir.File("brellis.Ini");
    TfrmPortSetting dialog;
    // The class name is taken without the brellis namespace. Because the dialog has a fixed size,
    // only FormMaximized, FormLeft and FormTop are written, with no width or height.
    EXPECT_EQ(WindowClassName(&dialog), "TfrmPortSetting");
    dialog.move(25, 35);
    SaveWindowState(&dialog, file);
    EXPECT_EQ(IniFile(file).ReadSection("PropertyOfTfrmPortSetting_0"),
              (std::vector<std::string>{"FormMaximized", "FormLeft", "FormTop"}));
}

} // namespace
} // namespace brellis::test
