// What the sender and GPRS channel tests share: a stand-in for the windows (a "UI" thread of the test's
// own that runs handed-over work in order, records posted messages and monitor lines, and keeps a small
// station list), the real store on a temporary folder, TestStation with its controller, and the decoded
// data, wired together the way the application wires them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommFixture.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/UiBridge.h"
#include "comm/uthrdSender.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/RtuData.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "support/FakeUiBridge.h"

namespace brellis::test {

struct PostedMessage {
    int message;
    std::intptr_t wParam;
    std::intptr_t lParam;
    bool operator==(const PostedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PostedMessage& m) {
    return out << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
}

class FakeUi : public FakeUiBridge {
public:
    ~FakeUi() override { Shutdown(); }

    void OnPost(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back({message, wParam, lParam});
    }

    std::vector<PostedMessage> Posts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // A monitor line that reports a command sent or a reply received, with its frame.
    struct FrameLine {
        std::string text;
        Bytes frame;
        bool sent = false;
        int item = -1;
        bool operator==(const FrameLine&) const = default;
    };
    std::vector<FrameLine> FrameLines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    bool HasLine(const std::string& line) const {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool HasPost(const PostedMessage& post) const {
        const std::vector<PostedMessage> posts = Posts();
        return std::find(posts.begin(), posts.end(), post) != posts.end();
    }

    // The station list as the windows keep it; touched on the UI thread only (read it through RunAndWait).
    std::vector<TStationEntry> stations;
    int selected = -1;
    int selectionRuns = 0;
    int statusTimerRuns = 0;
    int statusTimerInterval = 0;
    std::vector<std::pair<std::int32_t, bool>> statusReports; // (station number, timed out)

    UiCallbacks Callbacks() {
        UiCallbacks ui;
        ui.AddMonitorLine = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
        ui.AddMonitorFrameLine = [this](const std::string& line, const Bytes& frame, bool sent, int item) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
            frames_.push_back({line, frame, sent, item});
        };
        ui.StationCount = [this] { return static_cast<int>(stations.size()); };
        ui.SelectEntry = [this](int position) { selected = position; };
        ui.MarkEntry = [this](int position) {
            std::string& name = stations.at(static_cast<std::size_t>(position)).Name;
            if (name.find('*') == std::string::npos)
                name += "*";
        };
        ui.UnmarkSelected = [this] {
            if (selected < 0)
                return;
            std::string& name = stations.at(static_cast<std::size_t>(selected)).Name;
            name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
        };
        ui.SetEntryText = [this](std::int32_t number, const std::string& text) {
            for (TStationEntry& e : stations)
                if (e.Number == number)
                    e.Name = text;
        };
        ui.SelectedStationNumber = [this] { return selected + 1; };
        ui.IsSelectedStation = [this](std::int32_t number) {
            return selected >= 0 && stations.at(static_cast<std::size_t>(selected)).Number == number;
        };
        ui.RunStationSelection = [this] { ++selectionRuns; };
        ui.RunStatusTimerNow = [this] { ++statusTimerRuns; };
        ui.SetStatusTimer = [this](int ms) { statusTimerInterval = ms; };
        ui.PositionOfStation = [this](std::int32_t number) {
            for (std::size_t i = 0; i < stations.size(); ++i)
                if (stations[i].Number == number)
                    return static_cast<int>(i);
            return -1;
        };
        ui.UnmarkEntry = [this](int position) {
            std::string& name = stations.at(static_cast<std::size_t>(position)).Name;
            name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
        };
        ui.StationStatus = [this](std::int32_t number, bool timedOut) {
            statusReports.emplace_back(number, timedOut);
        };
        return ui;
    }

private:
    mutable std::mutex mutex_;
    std::vector<PostedMessage> posts_;
    std::vector<std::string> lines_;
    std::vector<FrameLine> frames_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline TStationInfo TestStationInfo() {
    TStationInfo info;
    info.StationNumber = 1;
    info.Name = "一号柜";
    info.RtuAddress1 = 1;
    info.FeatureByte = 4;
    return info;
}

class SenderTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        Connection().Reset();
        SetDataStore(&store);
        ForgetSunTimes();
    }
    void TearDown() override {
        // The workers are stopped where the application stops them: on the UI thread, which keeps
        // serving their hand-overs meanwhile.
        OnUi([&] {
            StopSender([&] { ui.Pump(); });
            StopUdpServer([&] { ui.Pump(); });
        });
        StopReader({});
        StopWriter({});
        SetDataStore(nullptr);
        Connection().Reset();
        ForgetSunTimes();
        CommTest::TearDown();
    }

    SenderContext Context() {
        SenderContext context;
        context.Bridge = &ui;
        context.Ui = ui.Callbacks();
        context.Station = &station;
        context.Store = &store;
        context.Data = &data;
        context.Longitude = 116.4;
        context.Latitude = 39.9;
        return context;
    }

    // The serial link on a pty with the reader, the writer and the sender, as opening the connection does.
    void OpenSerial(const PtyPair& pty) {
        ASSERT_TRUE(OpenPty(1, pty));
        ASSERT_TRUE(StartReader());
        ASSERT_TRUE(StartWriter());
        ASSERT_TRUE(StartSenderOnUi());
    }

    // Closing the connection: the threads stop, then the port closes.
    void CloseSerial() {
        OnUi([&] { StopSender([&] { ui.Pump(); }); });
        StopReader({});
        StopWriter({});
        ClosePort(1);
    }

    // The sender and the UDP server belong to the UI thread, as in the application.
    [[nodiscard]] bool StartSenderOnUi() {
        bool started = false;
        OnUi([&] { started = StartSender(Context()); });
        return started;
    }

    // A command as a page issues it: on the UI thread, through the controller object and the store.
    void OnUi(const std::function<void()>& work) { ui.RunAndWait(work); }
    // The sender considers a new task once a second; the clock moves on so that it is not left waiting
    // for a second that the manual clock would never let pass.
    void Issue(const std::function<void()>& command) {
        OnUi(command);
        clock.AdvanceMs(1001);
    }
    // A line that was busy a moment ago and a long quiet gap keep the queue from moving.
    void HoldSending() {
        Connection().MinSendGap = 3600000;
        PortSlots()[1].LastReceiveTime = clock.Now();
    }
    void Read(int item) {
        Issue([&] { station.CurrentRtu().ReadItem(item); });
    }

    // The request the controller receives on the line, unscrambled.
    Bytes RequestOnLine(const PtyPair& pty) {
        Bytes got;
        const bool ok = WaitFor([&] {
            got += ReadBytes(pty.Master(), 1, std::chrono::milliseconds(20));
            return CurrentFraming().ItemOfFrame(UnscrambleFrame(got)) != kNoItem;
        });
        return ok ? UnscrambleFrame(got) : Bytes();
    }

    // The controller answers: the reader takes the bytes and cuts them by silence.
    void Answer(const PtyPair& pty, const Bytes& frame) {
        ASSERT_TRUE(Feed(pty, 1, ScrambleFrame(frame, kDeviceTypeRtu42)));
        Silence();
    }

    bool WaitForLine(const std::string& line) {
        return WaitFor([&] { return ui.HasLine(line); });
    }

    FakeUi ui;
    TempDir storeDir;
    TIDataTest store{storeDir.path()};
    RtuData data;
    TStation42Test station{TestStationInfo()};
};

} // namespace brellis::test
