// The station classes of 16-loop cabinets. The program builds one TStation42Test, the station that the
// operator's selection configures; TStation4 (8 loops) and TStation42 are its bases.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Rtu4Class.h"
#include "protocol/TimeTable.h"
#include "stations/StationBase.h"

namespace brellis {

// An 8-loop cabinet with a TRtu4 controller.
class TStation4 : public TStation {
public:
    explicit TStation4(const TStationInfo& info);

    bool HasOwnTimes() const override;
    // Only a loop in use with an 8-loop controller's time table that names its running theme as normal,
    // weekend or holiday gets texts; every other case leaves the three texts empty.
    void LoopTimesText(int n, const TRtuTimeTable* table, TLoopTimesTexts& texts) const override;
    // Through the time table an 8-loop controller's work table converts into.
    void WorkTableTimesText(int n, const TIDataObj* workTable, TLoopTimesTexts& texts) const override;
    // These cabinets have no ammeters.
    bool IsAmmeterIndex(std::int32_t index) const override;
    // Cycles the clock (82), the work table (59) and the loop states (113) of the first controller,
    // starting again at the clock for a new address. Element 1 of the set lets the clock and the work
    // table be polled, element 2 the loop states. A previous item that is none of the three starts the
    // cycle again, or ends the polling when `stop` is set.
    bool NextPollItem(const TPollSet& set, bool stop, std::int32_t& address, int& item, std::string& itemName,
                      std::int32_t previousAddress, int previousItem) const override;
    int MapLoopNumber(int n) const override;

    // The loop's first switch-on and first switch-off as "hh:nn" in the order of the night, the latter
    // with "*" when further switch-offs follow; empty when the loop has none. Every action's time is
    // resolved against today's sunset and sunrise; a relative action that does not refer to an action
    // before it raises "Error timemode.".
    static void ThemeTimesText(const TRtu4ActionTable& table, int loop, std::string& onText,
                               std::string& offText);

protected:
    // The station with its loops; the derived class creates the controller object.
    TStation4(const TStationInfo& info, int loopCount);
};

// A 16-loop cabinet with a TRtu42 controller, which keeps the SIM number of the record as given.
class TStation42 : public TStation4 {
public:
    explicit TStation42(const TStationInfo& info);

protected:
    struct WithoutRtu {};
    TStation42(const TStationInfo& info, WithoutRtu);
};

// The program's one station. Its controller object is the one through which every request is built and
// every reply decoded; it stays the same object for the whole run and only its address changes.
class TStation42Test : public TStation42 {
public:
    explicit TStation42Test(const TStationInfo& info);

    void SetStationNumber(std::int32_t number);
    TRtu42& CurrentRtu() const { return *currentRtu_; }

private:
    TRtu42* currentRtu_; // owned as Rtu1
};

} // namespace brellis
