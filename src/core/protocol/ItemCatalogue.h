// The data items a controller keeps: their ids, the names the operator sees, which of them this program
// reads and writes, which controller generation decodes them, and the registers that carry them in the
// Modbus-style frames.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brellis {

// Item ids as the controllers number them.
inline constexpr int kItemOnOffTimes = 50;
inline constexpr int kItemNormalTheme = 52;
inline constexpr int kItemWeekendTheme = 53;
inline constexpr int kItemHolidayTheme = 54;
inline constexpr int kItemOnCorrection = 56;
inline constexpr int kItemOffCorrection = 57;
inline constexpr int kItemWorkTable = 59;
inline constexpr int kItemRunMode = 65;
inline constexpr int kItemWeekendDays = 66;
inline constexpr int kItemHolidays = 67;
inline constexpr int kItemRunningTheme = 70;
inline constexpr int kItemRtuClock = 82;
inline constexpr int kItemLightControl = 97;
inline constexpr int kItemLoopInputs = 113;
inline constexpr int kItemLoopOutputs = 114;
inline constexpr int kItemVersion = 144;
inline constexpr int kItemLastStart = 152;
inline constexpr int kItemRestart = 153;
inline constexpr int kItemRtuAddress = 160;
inline constexpr int kItemAlwaysOffLoops = 166;
inline constexpr int kItemLongitude = 168;
inline constexpr int kItemLatitude = 169;
inline constexpr int kItemTempOnLoops = 171;
inline constexpr int kItemLightThresholds = 173;
inline constexpr int kItemOnAngle = 175;
inline constexpr int kItemOffAngle = 176;
inline constexpr int kItemClearData = 178;
inline constexpr int kItemClockCorrection = 179;
inline constexpr int kItemTimeZone = 180;

// What ItemOfFrame answers for bytes that are not a valid frame; never an item id.
inline constexpr int kNoItem = 254;
// The name of every id outside the catalogue.
inline constexpr const char* kUnknownItemName = "未知";

// Which controller generation accepts a data reply for the item.
enum class DecodedBy { None, Both, Rtu42Only };

struct ItemInfo {
    int id;
    const char* name;
    bool read;  // this program builds read requests for it
    bool write; // this program builds write requests for it
    DecodedBy decodedBy;
};

// The catalogue in ascending id order.
std::span<const ItemInfo> ItemCatalogue();
// The catalogue entry of an id, or nullptr.
const ItemInfo* FindItem(int id);
// The operator's name of an item; kUnknownItemName for any id outside the catalogue.
std::string ItemName(int id);

struct RegisterRow {
    int item;
    std::uint16_t reg;
};

// Item -> register of the Modbus-style frames. Every register occurs once, so it maps back as well.
// Two rows (167, 172) name ids that have no catalogue entry.
std::span<const RegisterRow> RegisterTable();
// 0 for an item that has no register.
std::uint16_t RegisterOfItem(int item);
// 0 for a register that carries no item.
int ItemOfRegister(std::uint16_t reg);

} // namespace brellis
