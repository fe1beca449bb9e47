// The store on INI files in the data folder: the station register ("StationsInfo.Ini"), the theme
// library ("ThemesInfo.Ini"), the operator's own on/off times by day ("CustomStd.Ini", edited by hand)
// and the region table ("LongLat.Ini"). Every operation reads or writes the files when it is called, so
// hand edits are seen at once, and each operation that changes a file writes it once, with one exception:
// the addresses GPRS terminals register from (SetStationIp) come in bursts of hundreds, so they are kept
// in memory, seen by every reader of this store at once, and written together in one rewrite of the
// register a short while later (kIpWriteDelay), before any other change of the register, by FlushStationIps
// and when the store goes. A crash loses at most the addresses of that short while; terminals send them
// again with their next registration. The store also carries controller commands to the sender while one
// is running.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/DataStore.h"
#include "schedule/OnOffInfo.h"
#include "stations/StationBase.h"
#include "util/Bytes.h"
#include "util/DateTime.h"
#include "util/IniFile.h"

namespace brellis {

inline constexpr const char* kStationsFileName = "StationsInfo.Ini";
inline constexpr const char* kThemesFileName = "ThemesInfo.Ini";
inline constexpr const char* kRegionsFileName = "LongLat.Ini";
inline constexpr const char* kUserTimesFileName = "CustomStd.Ini";

inline constexpr const char* kSendingCommandText = "正在发送命令, 请稍候...";

// One station of the register as the store keeps it.
struct TStationRecord {
    std::int32_t Number = 0;
    std::string Name;
    std::uint8_t CommDevice = 0; // 1 makes the phone number part of the uniqueness rule
    std::int32_t RtuAddress = 0;
    std::string PhoneNumber;
    std::uint16_t LoopsMask = 0; // bit n-1: loop n feeds street lamps
    std::string IpAddress;
    std::int32_t IpPort = 0;
    bool Answered = false;
    // Two terminals claimed the station's device ID: its address stays as it is until the operator
    // confirms (AddressHeld=1 in the register).
    bool AddressHeld = false;

    bool operator==(const TStationRecord&) const = default;
};

// A line of the station list: the name shown and the station's number.
struct TStationEntry {
    std::string Name;
    std::int32_t Number = 0;

    bool operator==(const TStationEntry&) const = default;
};

// Takes a command for the sender: item id, operator's caption, frame (with any remote prefix), whether it
// writes, whether a reply is awaited. May raise; the command is then not queued.
using CommandSink = std::function<void(int item, const std::string& caption, const Bytes& frame, bool isWrite,
                                       bool waitReply)>;

// The busy window shown while a command is handed over.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void Show(const std::string& text) = 0;
    virtual void Hide() = 0;
};

// A theme name the library can hold: not empty, no line break, "[", "]" or "=", no leading ";".
bool IsWritableThemeName(const std::string& name);

class TIDataTest : public TIData {
public:
    // How long learned terminal addresses wait in memory for more before they are written.
    static constexpr std::chrono::milliseconds kIpWriteDelay{250};

    // The files live in `folder` (the program's data folder).
    explicit TIDataTest(std::string folder);
    // Writes the learned addresses still in memory.
    ~TIDataTest() override;
    TIDataTest(const TIDataTest&) = delete;
    TIDataTest& operator=(const TIDataTest&) = delete;

    // No datasets and no statements with INI files.
    TDataSet* OpenDataSet() override;
    void CloseDataSet(TDataSet* dataSet) override;
    int ExecStatement(const std::string& statement) override;
    // The data folder is there to hold the files.
    bool IsConnected() override;
    // Without a sink (no sender running) nothing happens. Otherwise the busy window shows while the sink
    // takes the command and for 150 ms after, and goes away also when the sink raises. Kind, address and
    // the two times are not needed by the sender.
    void SendCommand(int kind, std::int32_t address, TDateTime issued, TDateTime expires, int item,
                     bool isWrite, const Bytes& frame, bool waitReply, const std::string& caption) override;
    void SendCommandEx(int kind, std::int32_t address, int item, int flags, const std::string& text1,
                       const std::string& text2) override;

