// The station classes of 16-loop cabinets. The program builds one TStation42Test, the station that the
// operator's selection configures; TStation4 (8 loops) and TStation42 are its bases.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Rtu4Class.h"
#include "stations/StationBase.h"

namespace brellis {

// An 8-loop cabinet with a TRtu4 controller.
class TStation4 : public TStation {
public:
    explicit TStation4(const TStationInfo& info);

    bool HasOwnTimes() const override;
    // These cabinets have no ammeters.
    bool IsAmmeterIndex(std::int32_t index) const override;
    int MapLoopNumber(int n) const override;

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
