// brellis-cli read and write: controller commands sent the way the windows send them, the command queued
// through the controller object and the store. Over a real serial device as the direct-cable connection
// sends it (reader, writer and sender threads on slot 1); in the GPRS edition in remote mode to a station
// of the register, through the UDP server its terminal registers with. The main thread plays the windows'
// part: it runs the work the threads hand over, in order, and prints the data-monitor lines as they come.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Cli.h"
#include "CliHistory.h"
#include "ItemValues.h"
#include "MainThreadUi.h"
#include "app/FrameReport.h"
#include "app/Settings.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/ReaderThrd.h"
#include "comm/SerialPort.h"
#include "comm/UiBridge.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"
#include "protocol/DataStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Error.h"
#include "util/Paths.h"

namespace brellis::cli {
namespace {

constexpr int kStatusReply = 0;
constexpr int kStatusNoReply = 3;
constexpr int kStatusSendFailed = 4;
constexpr int kStatusUnknownStation = 5;
constexpr int kStatusNotRegistered = 6;
constexpr int kDefaultWaitSeconds = 60;
// After a task goes out the sender waits for quiet and for its one-second look before the next one.
constexpr int kTaskSpacingMs = 5000;
// The sender gives up on a reply after its own time-out; this bounds the wait should it never say so.
constexpr int kOutcomeMarginMs = 15000;

struct PortInvocation {
    bool write = false;
    int item = 0;
    std::vector<int> items; // a read may name several items, the first being `item`; a write one
    std::string value;
    std::string port;
    int baud = 9600;
    std::int32_t address = 1;
};

// The controller's clock is always written as the moment the command goes out (the sender renews the
// frame just before sending), so a value for it would be reported as written without ever being sent.
constexpr const char* kClockTakesNoValue =
    "item 82 takes no value: write 82 sets the controller clock to the time of sending";

// The words after the options of a write: the item and its value, or item 82 alone.
bool WriteWordsComplete(const std::vector<std::string>& rest) {
    if (rest.size() == 1 && ParseItem(rest[0]) == kItemRtuClock)
        return true;
    if (rest.size() >= 2 && ParseItem(rest[0]) == kItemRtuClock)
        throw UsageError(kClockTakesNoValue);
    return rest.size() >= 2;
}

// Queues the write as the windows do: the clock with the time of now, any other item with its value.
void QueueWrite(const Context& ctx, TRtu4& rtu, int item, const std::string& value) {
    if (item == kItemRtuClock)
        rtu.WriteClockNow();
    else
        WriteItemValue(ctx, rtu, item, value);
}

PortInvocation TakePortWords(bool write, const std::vector<std::string>& words) {
    const std::string usage = write ? "write ITEM VALUE | write 82 --port DEVICE [--baud B] [--address A]"
                                    : "read ITEM --port DEVICE [--baud B] [--address A]";
    PortInvocation inv;
    inv.write = write;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--port" || w == "--baud" || w == "--address") {
            if (i + 1 >= words.size())
                throw UsageError(w + " needs a value");
            const std::string& value = words[++i];
            if (w == "--port")
                inv.port = value;
            else if (w == "--baud")
                inv.baud = static_cast<int>(ParseInteger(value, 1, 4000000, "baud rate"));
            else
                inv.address = static_cast<std::int32_t>(ParseInteger(value, 0, 0x7FFFFFFF, "address"));
        } else {
            rest.push_back(w);
        }
    }
    if (inv.port.empty() || rest.empty() || (write && !WriteWordsComplete(rest)))
        throw UsageError("usage: brellis-cli " + usage);
    if (SerialDevicePath(inv.port).empty())
        throw UsageError("not a serial device: " + inv.port);
    inv.item = ParseItem(rest[0]);
    inv.items.push_back(inv.item);
    // A value with blanks may come as one word or as several; a read's further words are items.
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (write)
            inv.value += (i > 1 ? " " : "") + rest[i];
        else
            inv.items.push_back(ParseItem(rest[i]));
    }
    return inv;
}