    // The sender installs its sink while it runs; an empty function removes it.
    void SetCommandSink(CommandSink sink);
    // The GUI's busy window (not owned); nullptr removes it.
    void SetBusyIndicator(BusyIndicator* busy);
    // While set, commands are handed over without the busy window and without the pause after it: an
    // operation over many stations shows its own progress and must not hold the window 150 ms a command.
    void SetQuietHandOver(bool quiet);

    // ---- Station register. Stations are sections named by their number.
    // One entry per section in file order; a section whose name is not a whole number ends the list.
    // Raises the general error, naming the file, when the register is there but cannot be read (a folder
    // or FIFO in its place, no permission, too large): that is never an empty register.
    void ListStations(std::vector<TStationEntry>& list) const;
    // The 16 loop names of a registered station into LoopNames; unchanged for a missing station. Never
    // raises.
    void LoadLoopNames(std::int32_t number);
    // False (and an empty record) when the station is not registered.
    bool GetStation(std::int32_t number, TStationRecord& station) const;
    // The first station in file order whose value matches exactly.
    bool FindStationByIp(const std::string& ipAddress, std::int32_t& number) const;
    bool FindStationByPhone(const std::string& phoneNumber, TStationRecord& station) const;
    // Device ID (phone number) -> station number, the first station in file order for each; rebuilt when
    // the register changes: at once for this store's own changes, within kIndexRecheck for changes by
    // hand or by another program. Any thread; cheap while the register stays as it is.
    using PhoneIndex = std::unordered_map<std::string, std::int32_t>;
    std::shared_ptr<const PhoneIndex> PhoneNumbers() const;
    bool FindStationByAddress(std::int32_t rtuAddress, TStationRecord& station) const;
    // The new station's number (the smallest free one), or 0 when a station with the same name or address
    // (with comm device 1 also the same phone number) is registered, or when a text contains a line break.
    // With loopNames, the station's 16 loop names go into the register in the same write (names with a
    // line break are left out, as SaveLoopName refuses them).
    std::int32_t AddStation(const std::string& name, std::uint8_t commDevice, std::uint16_t loopsMask,
                            const std::string& phoneNumber, std::int32_t rtuAddress,
                            const std::array<std::string, kMaxLoops>* loopNames = nullptr);
    // The same uniqueness rule against the other stations; also resets the IP address, port and
    // "answered". Creates the station when it is not registered. loopNames as for AddStation.
    bool UpdateStation(std::int32_t number, const std::string& name, std::uint16_t loopsMask,
                       const std::string& phoneNumber, std::int32_t rtuAddress, std::uint8_t commDevice,
                       const std::array<std::string, kMaxLoops>* loopNames = nullptr);
    // UpdateStation from the registered record (an empty one for a station that is not registered) as
    // `change` leaves it: reading the record and writing it back are one step under the register's lock,
    // so a value the caller keeps can never overwrite what another program wrote meanwhile.
    bool ChangeStation(std::int32_t number, const std::function<void(TStationRecord&)>& change,
                       const std::array<std::string, kMaxLoops>* loopNames = nullptr);
    // These three return false for a station that is not registered.
    bool SetAnswered(std::int32_t number, bool answered);
    // Many stations' marks in one rewrite of the register; stations no longer there are passed over.
    void SetAnsweredMany(const std::map<std::int32_t, bool>& marks);
    // Sets or clears the hold on the station's terminal address.
    bool SetAddressHeld(std::int32_t number, bool held);
    // Writes LoopNames[n-1]; false also for n outside 1..16 or a name with a line break.
    bool SaveLoopName(std::int32_t number, int n);
    // The address is seen at once by this store's readers and reaches the file within kIpWriteDelay.
    bool SetStationIp(std::int32_t number, const std::string& ipAddress, std::int32_t ipPort);
    bool DeleteStation(std::int32_t number);
    // Writes the learned addresses still in memory now, in one rewrite of the register. Raises the general
    // error when the file cannot be written; the addresses then stay in memory for the next attempt.
    void FlushStationIps();

