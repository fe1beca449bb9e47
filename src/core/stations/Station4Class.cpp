// The station classes of 8- and 16-loop cabinets.
#include "stations/Station4Class.h"

#include <memory>

namespace brellis {

TStation4::TStation4(const TStationInfo& info) : TStation4(info, 8) {
    rtu1_ = std::make_unique<TRtu4>(info.RtuAddress1, this, info.SimNumber);
}

TStation4::TStation4(const TStationInfo& info, int loopCount) : TStation(info) {
    MakeLoops(loopCount);
}

bool TStation4::HasOwnTimes() const {
    return true;
}

bool TStation4::IsAmmeterIndex(std::int32_t /*index*/) const {
    return false;
}

int TStation4::MapLoopNumber(int n) const {
    return n;
}

TStation42::TStation42(const TStationInfo& info) : TStation4(info, 16) {
    rtu1_ = std::make_unique<TRtu42>(info.RtuAddress1, this, info.SimNumber);
}

TStation42::TStation42(const TStationInfo& info, WithoutRtu) : TStation4(info, 16) {}

// The controller takes the SIM number as the station kept it.
TStation42Test::TStation42Test(const TStationInfo& info) : TStation42(info, WithoutRtu{}) {
    auto rtu = std::make_unique<TRtu42>(RtuAddress1(), this, SimNumber());
    currentRtu_ = rtu.get();
    rtu1_ = std::move(rtu);
}

void TStation42Test::SetStationNumber(std::int32_t number) {
    stationNumber_ = number;
}

} // namespace brellis
