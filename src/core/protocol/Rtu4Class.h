// The controller objects of the running system: TRtu4 for 8-loop controllers and TRtu42, which the
// stations construct, for 16-loop controllers. Their class-level frame operations follow the process-wide
// framing chosen by the edition. They turn every value and theme into the command that the store queues for
// the sender, and every reply into the application's decoded data.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/RtuBase.h"
#include "schedule/OnOffInfo.h"

namespace brellis {

class THolidaysList;

inline constexpr std::uint8_t kDeviceTypeRtu4 = 3;
inline constexpr std::uint8_t kDeviceTypeRtu42 = 11;

class TRtu4 : public TRtu456 {
public:
    // Raises "Invalid Data: aStation." without a station.
    TRtu4(std::int32_t address, const RtuStationView* station, std::string initText);

    static bool IsCheckValid(const Bytes& bytes);
    static void AppendCheck(Bytes& bytes);
    static std::uint16_t CalcCheck(const Bytes& bytes);
    std::uint16_t DecodeWord(const Bytes& bytes) const override;
    float DecodeScaled(const Bytes& bytes) const override;
    float DecodeFraction(const Bytes& bytes) const override;
    // The item of a valid frame; kNoItem otherwise.
    static int ItemOfFrame(const Bytes& frame);
    static std::uint8_t KindOfFrame(const Bytes& frame);
    bool SupportsQuery(int n) const override;
    static std::uint8_t AddressOfFrame(const Bytes& frame);
    // Scrambled read and write frames into the caller's buffer, and the payload of a scrambled frame out
    // of the caller's data; the kBuffer* codes tell how it went.
    int BuildReadToBuffer(int address, int item, int& length, int bufferSize,
                          std::uint8_t* buffer) const override;
    int BuildWriteToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer,
                           int dataLength, const std::uint8_t* data) const override;
    int ParseBuffer(const std::uint8_t* data, int dataLength, int& length, int bufferSize,
                    std::uint8_t* buffer, bool& isRead, int& item, int& address) const override;
    void WriteTheme(const TTheme& theme) override;
    void WriteThemeSet(const TTheme& normal, const TTheme& weekend, const TTheme& holiday,
                       const TTheme& fourth) override;
    static bool IsReplyTo(const Bytes& request, const Bytes& reply);
    static std::string ItemName(int item);
    Bytes BuildRoutedRead(int item, const Bytes& data) const override;
    bool IsThemeItem(int item) const override;
    void WriteTempTheme(const TTempTheme& theme) override;
    void WriteClockNow() override;
    void QueueReads(bool clock, bool workTable, TDateTime time, TDateTime expiry, bool status) override;
    // Tried with 4-byte actions; TRtu42 keeps this.
    bool TryMakeTimeTable(const TTheme& theme, const TTempTheme& temp) override;
    // Into the TRtu4 objects of the data, in every framing. The item is taken from the reply.
    bool DecodeReply(int item, const Bytes& reply, RtuData& data) override;
    void RefreshRequest(int item, Bytes& request) const override;
    static Bytes BuildWriteFrame(int address, int item, const Bytes& data);
    static Bytes BuildReadFrame(int address, int item, const Bytes& data);
    static Bytes PayloadOfFrame(const Bytes& frame);
    void WriteAllThemes(const TRtu4AllFixedThemes& themes) override;
    void WriteNormalTheme(const TTheme& theme) override;
    void WriteHolidayTheme(const TTheme& theme) override;
    void WriteWeekendTheme(const TTheme& theme) override;
    // Loop masks: the low 8 bits, loops 1..8.
    void WriteAlwaysOffLoops(std::uint32_t mask) override;
    void WriteTempOnLoops(std::uint32_t mask) override;
    // 16-loop controllers keep 5-byte actions.
    virtual bool HasSixteenLoops() const { return false; }
    // Why the theme writers would queue nothing for these themes (empty: they can be written).
    std::string ThemesProblem(const TRtu4AllFixedThemes& themes) const;