// A data folder of the command's own when none is given; removed again at the end.
class DataFolderScope {
public:
    explicit DataFolderScope(const std::string& given) {
        if (!given.empty()) {
            InitPaths(given);
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "brellis-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary data folder");
        temporary_ = pattern;
        InitPaths(temporary_);
    }
    ~DataFolderScope() {
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(temporary_, ignored);
        }
    }
    DataFolderScope(const DataFolderScope&) = delete;
    DataFolderScope& operator=(const DataFolderScope&) = delete;

private:
    std::string temporary_;
};

enum class Outcome { DataReply, Acknowledged, NoReply, UnusableReply, SendFailed };

// How one of the invocation's commands ended, as the sender tells it: once for every command it sent,
// whatever else the line brings (an answer repeated, a late answer to an earlier command).
Outcome OutcomeOf(const SettledCommand& command) {
    switch (command.Outcome) {
    case SettleOutcome::Answered:
        return CurrentFraming().IsDataReply(command.Reply) ? Outcome::DataReply : Outcome::Acknowledged;
    case SettleOutcome::WrongReply:
        // A reply the decoder refused ends the command; so does a time-out after a reply that did not fit.
        return Outcome::UnusableReply;
    case SettleOutcome::NotSent:
        return Outcome::SendFailed;
    case SettleOutcome::NoReply:
        break;
    }
    return command.Delivered ? Outcome::NoReply : Outcome::SendFailed;
}

// The outcomes of the invocation's commands, handed over by the sender thread, counted on the main thread.
class Outcomes {
public:
    std::function<void(const SettledCommand&)> Sink(std::function<void(const SettledCommand&)> history) {
        return [this, history = std::move(history)](const SettledCommand& command) {
            if (history)
                history(command);
            const std::lock_guard<std::mutex> lock(mutex_);
            outcomes_.push_back(OutcomeOf(command));
        };
    }
    std::vector<Outcome> Taken() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_;
    }
    std::size_t Count() const { return Taken().size(); }
    bool Any(Outcome outcome) const {
        const std::vector<Outcome> taken = Taken();
        return std::find(taken.begin(), taken.end(), outcome) != taken.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Outcome> outcomes_;
};

// The command line sends at the speed of the wire unless told to pace itself as the windows do.
constexpr const char* kPacedWord = "--paced";

// Takes --paced out of the words; true when it was there.
bool TakePacedWord(std::vector<std::string>& words) {
    const auto end = std::remove(words.begin(), words.end(), kPacedWord);
    const bool paced = end != words.end();
    words.erase(end, words.end());
    return paced;
}

// The open port with its threads; everything stops and closes when it goes, on every way out.
class PortSession {
public:
    PortSession(MainThreadUi& ui, const SenderContext& context, const PortInvocation& inv, bool paced)
        : ui_(ui) {
        ApplyControlMode(kDirectCable);
        // A reply ends with its frame, the writer writes at once and the commands of one invocation follow
        // each other with the quiet the controllers need between frames; the windows' pacing with --paced.
        Connection().AtWireSpeed = !paced;
        if (!paced)
            Connection().MinSendGap = std::max(Connection().MinSendGap.load(), FrameGapMs(inv.baud));
        if (!OpenPort(1, inv.port, inv.baud, 0, 0, 8))
            throw GeneralError("cannot open " + inv.port);
        if (!StartReader() || !StartWriter() || !StartSender(context)) {
            Stop();
            throw GeneralError("cannot start the port threads");
        }
    }
    ~PortSession() { Stop(); }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

private:
    void Stop() {
        // A short pump: the sender ends as soon as it is asked to, and the command waits for nothing else.
        StopSender([this] { ui_.Pump(std::chrono::milliseconds(1)); });
        StopReader({});
        StopWriter({});
        ClosePort(1);
        Connection().AtWireSpeed = false;
    }

    MainThreadUi& ui_;
};

// The store of the data folder, counting the commands a controller object hands it: a value writer that
// refuses its value hands over none.
class CountingStore : public TIDataTest {
public:
    using TIDataTest::TIDataTest;
    int commands = 0;
    std::vector<std::string> captions;

