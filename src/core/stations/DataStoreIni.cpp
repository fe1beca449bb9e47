// The INI store: station register, theme library, user times and regions.
#include "stations/DataStoreIni.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utility>

#include "util/Clock.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

namespace {

constexpr auto kHandOverPause = std::chrono::milliseconds(150);

const char* const kNamesSection = "Names";
const char* const kItemsSection = "Items";

std::string FileIn(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

std::string StationSection(std::int32_t number) {
    return std::to_string(number);
}

std::string LoopSection(const std::string& theme, int n) {
    return theme + "_" + std::to_string(n);
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool ToInt32(const std::string& text, std::int32_t& value) {
    long long v = 0;
    if (!TryParseInt(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// The platform's readers: a missing key or a value that does not read gives the default.
std::int32_t ReadInt(const IniDocument& doc, const std::string& section, const std::string& key,
                     std::int32_t def) {
    std::string text;
    std::int32_t value = 0;
    return doc.Find(section, key, text) && ToInt32(text, value) ? value : def;
}

bool ReadBool(const IniDocument& doc, const std::string& section, const std::string& key, bool def) {
    return ReadInt(doc, section, key, def ? 1 : 0) != 0;
}

TDateTime ReadTime(const IniDocument& doc, const std::string& section, const std::string& key,
                   TDateTime def) {
    std::string text;
    TDateTime value = 0;
    return doc.Find(section, key, text) && TryParseTime(text, value) ? value : def;
}

void WriteInt(IniDocument& doc, const std::string& section, const std::string& key, long long value) {
    doc.WriteString(section, key, std::to_string(value));
}

void WriteBool(IniDocument& doc, const std::string& section, const std::string& key, bool value) {
    doc.WriteString(section, key, value ? "1" : "0");
}

void ReadStation(const IniDocument& doc, const std::string& section, TStationRecord& station) {
    station.Name = doc.ReadString(section, "Name", "");
    // Stored as integers; the record keeps the low bits as the platform's narrowing does.
    station.CommDevice = static_cast<std::uint8_t>(ReadInt(doc, section, "CommDevice", 0));
    station.RtuAddress = ReadInt(doc, section, "RtuAddress", 0);
    station.PhoneNumber = doc.ReadString(section, "PhoneNumber", "");
    station.LoopsMask = static_cast<std::uint16_t>(ReadInt(doc, section, "LoopsAreStreetLamp", 0));
    station.IpAddress = doc.ReadString(section, "IpAddress", "");
    station.IpPort = ReadInt(doc, section, "IpPort", 0);
    station.Answered = ReadBool(doc, section, "Answered", false);
    station.AddressHeld = ReadBool(doc, section, "AddressHeld", false);
}

// The first station (file order) that the test accepts; sections that are not numbered are no stations.
template <typename Test> bool FindStation(const IniDocument& doc, Test&& test, TStationRecord& station) {
    for (const std::string& section : doc.Sections()) {
        std::int32_t number = 0;
        if (!ToInt32(section, number) || !test(section))
            continue;
        station.Number = number;
        ReadStation(doc, section, station);
        return true;
    }
    return false;
}

// A station that would share its name or address (with comm device 1 also its phone number) with a
// registered one other than `own`. Comm devices other than 0, 1 and 2 are not compared at all.
bool IsDuplicate(const IniDocument& doc, const std::string& own, const std::string& name,
                 std::uint8_t commDevice, const std::string& phoneNumber, std::int32_t rtuAddress) {
    if (commDevice > 2)
        return false;
    for (const std::string& section : doc.Sections()) {
        if (!own.empty() && SameTextAscii(section, own))
            continue;
        if (doc.ReadString(section, "Name", "") == name ||
            ReadInt(doc, section, "RtuAddress", 0) == rtuAddress)
            return true;
        if (commDevice == 1 && doc.ReadString(section, "PhoneNumber", "") == phoneNumber)
            return true;
    }
    return false;
}

// The eight keys of a station, in the order the register has them.
void WriteStation(IniDocument& doc, const std::string& section, const std::string& name,
                  std::uint8_t commDevice, std::int32_t rtuAddress, const std::string& phoneNumber,
                  std::uint16_t loopsMask) {
    doc.WriteString(section, "Name", name);
    WriteInt(doc, section, "CommDevice", commDevice);
    WriteInt(doc, section, "RtuAddress", rtuAddress);
    doc.WriteString(section, "PhoneNumber", phoneNumber);
    WriteInt(doc, section, "LoopsAreStreetLamp", loopsMask);
    doc.WriteString(section, "IpAddress", "");
    WriteInt(doc, section, "IpPort", 0);
    WriteBool(doc, section, "Answered", false);
    // A station saved anew (perhaps with another device ID) starts without a hold on its address.
    doc.DeleteKey(section, "AddressHeld");
}

std::string PairKey(const char* name, int k) {
    return name + std::to_string(k);
}

void WriteLoopNames(IniDocument& doc, const std::string& section,
                    const std::array<std::string, kMaxLoops>* loopNames) {
    if (loopNames == nullptr)
        return;
    for (int n = 1; n <= kMaxLoops; ++n) {
        const std::string& name = (*loopNames)[static_cast<std::size_t>(n - 1)];
        if (!HasLineBreak(name))
            doc.WriteString(section, PairKey("LoopsName", n), name);
    }
}

} // namespace

// A theme's name is a key of "Names" and part of 16 section names; it must not change the file's lines.
bool IsWritableThemeName(const std::string& name) {
    const std::string trimmed = Trim(name);
    return !trimmed.empty() && name.find_first_of("\r\n[]=") == std::string::npos && trimmed.front() != ';';
}

TIDataTest::TIDataTest(std::string folder)
    : folder_(std::move(folder)), stations_(FileIn(folder_, kStationsFileName)),
      themes_(FileIn(folder_, kThemesFileName)), regions_(FileIn(folder_, kRegionsFileName)),
      userTimes_(FileIn(folder_, kUserTimesFileName)) {}

TIDataTest::~TIDataTest() {
    if (ipWriter_.joinable()) {
        ipWriter_.request_stop();
        ipWriter_.join();
    }
    try {
        FlushStationIps();
    } catch (const std::exception& e) {
        LogError("TIDataTest", e.what());
        // Said where the operator of a command line sees it too; the next registrations learn them anew.
        std::cerr << "登记簿中终端的地址未能保存: " << e.what() << std::endl;
    } catch (...) {
        LogError("TIDataTest", "unknown exception");
    }
}

void TIDataTest::EditStations(const std::function<void(IniDocument&)>& change) {
    // The caller holds editMutex_. The addresses learned so far go into the file with the change; the
    // readers' lock is taken only around that look and the forgetting below, never while the file's lock
    // is waited for, so a register held by another program cannot hold a lookup of the window's.
    LearnedIps written;
    {
        std::lock_guard<std::mutex> lock(stationsMutex_);
        written = learnedIps_;
    }
    const LockWaitLimitScope limit(lockLimit_);
    stations_.Edit([&](IniDocument& doc) {
        for (const auto& [number, address] : written) {
            const std::string section = StationSection(number);
            // A station removed by hand meanwhile gets no address section of its own.
            if (!doc.SectionExists(section))
                continue;
            doc.WriteString(section, "IpAddress", address.first);
            WriteInt(doc, section, "IpPort", address.second);
        }
        change(doc);
    });
    edits_.fetch_add(1, std::memory_order_release);
    // Only a rewrite that went through has the addresses in the file; one learned again meanwhile stays.
    std::lock_guard<std::mutex> lock(stationsMutex_);
    for (const auto& [number, address] : written) {
        const auto learned = learnedIps_.find(number);
        if (learned != learnedIps_.end() && learned->second == address)
            learnedIps_.erase(learned);
    }
}

void TIDataTest::OverlayIp(TStationRecord& station) const {
    const auto learned = learnedIps_.find(station.Number);
    if (learned == learnedIps_.end())
        return;
    station.IpAddress = learned->second.first;
    station.IpPort = learned->second.second;
}

void TIDataTest::FlushStationIps() {
    std::lock_guard<std::mutex> edit(editMutex_);
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(stationsMutex_);
        pending = !learnedIps_.empty();
    }
    if (pending)
        EditStations([](IniDocument&) {});
}

void TIDataTest::WriteLearnedIps(const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(stationsMutex_);
    while (!stop.stop_requested()) {
        if (!learnedChanged_.wait(lock, stop, [this] { return !learnedIps_.empty(); }))
            break;
        // The rest of a burst comes meanwhile and goes with it; the store's destructor writes what a stop
        // leaves.
        if (learnedChanged_.wait_for(lock, stop, kIpWriteDelay, [] { return false; }) ||
            stop.stop_requested())
            break;
        try {
            if (!learnedIps_.empty()) {
                lock.unlock();
                {
                    std::lock_guard<std::mutex> edit(editMutex_);
                    EditStations([](IniDocument&) {});
                }
                lock.lock();
            }
        } catch (const std::exception& e) {
            if (!lock.owns_lock())
                lock.lock();
            // Kept for the next attempt; a folder that cannot be written is not retried in a busy loop.
            LogError("TIDataTest", e.what());
            learnedChanged_.wait_for(lock, stop, kIpWriteDelay * 4, [] { return false; });
        }
    }
}

TDataSet* TIDataTest::OpenDataSet() {
    return nullptr;
}

void TIDataTest::CloseDataSet(TDataSet* /*dataSet*/) {}

int TIDataTest::ExecStatement(const std::string& /*statement*/) {
    return 0;
}

bool TIDataTest::IsConnected() {
    struct stat st {};
    return stat(folder_.empty() ? "." : folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TIDataTest::SendCommand(int /*kind*/, std::int32_t /*address*/, TDateTime /*issued*/,
                             TDateTime /*expires*/, int item, bool isWrite, const Bytes& frame,
                             bool waitReply, const std::string& caption) {
    CommandSink sink;
    BusyIndicator* busy = nullptr;
    bool quiet = false;
    {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        sink = sink_;
        busy = busy_;
        quiet = quiet_;
    }
    if (!sink)
        return;
    if (quiet) {
        sink(item, caption, frame, isWrite, waitReply);
        return;
    }
    if (busy != nullptr)
        busy->Show(kSendingCommandText);
    try {
        sink(item, caption, frame, isWrite, waitReply);
        std::this_thread::sleep_for(kHandOverPause);
    } catch (...) {
        if (busy != nullptr)
            busy->Hide();
        throw;
    }
    if (busy != nullptr)
        busy->Hide();
}

void TIDataTest::SendCommandEx(int /*kind*/, std::int32_t /*address*/, int /*item*/, int /*flags*/,
                               const std::string& /*text1*/, const std::string& /*text2*/) {}

void TIDataTest::SetCommandSink(CommandSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink_ = std::move(sink);
}

void TIDataTest::SetBusyIndicator(BusyIndicator* busy) {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    busy_ = busy;
}

void TIDataTest::SetQuietHandOver(bool quiet) {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    quiet_ = quiet;
}

// ---- Station register --------------------------------------------------------------------------------

void TIDataTest::ListStations(std::vector<TStationEntry>& list) const {
    list.clear();
    // A register that is there but cannot be read would list as empty, and whoever goes through the list
    // (automatic sending, the window) would report success having done nothing.
    stations_.CheckReadable();
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    const IniDocument& doc = *shared;
    for (const std::string& section : doc.Sections()) {
        std::int32_t number = 0;
        if (!ToInt32(section, number))
            break;
        list.push_back({doc.ReadString(section, "Name", ""), number});
    }
}

void TIDataTest::LoadLoopNames(std::int32_t number) {
    try {
        const std::shared_ptr<const IniDocument> shared = stations_.Shared();
        const IniDocument& doc = *shared;
        const std::string section = StationSection(number);
        if (!doc.SectionExists(section))
            return;
        for (int n = 1; n <= kMaxLoops; ++n)
            loopNames_[n - 1] = doc.ReadString(section, PairKey("LoopsName", n), "");
    } catch (...) {
    }
}

bool TIDataTest::GetStation(std::int32_t number, TStationRecord& station) const {
    station = TStationRecord();
    // The file and the addresses not yet in it are read as one state, never between a rewrite and the
    // forgetting of what it wrote.
    std::lock_guard<std::mutex> lock(stationsMutex_);
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    const IniDocument& doc = *shared;
    const std::string section = StationSection(number);
    if (!doc.SectionExists(section))
        return false;
    station.Number = number;
    ReadStation(doc, section, station);
    OverlayIp(station);
    return true;
}

bool TIDataTest::FindStationByIp(const std::string& ipAddress, std::int32_t& number) const {
    number = 0;
    // The file and the addresses not yet in it are read as one state, never between a rewrite and the
    // forgetting of what it wrote.
    std::lock_guard<std::mutex> lock(stationsMutex_);
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    const IniDocument& doc = *shared;
    TStationRecord station;
    const bool found = FindStation(
        doc,
        [&](const std::string& s) {
            std::int32_t n = 0;
            ToInt32(s, n);
            const auto learned = learnedIps_.find(n);
            return (learned != learnedIps_.end() ? learned->second.first
                                                 : doc.ReadString(s, "IpAddress", "")) == ipAddress;
        },
        station);
    number = station.Number;
    return found;
}

bool TIDataTest::FindStationByPhone(const std::string& phoneNumber, TStationRecord& station) const {
    station = TStationRecord();
    // Terminals name their station in every datagram: the index spares a walk over the register.
    const std::shared_ptr<const PhoneIndex> index = PhoneNumbers();
    const auto found = index->find(phoneNumber);
    if (found == index->end())
        return false;
    // The register may have changed between the index and this read.
    if (GetStation(found->second, station) && station.PhoneNumber == phoneNumber)
        return true;
    station = TStationRecord();
    return false;
}

std::shared_ptr<const TIDataTest::PhoneIndex> TIDataTest::PhoneNumbers() const {
    // A change this store made is seen at once; one made by hand or by another program within
    // kIndexRecheck, so that a flood of lookups does not look at the file for each.
    const std::uint64_t edits = edits_.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(indexMutex_);
        if (phoneIndex_ && edits == indexedEdits_ && now - indexChecked_ < kIndexRecheck)
            return phoneIndex_;
    }
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    std::lock_guard<std::mutex> lock(indexMutex_);
    indexedEdits_ = edits;
    indexChecked_ = now;
    if (phoneIndex_ && shared == indexedDoc_)
        return phoneIndex_;
    auto index = std::make_shared<PhoneIndex>();
    for (const std::string& section : shared->Sections()) {
        std::int32_t number = 0;
        if (ToInt32(section, number))
            index->emplace(shared->ReadString(section, "PhoneNumber", ""), number);
    }
    indexedDoc_ = shared;
    phoneIndex_ = std::move(index);
    return phoneIndex_;
}

bool TIDataTest::FindStationByAddress(std::int32_t rtuAddress, TStationRecord& station) const {
    station = TStationRecord();
    // The file and the addresses not yet in it are read as one state, never between a rewrite and the
    // forgetting of what it wrote.
    std::lock_guard<std::mutex> lock(stationsMutex_);
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    const IniDocument& doc = *shared;
    const bool found = FindStation(
        doc, [&](const std::string& s) { return ReadInt(doc, s, "RtuAddress", 0) == rtuAddress; }, station);
    OverlayIp(station);
    return found;
}

std::int32_t TIDataTest::AddStation(const std::string& name, std::uint8_t commDevice, std::uint16_t loopsMask,
                                    const std::string& phoneNumber, std::int32_t rtuAddress,
                                    const std::array<std::string, kMaxLoops>* loopNames) {
    if (HasLineBreak(name) || HasLineBreak(phoneNumber))
        return 0;
    std::int32_t added = 0;
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        if (IsDuplicate(doc, {}, name, commDevice, phoneNumber, rtuAddress))
            return;
        std::int32_t number = 1;
        while (doc.SectionExists(StationSection(number)))
            ++number;
        WriteStation(doc, StationSection(number), name, commDevice, rtuAddress, phoneNumber, loopsMask);
        WriteLoopNames(doc, StationSection(number), loopNames);
        added = number;
    });
    return added;
}

bool TIDataTest::UpdateStation(std::int32_t number, const std::string& name, std::uint16_t loopsMask,
                               const std::string& phoneNumber, std::int32_t rtuAddress,
                               std::uint8_t commDevice, const std::array<std::string, kMaxLoops>* loopNames) {
    return ChangeStation(
        number,
        [&](TStationRecord& station) {
            station.Name = name;
            station.LoopsMask = loopsMask;
            station.PhoneNumber = phoneNumber;
            station.RtuAddress = rtuAddress;
            station.CommDevice = commDevice;
        },
        loopNames);
}

bool TIDataTest::ChangeStation(std::int32_t number, const std::function<void(TStationRecord&)>& change,
                               const std::array<std::string, kMaxLoops>* loopNames) {
    const std::string section = StationSection(number);
    bool updated = false;
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        TStationRecord station;
        station.Number = number;
        if (doc.SectionExists(section))
            ReadStation(doc, section, station);
        change(station);
        if (HasLineBreak(station.Name) || HasLineBreak(station.PhoneNumber))
            return;
        if (IsDuplicate(doc, section, station.Name, station.CommDevice, station.PhoneNumber,
                        station.RtuAddress))
            return;
        WriteStation(doc, section, station.Name, station.CommDevice, station.RtuAddress, station.PhoneNumber,
                     station.LoopsMask);
        WriteLoopNames(doc, section, loopNames);
        updated = true;
    });
    return updated;
}

bool TIDataTest::SetAnswered(std::int32_t number, bool answered) {
    const std::string section = StationSection(number);
    bool found = false;
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        found = doc.SectionExists(section);
        if (found)
            WriteBool(doc, section, "Answered", answered);
    });
    return found;
}

