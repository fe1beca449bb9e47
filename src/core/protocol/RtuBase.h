// The root of the controller objects: the fields every controller generation has and the behaviour of
// the operations that a generation does not define itself. One controller object belongs to a station,
// builds the frames for its controller and makes sense of the replies.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/DataStore.h"
#include "schedule/OnOffInfo.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

struct RtuData;

// A temporary switching order for a station's loops: the first field switches the loops on when nonzero
// and holds them off otherwise; bit n - 1 of the mask is loop n.
struct TTempTheme {
    std::uint8_t SwitchOn = 0;
    std::uint32_t LoopMask = 0;
    TDateTime Start = 0; // when the order was given
};

// Results of the buffer operations, which exchange scrambled frames through a caller's buffers.
inline constexpr int kBufferDone = 0;
inline constexpr int kBufferUnknownItem = 1; // also: not a valid frame
inline constexpr int kBufferTooSmall = 2;
inline constexpr int kBufferMalformed = 3;
inline constexpr int kBufferFailed = 5;

// Virtual operations are declared in the order of the controller interface, which later work extends.
// Class-level operations work on the class alone and are static: call them on the class that gives the
// behaviour wanted (TRtu4::ItemOfFrame), not through a base reference. An operation a class leaves
// abstract is not declared on it.
class TRtu : public TIDataObj {
public:
    ~TRtu() override = default;

    // Generation code, also the controller kind code for ScrambleFrame: 3 or 11.
    std::uint8_t DeviceType() const { return deviceType_; }
    // Frames carry its low 8 bits; 0 addresses every controller on the line.
    std::int32_t Address() const { return address_; }
    void SetAddress(std::int32_t address) { address_ = address; }
    const std::string& InitText() const { return initText_; }
    const RtuStationView* Station() const { return station_; }

    // What the owning station says about this controller; without a station every text is empty and every
    // number 0.
    // The station's name, with " RTU 1 " or " RTU 2 " after it when the station holds two controllers;
    // empty when neither of the station's addresses is this controller's.
    std::string DisplayName() const;
    // Commands to a controller on the direct cable wait for their reply.
    bool WaitsForReply() const;
    std::uint8_t CommType() const;
    std::string SimNumber() const;
    std::string PhoneNumber() const;
    std::string IpAddress() const;
    std::int32_t IpPort() const;
    std::uint16_t LoopsInUse() const;
    // "IP:port:device:" for a GPRS station that has all three, which the UDP channel splits off again
    // before the frame goes out; empty otherwise.
    std::string RemotePrefix() const;

    virtual int MapCode(int n) const;
    // Exactly two bytes, big-endian; 0xFFFF for anything else.
    virtual std::uint16_t DecodeWord(const Bytes& bytes) const;
    // Three BCD bytes b1 b2 b3 as b1 * 1000 + b2 * 10 + b3 * 0.1; 0 for anything else.
    virtual float DecodeReading(const Bytes& bytes) const;
    // A 12-bit converter reading of exactly two bytes scaled to 0..292; 0 for anything else.
    virtual float DecodeScaled(const Bytes& bytes) const;
    // A 12-bit converter reading of exactly two bytes as a fraction of full scale, readings up to 40
    // taken as 0; 0 for anything else.
    virtual float DecodeFraction(const Bytes& bytes) const;
    virtual void IdleOp();
    static std::uint8_t KindOfFrame(const Bytes& frame);
    virtual bool SupportsQuery(int n) const;
    // 0 when the bytes are not a valid frame of the current framing, else now.
    virtual TDateTime ReplyTime(const Bytes& bytes) const;
    static std::uint8_t AddressOfFrame(const Bytes& frame);
    virtual int BuildReadToBuffer(int address, int item, int& length, int bufferSize,
                                  std::uint8_t* buffer) const;
    virtual int BuildWriteToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer,
                                   int dataLength, const std::uint8_t* data) const;
    virtual int ParseBuffer(const std::uint8_t* data, int dataLength, int& length, int bufferSize,
                            std::uint8_t* buffer, bool& isRead, int& item, int& address) const;
    // Writes the theme as the normal theme.
    virtual void WriteTheme(const TTheme& theme) = 0;
    // Writes the first three themes together; the fourth is not used.
    virtual void WriteThemeSet(const TTheme& normal, const TTheme& weekend, const TTheme& holiday,
                               const TTheme& fourth);
    virtual void AcceptForward(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    static std::string ItemName(int item);
    // The read frame for this controller with the station's remote prefix in front.
    virtual Bytes BuildRoutedRead(int item, const Bytes& data) const = 0;
    virtual bool IsThemeItem(int item) const = 0;
    // Switches the masked loops on (and releases every held-off loop) or holds them off (and ends every
    // temporary switch-on).
    virtual void WriteTempTheme(const TTempTheme& theme) = 0;
    // Sets the controller's clock to now.
    virtual void WriteClockNow() = 0;
    // Queues reads of the clock, the work table and the loop states, in this order, as the flags ask.
    virtual void QueueReads(bool clock, bool workTable, TDateTime time, TDateTime expiry, bool status) = 0;
    // Whether the theme can be turned into the controller's switching actions; nothing is written.
    virtual bool TryMakeTimeTable(const TTheme& theme, const TTempTheme& temp) = 0;
    // Stores what a reply carries in the application's decoded data; false when the reply is not a valid
    // frame, has an unexpected kind or breaks the rules of its item. A write acknowledgement is accepted.
    virtual bool DecodeReply(int item, const Bytes& reply, RtuData& data) = 0;
    // Called for each write just before it goes out, so that a clock write carries the time of sending.
    virtual void RefreshRequest(int item, Bytes& request) const = 0;
    // The theme writers: item 50 for all three themes, 52, 54 and 53 for one. A theme that cannot be
    // turned into switching actions writes nothing.
    virtual void WriteAllThemes(const TRtu4AllFixedThemes& themes) = 0;
    virtual void WriteNormalTheme(const TTheme& theme) = 0;
    virtual void WriteHolidayTheme(const TTheme& theme) = 0;
    virtual void WriteWeekendTheme(const TTheme& theme) = 0;
    virtual void WriteAlwaysOffLoops(std::uint32_t mask) = 0;
    virtual void WriteTempOnLoops(std::uint32_t mask) = 0;

protected:
    // Raises "Invalid Data: aStation." without a station.
    TRtu(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station, std::string initText);

private:
    std::uint8_t deviceType_;
    std::int32_t address_;
    std::string initText_;
    const RtuStationView* station_; // not owned
};

// Controllers that report meter readings as four offset BCD bytes.
class TRtu456 : public TRtu {
public:
    // Four bytes, each less 0x33, then BCD: first / 100 + second + third * 100 + fourth * 10000; 0 for
    // anything else.
    float DecodeReading(const Bytes& bytes) const override;

protected:
    using TRtu::TRtu;
};

} // namespace brellis