    void SendCommand(int kind, std::int32_t address, TDateTime issued, TDateTime expires, int item,
                     bool isWrite, const Bytes& frame, bool waitReply, const std::string& caption) override {
        ++commands;
        captions.push_back(caption);
        TIDataTest::SendCommand(kind, address, issued, expires, item, isWrite, frame, waitReply, caption);
    }
};

// The line the sender shows as it sends one of our commands. What was decoded before it was a late answer
// to an earlier command, not ours to print.
class OwnCaption {
public:
    explicit OwnCaption(const CountingStore& store) : store_(store) {}
    // True the first time one of our captions goes by.
    bool FirstSeenIn(const std::string& line) {
        if (seen_)
            return false;
        for (const std::string& caption : store_.captions)
            if (line == caption + "..")
                seen_ = true;
        return seen_;
    }
    bool Seen() const { return seen_; }

private:
    const CountingStore& store_;
    bool seen_ = false;
};

// The store the controller object queues through, installed for the command's run.
class StoreScope {
public:
    explicit StoreScope(TIData* store) { SetDataStore(store); }
    ~StoreScope() { SetDataStore(nullptr); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;
};

// The decoded fields start from the values decode disturbs them to, so that the fields a reply set are
// the ones that changed.
struct DecodedFields {
    std::vector<DecodedField> fields = DecodedFieldsOf(42);
    RtuData data;
    RtuData before;

    DecodedFields() {
        for (const DecodedField& f : fields) {
            f.disturb(data);
            f.disturb(before);
        }
        SetTodaysSunTimes();
    }

    // What came before our own command (a late answer to somebody else's) is not ours to print.
    void Forget() {
        for (const DecodedField& f : fields)
            f.disturb(data);
    }