void TIDataTest::SetAnsweredMany(const std::map<std::int32_t, bool>& marks) {
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        for (const auto& [number, answered] : marks) {
            const std::string section = StationSection(number);
            if (doc.SectionExists(section))
                WriteBool(doc, section, "Answered", answered);
        }
    });
}

bool TIDataTest::SetAddressHeld(std::int32_t number, bool held) {
    const std::string section = StationSection(number);
    bool found = false;
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        found = doc.SectionExists(section);
        if (!found)
            return;
        if (held)
            WriteBool(doc, section, "AddressHeld", true);
        else
            doc.DeleteKey(section, "AddressHeld");
    });
    return found;
}

bool TIDataTest::SaveLoopName(std::int32_t number, int n) {
    if (n < 1 || n > kMaxLoops || HasLineBreak(loopNames_[n - 1]))
        return false;
    const std::string section = StationSection(number);
    bool found = false;
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) {
        found = doc.SectionExists(section);
        if (found)
            doc.WriteString(section, PairKey("LoopsName", n), loopNames_[n - 1]);
    });
    return found;
}

bool TIDataTest::SetStationIp(std::int32_t number, const std::string& ipAddress, std::int32_t ipPort) {
    if (HasLineBreak(ipAddress))
        return false;
    // An address that could not be written would fail every later rewrite of the register.
    if (!IniDocument::EntryProblem(StationSection(number), "IpAddress", ipAddress).empty())
        return false;
    const std::shared_ptr<const IniDocument> shared = stations_.Shared();
    if (!shared->SectionExists(StationSection(number)))
        return false;
    std::lock_guard<std::mutex> lock(stationsMutex_);
    learnedIps_[number] = {ipAddress, ipPort};
    if (!ipWriter_.joinable())
        ipWriter_ = std::jthread([this](std::stop_token stop) { WriteLearnedIps(stop); });
    learnedChanged_.notify_all();
    return true;
}