    // A data reply, as opposed to the acknowledgement of a write.
    static bool IsDataReply(const Bytes& frame);
    // The write frame for this controller with the station's remote prefix in front.
    Bytes BuildRoutedWrite(int item, const Bytes& data) const;

    // Commands go to the store, which queues them for the sender. A read expires ten minutes after its
    // time (now when 0), or at the minimum expiry when that is later. A write without an expiry expires
    // ten minutes after its time (now when 0).
    void QueueRead(int item, const Bytes& data, TDateTime time, TDateTime minimumExpiry);
    void QueueWrite(int item, const Bytes& data, TDateTime time, TDateTime expiry);
    // Every read the pages make: issued now, stale after ten minutes.
    void ReadItem(int item, const Bytes& data = {});

    // Value writers. Each queues one write, or nothing when its argument is outside the range the
    // controller accepts (both ends included).
    // 0 "总是执行普通方案" .. 3 "节日->周末->普通".
    void WritePerformMode(int modeIndex);
    // Day d (1 Monday .. 7 Sunday) is a weekend day when bit d of the argument is set.
    void WriteWeekendDays(std::uint8_t days);
    // Minutes, sent as their low 8 bits.
    void WriteOnCorrection(std::int32_t minutes);
    void WriteOffCorrection(std::int32_t minutes);
    void WriteClock(TDateTime time);
    void WriteHolidays(const THolidaysList& holidays);
    // Bit 7 light control on, bit 6 full light control, bits 0..5 lead or lag minutes.
    void WriteLightControl(std::uint8_t control);
    // Only the exact text "RESET".
    void WriteResetFlag(const std::string& text);
    // 1..254.
    void WriteRtuAddress(std::int32_t address);
    // Degrees, -180..180 and 0..60, sent in hundredths rounded half to even.
    void WriteLongitude(double degrees);
    void WriteLatitude(double degrees);
    // on * 65536 + off, each threshold 10..250.
    void WriteLightThresholds(std::uint32_t thresholds);
    // Sun elevation in radians, -0.3..0.3, sent in hundredths rounded half to even.
    void WriteOnAngle(double radians);
    void WriteOffAngle(double radians);
    // Only the exact text "CLEAR".
    void WriteInitFlag(const std::string& text);

    // The controller's clock as eight BCD bytes: century, year, month, day, hour, minute, second, weekday
    // (1 Monday .. 7 Sunday).
    static Bytes ClockPayload(TDateTime time);
    // BCD date-times as controllers report them: 7 bytes century to second; 6 bytes year to second in the
    // current century; 4 bytes month to minute in the current year. 0 for bytes that are not BCD, another
    // length, or values that are no real date and time.
    static TDateTime DecodeBcdDateTime(const Bytes& bytes);

protected:
    TRtu4(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station, std::string initText);

private:
    int CopyScrambled(const Bytes& frame, int& length, int bufferSize, std::uint8_t* buffer) const;
};

class TRtu42 : public TRtu4 {
public:
    // Raises "Invalid Data: aStation." without a station.
    TRtu42(std::int32_t address, const RtuStationView* station, std::string initText);

    // Into the TRtu42 objects of the data. In the Modbus framing the reply does not name its item: the
    // item of the request is taken, and one-byte items come as a 16-bit register.
    bool DecodeReply(int item, const Bytes& reply, RtuData& data) override;
    // With 5-byte actions for 16 loops.
    void WriteAllThemes(const TRtu4AllFixedThemes& themes) override;
    void WriteNormalTheme(const TTheme& theme) override;
    void WriteHolidayTheme(const TTheme& theme) override;
    void WriteWeekendTheme(const TTheme& theme) override;
    // Loop masks: two bytes, high byte first, loops 1..16.
    void WriteAlwaysOffLoops(std::uint32_t mask) override;
    void WriteTempOnLoops(std::uint32_t mask) override;
    bool HasSixteenLoops() const override { return true; }
};

} // namespace brellis
