// The station: one control cabinet with its name, the addresses of its controllers, the numbers through
// which it is reached remotely, its output loops and its lamp masks. A station owns the controller object
// that builds the frames for its cabinet and shows that object its name and remote addressing.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/DataStore.h"
#include "protocol/RtuBase.h"
#include "util/DateTime.h"

namespace brellis {

inline constexpr int kMaxLoops = 16;
inline constexpr int kPhaseCount = 3;
inline constexpr int kLampsModeCount = 30;

class TRtuTimeTable;

// What a station shows of a loop's times: the first text is not used here, the second is the first
// switch-on "hh:nn" and the third the first switch-off "hh:nn" (with "*" when more switch-offs follow).
using TLoopTimesTexts = std::array<std::string, 3>;

// One loop's entry of a temporary switching order: a nonzero first byte takes the loop into the order.
struct TTurnOnInfo {
    std::uint8_t TurnOn = 0;
};
using TTurnOnEntries = std::array<TTurnOnInfo, kMaxLoops>;
// One byte per loop, loop 1 first; nonzero takes the loop into the order.
using TLoopFlags = std::array<std::uint8_t, kMaxLoops>;

// A set of small numbers 0..255 (32 bytes on the wire of the original tool); polling reads element 1 as
// "poll clock and work table" and element 2 as "poll loop states".
using TPollSet = std::bitset<256>;

// The record a station is built from. The record of the original tool carries further feature settings
// (two texts after the name, values after the SIM number) that nothing reads after construction; only
// the feature byte, which the test station's record sets, is kept.
struct TStationInfo {
    std::uint8_t Kind = 0;
    std::int32_t StationNumber = 0;
    std::string Name;
    std::int32_t RtuAddress1 = 0;
    std::int32_t RtuAddress2 = 0; // 0: no second controller
    std::uint8_t CommType = 0;    // 0 direct serial, 2 GPRS
    std::string PhoneNumber;      // also the GPRS device identifier
    std::string SimNumber;
    std::uint8_t FeatureByte = 0;
};

// The values a loop is built from; the defaults are the record every loop of a station starts with.
struct TLoopInfo {
    std::uint8_t Lead = 1; // leads the record; the loop ignores it
    std::string Memo;
    bool InUse = true;
    std::int32_t KindId = 0;
    bool IsStreetLamp = false;
    std::array<std::int32_t, kPhaseCount> IRate{};
    std::array<double, kPhaseCount> RateCurrent{};
    std::array<std::int32_t, kPhaseCount> WattMeter{};
    std::array<bool, kPhaseCount> PhaseUsed{true, true, true};
    std::array<std::int32_t, kPhaseCount> AmpIndexOfPhase{};
    std::array<std::int32_t, kPhaseCount> ZeroI{};
    std::array<std::string, kPhaseCount> LCUAddress{};
};

// One output loop of a cabinet. Per-phase values are indexed 0..2 for phases A, B and C; the queries that
// take a phase number count 1..3.
class TLoop : public TPersistent {
public:
    explicit TLoop(const TLoopInfo& info = TLoopInfo());

    TLoopInfo ToInfo() const;

    // The digits of `number` go to the used phases in order (A, B, C) and the other phases get 0, but
    // only when the number has exactly as many digits as the loop has used phases.
    virtual void SetAmpIndexes(std::int32_t number);
    // The nonzero ammeter indexes joined as decimal digits; 0 when there are none or the digits do not
    // make a 32-bit number.
    virtual std::int32_t AmpIndexNumber() const;

    // "ABC" when all three phases are used.
    std::string PhaseLetters() const;
    bool HasPhase(int phase) const;
    std::int32_t GetAmpIndex(int phase) const;

    std::string Memo;
    bool InUse = true;
    std::int32_t KindId = 0;
    bool IsStreetLamp = false;
    std::array<std::int32_t, kPhaseCount> IRate{};
    std::array<double, kPhaseCount> RateCurrent{};
    std::array<std::int32_t, kPhaseCount> WattMeter{};
    std::array<bool, kPhaseCount> PhaseUsed{};
    std::array<std::int32_t, kPhaseCount> AmpIndexOfPhase{};
    std::array<std::int32_t, kPhaseCount> ZeroI{};
    std::array<std::string, kPhaseCount> LCUAddress{};

protected:
    void AssignTo(TPersistent& dest) const override;
};

class TStation;

// The 16 loop slots of a station, numbered 1..16; each empty or holding a loop it owns.
class TLoops : public TIDataObj {
public:
    explicit TLoops(const TStation& station);

    // Null for an empty slot or a number outside 1..16.
    TLoop* GetLoop(int n) const;
    // Takes the loop; a number outside 1..16 leaves the slots as they are (the loop is freed).
    void SetLoop(int n, std::unique_ptr<TLoop> loop);
    const TStation& Station() const { return station_; }

protected:
    // A deep copy of all 16 slots into another TLoops.
    void AssignTo(TPersistent& dest) const override;

private:
    const TStation& station_;
    std::array<std::unique_ptr<TLoop>, kMaxLoops> loops_;
};

// The lamp masks of lamps modes 1..30. A mask has one mark per lamp, and no station here has lamps, so
// every mask reads as empty.
class TLampsMask : public TIDataObj {
public:
    explicit TLampsMask(const TStation& station);