bool TIDataTest::DeleteStation(std::int32_t number) {
    std::lock_guard<std::mutex> lock(editMutex_);
    EditStations([&](IniDocument& doc) { doc.EraseSection(StationSection(number)); });
    return true;
}

// ---- Theme library -----------------------------------------------------------------------------------

void TIDataTest::ListThemes(std::vector<std::string>& list) const {
    list = themes_.ReadSection(kNamesSection);
}

bool TIDataTest::LoadTheme(const std::string& givenName, TDateTime& savedAt, TTheme& theme) const {
    // The key of "Names" is read trimmed; so is the name wherever it goes, or the sections are missed.
    const std::string name = Trim(givenName);
    savedAt = 0;
    ResetTheme(theme);
    const std::shared_ptr<const IniDocument> shared = themes_.Shared();
    const IniDocument& doc = *shared;
    std::string stamp;
    if (!doc.Find(kNamesSection, name, stamp))
        return false;
    if (!TryParseDateTime(stamp, savedAt))
        savedAt = Now();
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        const std::string section = LoopSection(name, n);
        if (!doc.SectionExists(section) || !ReadBool(doc, section, "IsUsed1", false))
            continue;
        TOnOffInfo& loop = theme[n - 1];
        loop.IsStreetLamp = ReadBool(doc, section, "IsStreetLamp", false);
        for (int k = 1; k <= kPairsPerLoop; ++k) {
            TOnceOnOffInfo& pair = loop.Pairs[k - 1];
            pair.IsUsed = ReadBool(doc, section, PairKey("IsUsed", k), false);
            pair.OnTime = TimeOfDay(ReadTime(doc, section, PairKey("OnTime", k), 0));
            pair.OnTimeMode = ReadInt(doc, section, PairKey("OnTimeMode", k), 0);
            pair.OffTime = TimeOfDay(ReadTime(doc, section, PairKey("OffTime", k), 0));
            pair.OffTimeMode = ReadInt(doc, section, PairKey("OffTimeMode", k), 0);
            pair.LampsMode = ReadInt(doc, section, PairKey("LampsMode", k), 1);
            pair.Saving = ReadBool(doc, section, PairKey("Saving", k), false);
        }
    }
    return true;
}

