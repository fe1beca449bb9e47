/*
 * Holds two constant tables and searches them linearly. The item table gives each id its operator
 * name, its read and write flags and its decoding generation. The register table maps ids to the
 * registers of the Modbus-style frames. FindItem and ItemName look up the item table by id.
 * RegisterOfItem and ItemOfRegister scan the register table in either direction and return 0 when
 * nothing matches. NativeFraming::ItemOfFrame rejects ids that FindItem does not know.
 * ModbusFraming turns items into registers when building frames and turns registers back into
 * items when reading them.
 */
#include "protocol/ItemCatalogue.h"

#include <array>

namespace brellis {

namespace {

// The size must equal the number of rows: with fewer rows, the remaining entries would hold id 0
// and a null name. Each row gives id, name, read, write and decodedBy, in ascending id order.
constexpr std::array<ItemInfo, 29> kCatalogue{{
    {kItemOnOffTimes, "开关灯时间", true, true, DecodedBy::Both},
    {kItemNormalTheme, "普通方案", true, true, DecodedBy::Both},
    {kItemWeekendTheme, "周末方案", true, true, DecodedBy::Both},
    {kItemHolidayTheme, "节日方案", true, true, DecodedBy::Both},
    {kItemOnCorrection, "标准开灯时间校正值", true, true, DecodedBy::Both},
    {kItemOffCorrection, "标准关灯时间校正值", true, true, DecodedBy::Both},
    {kItemWorkTable, "开关灯时间表", true, false, DecodedBy::Both},
    {kItemRunMode, "执行模式", true, true, DecodedBy::Both},
    {kItemWeekendDays, "周末定义", true, true, DecodedBy::Both},
    {kItemHolidays, "节日定义", true, true, DecodedBy::Both},
    {kItemRunningTheme, "正在执行方案名称", true, false, DecodedBy::Both},
    {kItemRtuClock, "RTU时钟", true, true, DecodedBy::Both},
    {kItemLightControl, "光照度控制字", true, true, DecodedBy::Both},
    {kItemLoopInputs, "回路输入状态", true, false, DecodedBy::Both},
    {kItemLoopOutputs, "回路输出状态", true, false, DecodedBy::Both},
    {kItemVersion, "RTU版本信息", true, false, DecodedBy::Both},
    {kItemLastStart, "上次启动时间", true, false, DecodedBy::Both},
    {kItemRestart, "重启标志", false, true, DecodedBy::None},
    {kItemRtuAddress, "RTU地址码", true, true, DecodedBy::Both},
    {kItemAlwaysOffLoops, "常断回路标志", true, true, DecodedBy::Both},
    {kItemLongitude, "经度", true, true, DecodedBy::Both},
    {kItemLatitude, "纬度", true, true, DecodedBy::Both},
    {kItemTempOnLoops, "临时开灯回路标志", true, true, DecodedBy::Both},
    {kItemLightThresholds, "开关灯光控阀值", true, true, DecodedBy::Rtu42Only},
    {kItemOnAngle, "开灯时角", true, true, DecodedBy::Both},
    {kItemOffAngle, "关灯时角", true, true, DecodedBy::Both},
    {kItemClearData, "初始化标志", false, true, DecodedBy::None},
    {kItemClockCorrection, "内部时钟校正值", false, false, DecodedBy::Both},
    {kItemTimeZone, "时区", false, false, DecodedBy::Both},
}};

// The rows for 167 and 172 have registers but no catalogue entry. ItemOfRegister(0x032A) therefore
// answers 167, and ItemName(167) gives kUnknownItemName.
constexpr std::array<RegisterRow, 23> kRegisters{{
    {kItemNormalTheme, 0x0100},     {kItemWeekendTheme, 0x0180},
    {kItemHolidayTheme, 0x0200},    {kItemWorkTable, 0x0280},
    {kItemHolidays, 0x02C0},        {kItemVersion, 0x0300},
    {kItemRtuClock, 0x0320},        {kItemLastStart, 0x0324},
    {kItemLoopInputs, 0x0328},      {167, 0x032A},
    {kItemOnCorrection, 0x032C},    {kItemOffCorrection, 0x032D},
    {kItemRunMode, 0x032E},         {kItemWeekendDays, 0x032F},
    {kItemRunningTheme, 0x0330},    {kItemLightControl, 0x0331},
    {kItemRtuAddress, 0x0332},      {kItemAlwaysOffLoops, 0x0333},
    {kItemLongitude, 0x0334},       {kItemLatitude, 0x0335},
    {kItemTempOnLoops, 0x0336},     {172, 0x0337},
    {kItemLightThresholds, 0x0338},
}};

} // namespace

std::span<const ItemInfo> ItemCatalogue() {
    return kCatalogue;
}

const ItemInfo* FindItem(int id) {
    for (const auto& info : kCatalogue)
        if (info.id == id)
            return &info;
    return nullptr;
}

std::string ItemName(int id) {
    const ItemInfo* info = FindItem(id);
    // The name pointer is copied into the returned string.
    return info != nullptr ? info->name : kUnknownItemName;
}

std::span<const RegisterRow> RegisterTable() {
    return kRegisters;
}

std::uint16_t RegisterOfItem(int item) {
    for (const auto& row : kRegisters)
        if (row.item == item)
            return row.reg;
    // 0 is also the result for catalogued items without a row: RegisterOfItem(kItemOnOffTimes)
    // gives 0, so a Modbus frame for it carries register 0.
    return 0;
}

int ItemOfRegister(std::uint16_t reg) {
    for (const auto& row : kRegisters)
        if (row.reg == reg)
            return row.item;
    // Only the exact start register matches: ItemOfRegister(0x0101) gives 0 even though it lies
    // inside the normal theme's range. FindItem(0) finds nothing.
    return 0;
}

} // namespace brellis
