// The main window's stations panel: the station list with its add, save and delete, the station's fields
// and loop names, the direct-cable address, and the station-list actions the communication layer uses.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/Editions.h"
#include "app/MainWindowRules.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "dialogs/DialogService.h"
#include "history/HistoryRecorder.h"
#include "mainwindow/ufrmTest.h"
#include "pages/StatusTablePage.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Log.h"

namespace brellis {

namespace {

// Item data role under which each list entry keeps its station number, so lookups by number
// (SetEntryText, PositionOfStation) do not depend on the row the entry sits in.
constexpr int kNumberRole = Qt::UserRole;

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The number stored on the current entry, or 0 when nothing is selected.
int TfrmTest::SelectedStationNumber() const {
    const QListWidgetItem* item = lbStations->currentItem();
    return item == nullptr ? 0 : item->data(kNumberRole).toInt();
}

// Rebuilds the list from the store, tells every page, then runs SelectStation for whatever row
// ends up current. The old row is restored only in remote mode, and row 0 is taken when the old
// row no longer exists; for example, with row 5 remembered and three stations left, row 0 is
// selected. Outside remote mode no row is set here after clear().
void TfrmTest::RefreshStationList() {
    if (!state_)
        return;
    const int remembered = lbStations->currentRow();
    lbStations->clear();
    std::vector<TStationEntry> stations;
    try {
        state_->Store->ListStations(stations);
    } catch (const GeneralError& e) {
        // An unreadable register is said, never shown as an empty one.
        ShowError(e.what());
    }
    // This also runs after a read error, with whatever the vector holds at that point.
    for (const TStationEntry& s : stations) {
        auto* item = new QListWidgetItem(Q(s.Name), lbStations);
        item->setData(kNumberRole, s.Number);
    }
    if (IsRemote()) {
        if (remembered >= 0 && remembered < lbStations->count())
            lbStations->setCurrentRow(remembered);
        else if (lbStations->count() > 0)
            lbStations->setCurrentRow(0);
    }
    // Pages learn of the new list before SelectStation reports the selected row to them.
    for (Page* page : pages_)
        page->StationsChanged();
    SelectStation();
}

// One (number, text) pair per row in list order; the text includes any '*' that MarkEntry added.
std::vector<StationListEntry> TfrmTest::StationEntries() const {
    std::vector<StationListEntry> entries;
    entries.reserve(static_cast<std::size_t>(lbStations->count()));
    for (int i = 0; i < lbStations->count(); ++i) {
        const QListWidgetItem* item = lbStations->item(i);
        entries.push_back({item->data(kNumberRole).toInt(), item->text().toStdString()});
    }
    return entries;
}

int TfrmTest::SelectedStationIndex() const {
    return lbStations->currentRow();
}

// Positions at or past the count are ignored. A negative position reaches setCurrentRow, which
// clears the current row, so SelectStation then fills in the empty defaults.
void TfrmTest::SelectStationAt(int position) {
    if (position >= lbStations->count())
        return;
    {
        // One configuration of TestStation per call, not one per signal.
        const QSignalBlocker block(lbStations);
        lbStations->setCurrentRow(position);
    }
    SelectStation();
}

// The address and port arrive already as text, so the record path and the empty path share one
// setter.
void TfrmTest::FillStationFields(const std::string& name, const std::string& address,
                                 const std::string& phone, const std::string& ip, const std::string& port) {
    edtName->setText(Q(name));
    edtStationRtuAddress->setText(Q(address));
    edtStationPhoneNumber->setText(Q(phone));
    edtIpAddress->setText(Q(ip));
    edtIpPort->setText(Q(port));
}

// Hides the loop-name editor, reports the row to every page, and loads the selected record into
// the fields and into TestStation. With no selection the fields get "0" for address and port, and
// the method returns before TestStation is touched, so TestStation keeps its previous setup.
void TfrmTest::SelectStation() {
    if (!state_)
        return;
    edtLoopsName->clear();
    lblLoopsName->hide();
    edtLoopsName->hide();
    btnModifyLoopsName->hide();

    TIDataTest& store = *state_->Store;
    const int row = lbStations->currentRow();
    TStationRecord record;
    std::int32_t address = 0;
    for (Page* page : pages_)
        page->StationSelected(row);
    if (row >= 0) {
        const std::int32_t number = SelectedStationNumber();
        // Fills store.LoopNames() for this station; the list at the end shows these names, and add
        // and save write them back.
        store.LoadLoopNames(number);
        store.GetStation(number, record);
        // Only the low 16 bits are shown and given to TestStation; a stored 0x12345 becomes
        // 0x2345, which is 9029.
        address = record.RtuAddress & 0xFFFF;
        FillStationFields(record.Name, std::to_string(address), record.PhoneNumber, record.IpAddress,
                          std::to_string(record.IpPort));
    } else {
        FillStationFields("", "0", "", "", "0");
    }
    // Save stays off until a field or a loop name is edited (StationFieldEdited,
    // btnModifyLoopsNameClick).
    btnModifyStation->setEnabled(false);
    btnDeleteStation->setEnabled(lbStations->count() > 0);
    // Offered only for a selected station whose record has AddressHeld set; btnConfirmAddressClick
    // clears that flag.
    btnConfirmAddress->setEnabled(row >= 0 && record.AddressHeld);

    lbLoopsName->clear();
    if (row < 0)
        return;
    // Setting up TestStation here is what makes later commands address the selected station;
    // AllStationsRunner depends on this through SelectStationAt.
    TStation42Test& station = *state_->TestStation;
    station.SetStationNumber(SelectedStationNumber());
    station.SetName(record.Name);
    // The register's own communication device is not what decides: the edition does.
    station.SetCommType(edition_.GprsChannel ? 2 : 0);
    station.SetRtuAddress(1, address);
    // The SIM number and the phone number both take record.PhoneNumber.
    station.SetSimNumber(record.PhoneNumber);
    station.SetPhoneNumber(record.PhoneNumber);
    station.SetIpAddress(record.IpAddress);
    station.SetIpPort(record.IpPort);
    station.SetStreetLampMask(record.LoopsMask);
    for (const std::string& name : store.LoopNames())
        lbLoopsName->addItem(Q(name));
}

// The free function may normalise the fields, and the normalised values are written back into the
// edits. On error it shows the message and returns false, and the edits keep what the operator
// typed.
bool TfrmTest::CheckStationFields() {
    StationFields fields{Text(edtName), Text(edtStationRtuAddress), Text(edtStationPhoneNumber)};
    try {
        brellis::CheckStationFields(fields);
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return false;
    }
    edtName->setText(Q(fields.Name));
    edtStationRtuAddress->setText(Q(fields.Address));
    edtStationPhoneNumber->setText(Q(fields.Phone));
    return true;
}

// Adds the station together with its default loop names, puts it into the list under its new
// number and selects it, without reloading the whole list.
void TfrmTest::btnAddStationClick() {
    if (!state_ || !CheckStationFields())
        return;
    TIDataTest& store = *state_->Store;
    std::int32_t number = 0;
    try {
        // The loop names go with the station in one write of the register.
        std::array<std::string, kMaxLoops> names;
        for (int n = 1; n <= kMaxLoops; ++n)
            names[static_cast<std::size_t>(n - 1)] = DefaultLoopName(n);
        number = store.AddStation(Text(edtName), 0, 0, Text(edtStationPhoneNumber),
                                  std::stoi(Text(edtStationRtuAddress)), &names);
    } catch (const GeneralError& e) {
        // A name the register's file cannot hold, or a file that cannot be written.
        ShowError(e.what());
        return;
    }
    // A number of 0 is the store's answer when the name, address or SIM is taken, as the message
    // says.
    if (number == 0) {
        ShowError("添加失败: 控制柜名称, 地址或SIM卡号已经存在.");
        return;
    }
    auto* item = new QListWidgetItem(edtName->text(), lbStations);
    item->setData(kNumberRole, number);
    lbStations->setCurrentItem(item);
    SelectStation();
    lbLoopsName->clear();
    // The in-memory names and the shown list are set to the same defaults that were written with
    // the station.
    for (int n = 1; n <= kMaxLoops; ++n) {
        store.LoopNames()[static_cast<std::size_t>(n - 1)] = DefaultLoopName(n);
        lbLoopsName->addItem(Q(DefaultLoopName(n)));
    }
    lbLoopsNameClick();
}

// Saves the edits of the selected station by its stored number. The loop names in
// store.LoopNames() go in the same write, including those changed only in memory by
// btnModifyLoopsNameClick. A false result means another station already uses the name, address or
// SIM.
void TfrmTest::btnModifyStationClick() {
    if (!state_ || !CheckStationFields())
        return;
    QListWidgetItem* item = lbStations->currentItem();
    if (item == nullptr) {
        ShowWarning("请先选择要更新的控制柜.");
        return;
    }
    TIDataTest& store = *state_->Store;
    const std::int32_t number = item->data(kNumberRole).toInt();
    try {
        // The record and its loop names in one write, so no other program's change lands between them.
        if (!store.UpdateStation(number, Text(edtName), 0, Text(edtStationPhoneNumber),
                                 std::stoi(Text(edtStationRtuAddress)), 0, &store.LoopNames())) {
            ShowError("更新失败: 名称, 地址或SIM卡号已被其他控制柜使用.");
            return;
        }
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return;
    }
    // Only this entry's text is updated, not the whole list; setText also drops any '*' mark.
    item->setText(edtName->text());
    SelectStation();
}

void TfrmTest::btnDeleteStationClick() {
    if (!state_)
        return;
    const int row = lbStations->currentRow();
    if (row < 0) {
        ShowWarning("请先选择要删除的控制柜.");
        return;
    }
    if (!AskConfirm("确认删除该控制柜?", "是", "否", "请确认"))
        return;
    try {
        const int number = SelectedStationNumber();
        TStationRecord gone;
        // The record is read before the delete so the history entry can carry the old name and
        // address. When the number was not found, the delete is still tried, but no history entry
        // is written.
        const bool known = state_->Store->GetStation(number, gone);
        if (!state_->Store->DeleteStation(number)) {
            ShowError("删除控制柜失败.");
            return;
        }
        // Its history stays under its old name; a station given the number later starts afresh.
        if (known && state_->History)
            state_->History->Add(StationEnded{Now(), {number, gone.Name, gone.RtuAddress}});
    } catch (const GeneralError& e) {
        // A register that cannot be locked or written.
        ShowError(e.what());
        return;
    }
    // The same row is selected again, or the last row when the deleted one was last: deleting row
    // 4 of 5 leaves 4 rows, 4 < 4 fails, and row 3 is selected.
    RefreshStationList();
    if (lbStations->count() > 0)
        lbStations->setCurrentRow(row < lbStations->count() ? row : lbStations->count() - 1);
    SelectStation();
}

// Clears the store's AddressHeld flag first; the terminal is confirmed and the line is logged only
// when that succeeds. The line uses the IP and port from the record read before the change.
void TfrmTest::btnConfirmAddressClick() {
    const std::int32_t number = SelectedStationNumber();
    TStationRecord record;
    if (!state_ || lbStations->currentRow() < 0 || !state_->Store->GetStation(number, record))
        return;
    if (!state_->Store->SetAddressHeld(number, false)) {
        ShowError("确认地址失败.");
        return;
    }
    ConfirmTerminalAddress(number);
    const std::string line = "控制点" + record.Name + "的地址" + record.IpAddress + ":" +
                             std::to_string(record.IpPort) + "已确认.";
    AddMonitorLine(line);
    WriteLog("GPRS", "终端地址", line, "");
    btnConfirmAddress->setEnabled(false);
}

// Does nothing without a clicked name. Save is off while a loop name is being edited, and
// btnModifyLoopsNameClick turns it back on.
void TfrmTest::lbLoopsNameClick() {
    const QListWidgetItem* item = lbLoopsName->currentItem();
    if (item == nullptr)
        return;
    edtLoopsName->setText(item->text());
    edtLoopsName->setEnabled(true);
    lblLoopsName->show();
    edtLoopsName->show();
    btnModifyLoopsName->show();
    btnModifyStation->setEnabled(false);
}

// Changes only the in-memory name and the shown list. Rows outside 0..kMaxLoops-1 are ignored.
void TfrmTest::btnModifyLoopsNameClick() {
    if (!state_)
        return;
    const int row = lbLoopsName->currentRow();
    if (row < 0 || row >= kMaxLoops)
        return;
    state_->Store->LoopNames()[static_cast<std::size_t>(row)] = Text(edtLoopsName);
    lbLoopsName->item(row)->setText(edtLoopsName->text());
    lbLoopsNameClick();
    // The name reaches the register with the next save.
    btnModifyStation->setEnabled(true);
}

void TfrmTest::StationFieldEdited() {
    // On only when the shared state and its TestStation both exist.
    btnModifyStation->setEnabled(state_ && state_->TestStation);
}

// The free function reads the address and takes the broadcast box into account. The result goes
// into Settings.RtuAddress, and TestStation is set up for it with comm type 0 and a name from
// DirectRtuName. On false, Settings and TestStation are left unchanged.
bool TfrmTest::TakeDirectAddress() {
    std::int32_t address = 0;
    try {
        address = brellis::TakeDirectAddress(Text(edtRtuAddress), chkBroadcastRtu->isChecked());
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return false;
    }
    state_->Settings.RtuAddress = address;
    TStation42Test& station = *state_->TestStation;
    station.SetRtuAddress(1, address);
    station.SetName(DirectRtuName(address));
    station.SetCommType(0);
    return true;
}

// Gives the communication layer the station list through plain functions. Every lambda captures
// this, so the set must not outlive the window.
UiCallbacks TfrmTest::MakeUiCallbacks() {
    UiCallbacks ui;
    ui.AddMonitorLine = [this](const std::string& line) { AddMonitorLine(line); };
    ui.AddMonitorFrameLine = [this](const std::string& text, const Bytes& frame, bool sent, int item) {
        AddMonitorFrameLine(text, frame, sent, item);
    };
    ui.StationCount = [this] { return lbStations->count(); };
    ui.SelectEntry = [this](int position) {
        if (position >= 0 && position < lbStations->count())
            lbStations->setCurrentRow(position);
    };
    // The '*' is added at most once. A position out of range gives a null item and is ignored.
    ui.MarkEntry = [this](int position) {
        if (QListWidgetItem* item = lbStations->item(position);
            item != nullptr && !item->text().contains('*'))
            item->setText(item->text() + '*');
    };
    ui.UnmarkSelected = [this] {
        if (QListWidgetItem* item = lbStations->currentItem())
            item->setText(item->text().remove('*'));
    };
    // Matches by stored number, so every entry with that number gets the text.
    ui.SetEntryText = [this](std::int32_t number, const std::string& text) {
        for (int i = 0; i < lbStations->count(); ++i)
            if (lbStations->item(i)->data(kNumberRole).toInt() == number)
                lbStations->item(i)->setText(Q(text));
    };
    ui.SelectedStationNumber = [this] { return lbStations->currentRow() + 1; };
    // The null check comes first, so the 0 that SelectedStationNumber returns with no selection is
    // never compared.
    ui.IsSelectedStation = [this](std::int32_t number) {
        return lbStations->currentItem() != nullptr && SelectedStationNumber() == number;
    };
    ui.RunStationSelection = [this] { SelectStation(); };
    // Gives -1 when no entry holds that number.
    ui.PositionOfStation = [this](std::int32_t number) {
        for (int i = 0; i < lbStations->count(); ++i)
            if (lbStations->item(i)->data(kNumberRole).toInt() == number)
                return i;
        return -1;
    };
    // These three status calls do nothing when the window has no status page.
    ui.StationStatus = [this](std::int32_t number, bool timedOut) {
        if (statusPage_ != nullptr)
            statusPage_->UpdateStatusTable(number, timedOut);
    };
    ui.RunStatusTimerNow = [this] {
        if (statusPage_ != nullptr)
            statusPage_->tmAutoReadStatusTimer();
    };
    ui.SetStatusTimer = [this](int intervalMs) {
        if (statusPage_ != nullptr)
            statusPage_->SetStatusTimer(intervalMs);
    };
    ui.UnmarkEntry = [this](int position) {
        if (QListWidgetItem* item = lbStations->item(position))
            item->setText(item->text().remove('*'));
    };
    return ui;
}

} // namespace brellis
