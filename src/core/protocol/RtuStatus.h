// The controller's run parameters and loop status as decoded from its replies: one parameter set per
// generation and one status object each, which the main window reads to fill its pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/DataStore.h"
#include "protocol/Holidays.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

// How the controller chooses its theme (PerformMode).
inline constexpr std::uint8_t kPerformAlwaysNormal = 0;
inline constexpr std::uint8_t kPerformWeekendNormal = 1;
inline constexpr std::uint8_t kPerformHolidayNormal = 2;
inline constexpr std::uint8_t kPerformHolidayWeekendNormal = 3;
inline constexpr std::uint8_t kPerformUnknown = 4;

// The last value received for each parameter item, whichever controller sent it. All zero or empty at
// first, but for the holiday list, which starts with its default dates.
class TRtu4Parameters {
public:
    TRtu4Parameters() = default;
    TRtu4Parameters(const TRtu4Parameters&) = delete;
    TRtu4Parameters& operator=(const TRtu4Parameters&) = delete;

    // One of the kPerform* values.
    std::uint8_t PerformMode() const { return performMode_; }
    void SetPerformMode(std::uint8_t value) { performMode_ = value; }
    // Day d (1 Monday .. 7 Sunday) is a weekend day when bit d is set.
    std::uint8_t WeekendDays() const { return weekendDays_; }
    void SetWeekendDays(std::uint8_t value) { weekendDays_ = value; }
    // Standard switch-on and switch-off corrections, minutes.
    std::int32_t OnCorrection() const { return onCorrection_; }
    void SetOnCorrection(std::int32_t value) { onCorrection_ = value; }
    std::int32_t OffCorrection() const { return offCorrection_; }
    void SetOffCorrection(std::int32_t value) { offCorrection_ = value; }
    // Bit 7 light control on, bit 6 full light control, bits 0..5 lead/lag minutes.
    std::uint8_t LightControl() const { return lightControl_; }
    void SetLightControl(std::uint8_t value) { lightControl_ = value; }
    // Loop masks: bit n - 1 for loop n.
    std::uint16_t AlwaysOffLoops() const { return alwaysOffLoops_; }
    void SetAlwaysOffLoops(std::uint16_t value) { alwaysOffLoops_ = value; }
    // Degrees.
    double RtuLongitude() const { return rtuLongitude_; }
    void SetRtuLongitude(double value) { rtuLongitude_ = value; }
    double RtuLatitude() const { return rtuLatitude_; }
    void SetRtuLatitude(double value) { rtuLatitude_ = value; }
    // Sun elevations of switching off and on, radians.
    double OffAngle() const { return offAngle_; }
    void SetOffAngle(double value) { offAngle_ = value; }
    double OnAngle() const { return onAngle_; }
    void SetOnAngle(double value) { onAngle_ = value; }
    TDateTime LastStartTime() const { return lastStartTime_; }
    void SetLastStartTime(TDateTime value) { lastStartTime_ = value; }
    // As received.
    const std::string& VersionText() const { return versionText_; }
    void SetVersionText(const std::string& value) { versionText_ = value; }
    std::int32_t ReportedAddress() const { return reportedAddress_; }
    void SetReportedAddress(std::int32_t value) { reportedAddress_ = value; }
    std::int16_t ClockCorrection() const { return clockCorrection_; }
    void SetClockCorrection(std::int16_t value) { clockCorrection_ = value; }
    std::uint16_t LoopOutputs() const { return loopOutputs_; }
    void SetLoopOutputs(std::uint16_t value) { loopOutputs_ = value; }
    std::uint16_t TempOnLoops() const { return tempOnLoops_; }
    void SetTempOnLoops(std::uint16_t value) { tempOnLoops_ = value; }
    // Hours.
    double RtuTimeZone() const { return rtuTimeZone_; }
    void SetRtuTimeZone(double value) { rtuTimeZone_ = value; }
    THolidaysList& Holidays() { return holidays_; }
    const THolidaysList& Holidays() const { return holidays_; }
    // Switch-on light threshold * 65536 + switch-off light threshold.
    std::uint32_t LightThresholds() const { return lightThresholds_; }
    void SetLightThresholds(std::uint32_t value) { lightThresholds_ = value; }

private:
    std::uint8_t performMode_ = 0;
    std::uint8_t weekendDays_ = 0;
    std::int32_t onCorrection_ = 0;
    std::int32_t offCorrection_ = 0;
    std::uint8_t lightControl_ = 0;
    std::uint16_t alwaysOffLoops_ = 0;
    double rtuLongitude_ = 0;
    double rtuLatitude_ = 0;
    double offAngle_ = 0;
    double onAngle_ = 0;
    TDateTime lastStartTime_ = 0;
    std::string versionText_;
    std::int32_t reportedAddress_ = 0;
    std::int16_t clockCorrection_ = 0;
    std::uint16_t loopOutputs_ = 0;
    std::uint16_t tempOnLoops_ = 0;
    double rtuTimeZone_ = 0;
    THolidaysList holidays_;
    std::uint32_t lightThresholds_ = 0;
};

class TRtuStatus : public TIDataObj {
public:
    // When a reply last changed the status.
    TDateTime Updated() const { return updated_; }
    void SetUpdated(TDateTime value) { updated_ = value; }

    virtual void Clear() { updated_ = 0; }

protected:
    // Copies Updated into any status object.
    void AssignTo(TPersistent& dest) const override;

private:
    TDateTime updated_ = 0;
};

// The status bytes of one generation: the item-113 payload.
template <int N> class TStatusOf : public TRtuStatus {
public:
    static constexpr int kSize = N;

    void Clear() override;
    // Stores exactly kSize bytes; any other length changes nothing.
    bool LoadBytes(const Bytes& bytes);
    Bytes StateBytes() const { return Bytes(bytes_.begin(), bytes_.end()); }

protected:
    // Copies Updated into any status object, and the bytes into one of the same class.
    void AssignTo(TPersistent& dest) const override;

    std::array<std::uint8_t, N> bytes_{};
};

extern template class TStatusOf<2>;
extern template class TStatusOf<4>;

// Loop input states of a TRtu4 controller.
class TRtu4Status final : public TStatusOf<2> {};

// Loop inputs (16 bits), loop outputs and light byte of a TRtu42 controller.
class TRtu42Status final : public TStatusOf<4> {
public:
    // Bit n - 1 for loop n.
    std::uint16_t LoopInputs() const { return static_cast<std::uint16_t>((bytes_[0] << 8) | bytes_[1]); }
    std::uint8_t LoopOutputByte() const { return bytes_[2]; }
    // Its low 7 bits are non-zero while the light level is below the switch-on level.
    std::uint8_t LightByte() const { return bytes_[3]; }
};

} // namespace brellis