    void PrintChanged() {
        for (const DecodedField& f : fields) {
            const auto lines = f.print(data);
            if (lines == f.print(before))
                continue;
            for (const auto& line : lines)
                std::cout << line << "\n";
        }
        std::cout << std::flush;
    }
};

// The exit status of the queued commands' outcomes; the fields a data reply set are printed.
int StatusOfOutcomes(const std::vector<Outcome>& outcomes, std::size_t queued, DecodedFields& decoded) {
    const auto any = [&](Outcome o) {
        return std::find(outcomes.begin(), outcomes.end(), o) != outcomes.end();
    };
    if (any(Outcome::DataReply))
        decoded.PrintChanged();
    if (any(Outcome::SendFailed))
        return kStatusSendFailed;
    const bool allAnswered =
        outcomes.size() >= queued && std::all_of(outcomes.begin(), outcomes.end(), [](Outcome o) {
            return o == Outcome::DataReply || o == Outcome::Acknowledged;
        });
    return allAnswered ? kStatusReply : kStatusNoReply;
}

// A first run of the value writer while no sender takes commands: a value the tool cannot read or the
// writer refuses is reported before anything is sent.
bool ValueIsTaken(const Context& ctx, TStation42Test& station, const CountingStore& store, int item,
                  const std::string& value) {
    try {
        QueueWrite(ctx, station.CurrentRtu(), item, value);
    } catch (const GeneralError& e) {
        std::cerr << "brellis-cli: " << e.what() << "\n";
        return false;
    }
    if (store.commands == 0) {
        std::cerr << "brellis-cli: the value was refused: " << value << "\n";
        return false;
    }
    return true;
}

// The sender's objects, with the place of the settings for the sun times.
// Hands the store's commands to the sender and counts those it queued; the sender drops a command whose
// frame is already queued, and only the queued ones are waited for.
CommandSink CountingSink(std::size_t& queued) {
    return [&queued](int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply) {
        if (AddTask(item, caption, frame, isWrite, waitReply))
            ++queued;
        else
            std::cerr << "brellis-cli: already queued: " << caption << "\n";
    };
}

SenderContext SenderContextFor(MainThreadUi& ui, TStation42Test& station, TIDataTest& store, RtuData& data) {
    const SystemSettings place;
    SenderContext context;
    context.Bridge = &ui;
    context.Station = &station;
    context.Store = &store;
    context.Data = &data;
    // A register locked by another process holds up the end of the command 2 s at most.
    context.MarksPatience = std::chrono::milliseconds(2000);
    context.Longitude = place.Longitude;
    context.Latitude = place.Latitude;
    context.TimeZone = place.TimeZone;
    return context;
}

struct GprsInvocation {
    bool write = false;
    std::vector<int> items; // a read may name several items; a write one
    std::string value;
    std::int32_t station = 0;
    int udpPort = 0;
    int waitSeconds = kDefaultWaitSeconds;
};

GprsInvocation TakeGprsWords(bool write, const std::vector<std::string>& words) {
    const std::string usage = write ? "--edition gprs --data-dir DIR write ITEM VALUE | write 82 --station N "
                                      "--udp-port P [--wait S]"
                                    : "--edition gprs --data-dir DIR read ITEM [ITEM...] --station N "
                                      "--udp-port P [--wait S]";
    GprsInvocation inv;
    inv.write = write;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--port" || w == "--baud" || w == "--address")
            throw UsageError("the GPRS edition reaches its controllers over the network, not over --port");
        if (w == "--station" || w == "--udp-port" || w == "--wait") {
            if (i + 1 >= words.size())
                throw UsageError(w + " needs a value");
            const std::string& value = words[++i];
            if (w == "--station")
                inv.station = static_cast<std::int32_t>(ParseInteger(value, 1, 0x7FFFFFFF, "station number"));
            else if (w == "--udp-port")
                inv.udpPort = static_cast<int>(ParseInteger(value, 1, 65535, "UDP port"));
            else
                inv.waitSeconds = static_cast<int>(ParseInteger(value, 0, 86400, "wait"));
        } else {
            rest.push_back(w);
        }
    }
    if (inv.station == 0 || inv.udpPort == 0 || rest.empty() || (write && !WriteWordsComplete(rest)))
        throw UsageError("usage: brellis-cli " + usage);
    if (write) {
        inv.items.push_back(ParseItem(rest[0]));
        for (std::size_t i = 1; i < rest.size(); ++i)
            inv.value += (i > 1 ? " " : "") + rest[i];
    } else {
        for (const std::string& word : rest)
            inv.items.push_back(ParseItem(word));
    }
    return inv;
}

// The UDP server and the sender; both stop, with the handed-over work still served, on every way out.
class GprsSession {
public:
    explicit GprsSession(MainThreadUi& ui) : ui_(ui) {}
    ~GprsSession() {
        StopSender([this] { ui_.Pump(std::chrono::milliseconds(10)); });
        StopUdpServer([this] { ui_.Pump(std::chrono::milliseconds(10)); });
    }
    GprsSession(const GprsSession&) = delete;
    GprsSession& operator=(const GprsSession&) = delete;

private:
    MainThreadUi& ui_;
};

