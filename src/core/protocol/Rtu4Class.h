// The controller objects of the running system: TRtu4 for 8-loop controllers and TRtu42, which the
// stations construct, for 16-loop controllers. Their class-level frame operations follow the process-wide
// framing chosen by the edition.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/RtuBase.h"

namespace brellis {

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
    static bool IsReplyTo(const Bytes& request, const Bytes& reply);
    static std::string ItemName(int item);
    Bytes BuildRoutedRead(int item, const Bytes& data) const override;
    bool IsThemeItem(int item) const override;
    static Bytes BuildWriteFrame(int address, int item, const Bytes& data);
    static Bytes BuildReadFrame(int address, int item, const Bytes& data);
    static Bytes PayloadOfFrame(const Bytes& frame);

    // A data reply, as opposed to the acknowledgement of a write.
    static bool IsDataReply(const Bytes& frame);
    // The write frame for this controller with the station's remote prefix in front.
    Bytes BuildRoutedWrite(int item, const Bytes& data) const;

protected:
    TRtu4(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station, std::string initText);

private:
    int CopyScrambled(const Bytes& frame, int& length, int bufferSize, std::uint8_t* buffer) const;
};

class TRtu42 : public TRtu4 {
public:
    // Raises "Invalid Data: aStation." without a station.
    TRtu42(std::int32_t address, const RtuStationView* station, std::string initText);
};

} // namespace brellis