bool TIDataTest::SaveTheme(const std::string& givenName, const TTheme& theme) {
    // A line break anywhere is refused, also at the ends where trimming would hide it.
    if (!IsWritableThemeName(givenName))
        return false;
    const std::string name = Trim(givenName);
    bool saved = false;
    themes_.Edit([&](IniDocument& doc) {
        doc.WriteString(kNamesSection, name, FormatDateTime(Now()));
        for (int n = 1; n <= kLoopsPerTheme; ++n) {
            const std::string section = LoopSection(name, n);
            const TOnOffInfo& loop = theme[n - 1];
            if (!loop.Pairs[0].IsUsed) {
                doc.EraseSection(section);
                continue;
            }
            WriteBool(doc, section, "IsStreetLamp", loop.IsStreetLamp);
            for (int k = 1; k <= kPairsPerLoop; ++k) {
                const TOnceOnOffInfo& pair = loop.Pairs[k - 1];
                WriteBool(doc, section, PairKey("IsUsed", k), pair.IsUsed);
                doc.WriteString(section, PairKey("OnTime", k), FormatTime(TimeOfDay(pair.OnTime)));
                WriteInt(doc, section, PairKey("OnTimeMode", k), pair.OnTimeMode);
                doc.WriteString(section, PairKey("OffTime", k), FormatTime(TimeOfDay(pair.OffTime)));
                WriteInt(doc, section, PairKey("OffTimeMode", k), pair.OffTimeMode);
                WriteInt(doc, section, PairKey("LampsMode", k), pair.LampsMode);
                WriteBool(doc, section, PairKey("Saving", k), pair.Saving);
            }
            saved = true;
        }
    });
    return saved;
}