int GprsCommand(Context& ctx, bool write) {
    const GprsInvocation inv = TakeGprsWords(write, ctx.words);
    if (ctx.options.dataDir.empty())
        throw UsageError("the GPRS edition needs --data-dir with the station register");

    const DataFolderScope folder(ctx.options.dataDir);
    CountingStore store(DataFolder());
    const StoreScope storeScope(&store);
    TStationRecord record;
    if (!store.GetStation(inv.station, record)) {
        std::cerr << "brellis-cli: station " << inv.station << " is not in the register of " << DataFolder()
                  << "\n";
        return kStatusUnknownStation;
    }
    ApplyControlMode(kRemoteControl);

    DecodedFields decoded;
    RtuData& data = decoded.data;

    MainThreadUi ui;
    Outcomes outcomes;
    OwnCaption own(store);
    // A terminal without an address fails the command at once; the sender's send time-out comes later.
    bool notRegistered = false;
    const auto monitorLine = [&](const std::string& line) {
        std::cout << line << "\n" << std::flush;
        if (own.FirstSeenIn(line))
            decoded.Forget();
        if (own.Seen() && line == kGprsNotRegisteredText)
            notRegistered = true;
    };
    bool heard = false;
    UdpContext udp;
    udp.Bridge = &ui;
    udp.Store = &store;
    udp.Ui.AddMonitorLine = monitorLine;
    udp.TerminalHeard = [&](std::int32_t number) { heard = heard || number == inv.station; };
    const CliHistory history(ctx.options, {record.Number, record.Name, record.RtuAddress},
                             WrittenValue(inv.write, inv.items.front(), inv.value));
    udp.AddressChanged = history.AddressSink();
    std::string bad;
    if (!ParseNetworks(
            LoadSystemSettings(DataFile(SettingsFileName(ctx.options.edition->program))).AllowedNetworks,
            udp.AllowedNetworks, bad))
        throw UsageError(AllowedNetworksErrorText(bad));
    if (record.AddressHeld)
        monitorLine(AddressConflictText(record.Name, {record.IpAddress, record.IpPort}));

    const GprsSession session(ui);
    if (!StartUdpServer(inv.udpPort, udp)) {
        std::cerr << "brellis-cli: cannot listen on UDP port " << inv.udpPort << "\n";
        return kStatusSendFailed;
    }
    // The terminal registers from wherever its network put it; the address learned now is the one to use.
    const auto registrationDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(inv.waitSeconds);
    while (!heard && std::chrono::steady_clock::now() < registrationDeadline)
        ui.Pump(std::chrono::milliseconds(50));
    if (inv.waitSeconds > 0 && !heard) {
        std::cerr << "brellis-cli: station " << inv.station << " (" << record.Name
                  << ") did not register within " << inv.waitSeconds << " s\n";
        return kStatusNotRegistered;
    }
    store.GetStation(inv.station, record);

    TStationInfo info;
    info.StationNumber = record.Number;
    info.Name = record.Name;
    info.RtuAddress1 = record.RtuAddress;
    info.CommType = 2;
    info.PhoneNumber = record.PhoneNumber;
    TStation42Test station(info);
    station.SetIpAddress(record.IpAddress);
    station.SetIpPort(record.IpPort);

    if (inv.write && !ValueIsTaken(ctx, station, store, inv.items.front(), inv.value))
        return kStatusSendFailed;

    SenderContext context = SenderContextFor(ui, station, store, data);
    context.CommandSettled = outcomes.Sink(history.Sink());
    context.Ui.AddMonitorLine = monitorLine;
    context.Ui.SelectedStationNumber = [&] { return inv.station; };
    if (!StartSender(context)) {
        std::cerr << "brellis-cli: cannot start the sender\n";
        return kStatusSendFailed;
    }
    std::size_t queued = 0;
    store.SetCommandSink(CountingSink(queued));
    try {
        if (inv.write)
            QueueWrite(ctx, station.CurrentRtu(), inv.items.front(), inv.value);
        else
            for (int item : inv.items)
                station.CurrentRtu().ReadItem(item);
    } catch (const GeneralError& e) {
        std::cerr << "brellis-cli: " << e.what() << "\n";
        return kStatusSendFailed;
    }
    const auto failed = [&] { return notRegistered || outcomes.Any(Outcome::SendFailed); };
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds((Connection().ReplyTimeout.load() + kTaskSpacingMs) *
                                                        static_cast<long long>(queued) +
                                                    kOutcomeMarginMs);
    while (outcomes.Count() < queued && !failed() && std::chrono::steady_clock::now() < deadline)
        ui.Pump(std::chrono::milliseconds(50));
    if (notRegistered)
        return kStatusSendFailed;
    return StatusOfOutcomes(outcomes.Taken(), queued, decoded);
}