    // Empty when the station has no lamps or the mode is outside 1..30.
    std::string GetMask(int mode) const;
    const TStation& Station() const { return station_; }

protected:
    // Copies the masks only into masks of a station that has lamps.
    void AssignTo(TPersistent& dest) const override;

private:
    const TStation& station_;
    std::array<std::string, kLampsModeCount> masks_{};
};

// The root of the station classes; the derived classes decide the number of loops and the controller.
class TStation : public TIDataObj, public RtuStationView {
public:
    ~TStation() override;
    TStation(const TStation&) = delete;
    TStation& operator=(const TStation&) = delete;

    // Virtual operations, in the order of the station interface.
    // The mask of a lamps mode; the time is not needed while masks do not change through the night.
    virtual std::string GetLampsMask(int mode, TDateTime time) const;
    // Station kinds 3, 5 and 6.
    virtual bool IsSpecialKind() const;
    // Loop n exists and one of its phases reads an ammeter index (IsAmmeterIndex).
    virtual bool LoopHasAmmeter(int n) const;
    virtual bool FirstRtuSupportsQuery() const;
    // Whether the station describes a loop's times from its own controller's tables.
    virtual bool HasOwnTimes() const;
    // The times of station loop n in the theme a controller's time table says it runs.
    virtual void LoopTimesText(int n, const TRtuTimeTable* table, TLoopTimesTexts& texts) const = 0;
    // The same from a controller's work table; here only the cleared texts.
    virtual void WorkTableTimesText(int n, const TIDataObj* workTable, TLoopTimesTexts& texts) const;
    virtual bool IsAmmeterIndex(std::int32_t index) const;
    // Sends a temporary order for the loops of the entries whose first byte is set, dated two minutes
    // back; always true. The order's switch-on byte is left 0, so the controller holds those loops off.
    virtual bool TempSwitchByEntries(const TTurnOnEntries& entries);
    // The same for the loops whose byte is nonzero, dated now.
    virtual bool TempSwitchByFlags(const TLoopFlags& flags);
    // Hands four values on to the first controller object, if there is one.
    virtual void ForwardToRtu(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    // The next item to poll from the first controller after `previousItem`; false when none is chosen.
    // The outputs are written only when an item is chosen.
    virtual bool NextPollItem(const TPollSet& set, bool stop, std::int32_t& address, int& item,
                              std::string& itemName, std::int32_t previousAddress,
                              int previousItem) const = 0;
    // The controller's loop number for station loop n.
    virtual int MapLoopNumber(int n) const = 0;

    void SetName(const std::string& name);
    void SetCommType(std::uint8_t commType);
    // Index 1 or 2 (anything else is ignored); a present controller object takes the address too.
    void SetRtuAddress(int index, std::int32_t address);
    // Kept only when empty or all decimal digits; otherwise the previous number stays.
    void SetSimNumber(const std::string& simNumber);
    void SetPhoneNumber(const std::string& phoneNumber);
    void SetIpAddress(const std::string& ipAddress);
    void SetIpPort(std::int32_t ipPort);
    // Bit n-1 tells whether loop n feeds street lamps.
    void SetStreetLampMask(std::uint16_t mask);

    // Gives the temporary order to every controller object and, but for kind-3 stations, has each read
    // its work table back within twenty minutes, so that the operator sees what the order changed.
    void SendTempTheme(const TTempTheme& theme);

    // A loop number is valid from 1 to the station's loop count; others give null and false.
    TLoop* GetLoop(int n) const;
    bool HasLoop(int n) const;
    // Controller 1 or 2; null for a missing one or another index.
    TRtu* GetRtu(int index) const;
    // 0 for an index other than 1 or 2.
    std::int32_t GetRtuAddress(int index) const;

    // The view a controller object reads.
    std::string Name() const override { return name_; }
    std::int32_t RtuAddress1() const override { return rtuAddress1_; }
    std::int32_t RtuAddress2() const override { return rtuAddress2_; }
    int RtuCount() const override;
    std::uint8_t CommType() const override { return commType_; }
    std::string SimNumber() const override { return simNumber_; }
    std::string PhoneNumber() const override { return phoneNumber_; }
    std::string IpAddress() const override { return ipAddress_; }
    std::int32_t IpPort() const override { return ipPort_; }
    // Loops the station has whose InUse is set.
    std::uint16_t LoopsInUse() const override;

    std::int32_t StationNumber() const { return stationNumber_; }
    std::uint8_t Kind() const { return kind_; }
    std::uint8_t FeatureByte() const { return featureByte_; }
    int LampCount() const { return lampCount_; }
    int LoopCount() const { return loopCount_; }
    TLoops* Loops() const { return loops_.get(); }
    const TLampsMask& Masks() const { return *masks_; }

protected:
    // The fields of the record; no loops and no controller objects yet.
    explicit TStation(const TStationInfo& info);

    // Gives the station its loop count and that many loops built from the default loop record.
    void MakeLoops(int loopCount);

    std::int32_t stationNumber_;
    std::unique_ptr<TRtu> rtu1_;
    std::unique_ptr<TRtu> rtu2_;

private:
    std::uint8_t kind_;
    std::string name_;
    std::int32_t rtuAddress1_;
    std::int32_t rtuAddress2_;
    std::uint8_t commType_;
    std::string phoneNumber_;
    std::string simNumber_;
    std::uint8_t featureByte_;
    std::string ipAddress_;
    std::int32_t ipPort_ = 0;
    int lampCount_ = 0;
    int loopCount_ = 0;
    std::unique_ptr<TLoops> loops_;
    std::unique_ptr<TLampsMask> masks_;
};

} // namespace brellis