    // The loop names of the selected station, loop 1 first.
    std::array<std::string, kMaxLoops>& LoopNames() { return loopNames_; }
    const std::array<std::string, kMaxLoops>& LoopNames() const { return loopNames_; }

    // ---- Theme library. A theme's loops live in sections "<name>_<n>"; "Names" lists the themes. Save,
    // load and delete take the name without blanks at either end, as "Names" keeps it.
    void ListThemes(std::vector<std::string>& list) const;
    // False for a theme that is not in the library; the theme then holds 16 default records and savedAt 0.
    // Times come back as hours and minutes.
    bool LoadTheme(const std::string& name, TDateTime& savedAt, TTheme& theme) const;
    // Keeps the loops whose first pair is used (times to the minute) and drops the others; true when a
    // loop was kept. A name that cannot be part of a section name and a key (line break, "[", "]", "=",
    // a leading ";", nothing but blanks) is refused with false and nothing written.
    bool SaveTheme(const std::string& name, const TTheme& theme);
    bool DeleteTheme(const std::string& name);

    // ---- The operator's on/off times ("mm-dd=hh:nn-hh:nn") and the regions ("n=n,group,place,lon,lat").
    bool GetUserOnOffTimes(TDateTime date, TDateTime& onTime, TDateTime& offTime) const;
    std::string UserTimesPath() const;
    // The lock file beside the register that the one program answering for the terminals' registrations in
    // this folder holds (an auto-send run, the GPRS window): a second one would clear or overwrite the
    // addresses the first has learnt.
    std::string TerminalsLockPath() const;
    // Every wait of the store for the register's lock (held by another process), on any thread, ends by
    // `deadline` at the latest until ClearLockWaitLimit: a program that stops must not sit out another's
    // lock. A write given up keeps its learned addresses in memory for the next attempt.
    void LimitLockWaits(std::chrono::steady_clock::time_point deadline) { lockLimit_.LimitTo(deadline); }
    void ClearLockWaitLimit() { lockLimit_.Clear(); }
    // Every line of the region table as "key=value", in file order.
    void ListRegions(std::vector<std::string>& list) const;
    // False (both 0) for an unknown place; a field that does not read stays 0, and so does every later one.
    bool GetRegionLongLat(std::int32_t number, double& longitude, double& latitude) const;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    IniFile stations_;
    IniFile themes_;
    IniFile regions_;
    IniFile userTimes_;
    std::array<std::string, kMaxLoops> loopNames_{};

    using LearnedIps = std::map<std::int32_t, std::pair<std::string, std::int32_t>>;
    // Every change of the register, with the learned addresses written first; call with editMutex_ held.
    void EditStations(const std::function<void(IniDocument&)>& change);
    // The learned address of the station over what the file holds.
    void OverlayIp(TStationRecord& station) const;
    void WriteLearnedIps(const std::stop_token& stop);

    // Guards learnedIps_, so that a reader sees the file and the addresses not yet in it as one state.
    mutable std::mutex stationsMutex_;
    // One read-change-write of the register at a time; held across the wait for the file's lock, which
    // stationsMutex_ never is.
    std::mutex editMutex_;
    std::condition_variable_any learnedChanged_;
    LearnedIps learnedIps_; // station number -> address and port not written yet
    LockWaitLimit lockLimit_;
    std::jthread ipWriter_; // started with the first learned address

    static constexpr std::chrono::milliseconds kIndexRecheck{500};
    std::atomic<std::uint64_t> edits_{0}; // rewrites of the register by this store
    mutable std::mutex indexMutex_;       // guards the four below
    mutable std::shared_ptr<const IniDocument> indexedDoc_;
    mutable std::shared_ptr<const PhoneIndex> phoneIndex_;
    mutable std::uint64_t indexedEdits_ = 0;
    mutable std::chrono::steady_clock::time_point indexChecked_{};

    mutable std::mutex sinkMutex_; // the sender installs its sink from its own thread
    CommandSink sink_;
    BusyIndicator* busy_ = nullptr;
    bool quiet_ = false; // guarded by sinkMutex_
};

} // namespace brellis