int PortCommand(Context& ctx, bool write) {
    // The GPRS edition keeps its pacing: its terminals are reached through the network, not a line.
    const bool paced = TakePacedWord(ctx.words);
    if (write)
        GuardControllerWrite(ctx);
    if (ctx.options.edition->GprsChannel)
        return GprsCommand(ctx, write);
    const PortInvocation inv = TakePortWords(write, ctx.words);

    const DataFolderScope folder(ctx.options.dataDir);
    CountingStore store(DataFolder());
    const StoreScope storeScope(&store);
    TStationInfo info;
    info.StationNumber = 1;
    info.Name = "RTU" + std::to_string(inv.address);
    info.RtuAddress1 = inv.address;
    TStation42Test station(info);

    DecodedFields decoded;
    RtuData& data = decoded.data;

    MainThreadUi ui;
    Outcomes outcomes;
    OwnCaption own(store);
    SenderContext context = SenderContextFor(ui, station, store, data);
    const CliHistory history(ctx.options, RegisterStation(store, inv.address),
                             WrittenValue(inv.write, inv.item, inv.value));
    context.CommandSettled = outcomes.Sink(history.Sink());
    // In the internal-use edition an entry carries the frame's hexadecimal text on lines of its own, after
    // the status text.
    context.Ui.AddMonitorLine = [&](const std::string& entry) {
        std::string text = entry;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.erase(at, 1);
        std::cout << text << "\n" << std::flush;
        if (own.FirstSeenIn(text.substr(0, text.find('\n'))))
            decoded.Forget();
    };

    if (inv.write && !ValueIsTaken(ctx, station, store, inv.item, inv.value))
        return kStatusSendFailed;
    // No busy window to keep up on the command line: the pause after handing a command over only holds
    // back the line that tells it has gone out.
    store.SetQuietHandOver(!paced);

    std::size_t queued = 0;
    {
        std::optional<PortSession> session;
        try {
            session.emplace(ui, context, inv, paced);
        } catch (const GeneralError& e) {
            std::cerr << "brellis-cli: " << e.what() << "\n";
            return kStatusSendFailed;
        }
        store.SetCommandSink(CountingSink(queued));
        try {
            if (inv.write)
                QueueWrite(ctx, station.CurrentRtu(), inv.item, inv.value);
            else
                for (int item : inv.items)
                    station.CurrentRtu().ReadItem(item);
        } catch (const GeneralError& e) {
            std::cerr << "brellis-cli: " << e.what() << "\n";
            return kStatusSendFailed;
        }
        // A command that could not go out ends the invocation: the port is gone for the ones behind it.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds((Connection().ReplyTimeout.load() + kTaskSpacingMs) *
                                                            static_cast<long long>(queued) +
                                                        kOutcomeMarginMs);
        while (outcomes.Count() < queued && !outcomes.Any(Outcome::SendFailed) &&
               std::chrono::steady_clock::now() < deadline)
            ui.Pump(std::chrono::milliseconds(50));
    }
    return StatusOfOutcomes(outcomes.Taken(), queued, decoded);
}

const Registration
    kRead("read",
          "read ITEM [ITEM...] --port DEVICE [--baud B] [--address A] [--paced]   reads items from the "
          "controller on a serial device, one command after the other, and prints the monitor lines and the "
          "decoded fields; a reply is taken as soon as its frame is complete (--paced: as the windows pace "
          "their commands)\n"
          "  --edition gprs --data-dir DIR read ITEM [ITEM...] --station N --udp-port P [--wait S]   listens "
          "on UDP port P, waits up to S seconds (default 60, 0: use the stored address) for station N's "
          "terminal to register, then reads through it; exit status 0 answered, 3 no reply, 4 not sent, "
          "5 no such station, 6 no registration in time",
          [](Context& ctx) { return PortCommand(ctx, false); });
const Registration
    kWrite("write",
           "write ITEM VALUE --port DEVICE [--baud B] [--address A] [--paced]   writes a value as request "
           "write takes it to the controller on a serial device (in the GPRS edition: --station N "
           "--udp-port P [--wait S] as for read); write 82 without a value sets the controller clock to "
           "the time of sending (item 82 takes no value)",
           [](Context& ctx) { return PortCommand(ctx, true); });

} // namespace
} // namespace brellis::cli