bool TIDataTest::DeleteTheme(const std::string& givenName) {
    const std::string name = Trim(givenName);
    themes_.Edit([&](IniDocument& doc) {
        for (int n = 1; n <= kLoopsPerTheme; ++n)
            doc.EraseSection(LoopSection(name, n));
        doc.DeleteKey(kNamesSection, name);
    });
    return true;
}

// ---- User times and regions --------------------------------------------------------------------------

bool TIDataTest::GetUserOnOffTimes(TDateTime date, TDateTime& onTime, TDateTime& offTime) const {
    onTime = 0;
    offTime = 0;
    const DateTimeParts parts = DecodeDateTime(date);
    const std::string key =
        PadLeft(std::to_string(parts.month), 2, '0') + "-" + PadLeft(std::to_string(parts.day), 2, '0');
    std::string value;
    if (!userTimes_.Shared()->Find(kItemsSection, key, value))
        return false;
    return TryParseTime(Trim(GetField(value, 1, '-')), onTime) &&
           TryParseTime(Trim(GetField(value, 2, '-')), offTime);
}

std::string TIDataTest::UserTimesPath() const {
    return FileIn(folder_, kUserTimesFileName);
}

std::string TIDataTest::TerminalsLockPath() const {
    return FileIn(folder_, ".StationsInfo.Ini.terminals.lock");
}

void TIDataTest::ListRegions(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& [key, value] : regions_.ReadSectionValues(kItemsSection))
        list.push_back(key + "=" + value);
}

bool TIDataTest::GetRegionLongLat(std::int32_t number, double& longitude, double& latitude) const {
    longitude = 0;
    latitude = 0;
    std::string value;
    if (!regions_.Shared()->Find(kItemsSection, std::to_string(number), value))
        return false;
    if (TryParseDouble(GetField(value, 4, ','), longitude))
        TryParseDouble(GetField(value, 5, ','), latitude);
    return true;
}

} // namespace brellis
