// The data item catalogue and the register table of the Modbus-style frames.
#include <gtest/gtest.h>

#include <set>

#include "protocol/ItemCatalogue.h"

namespace brellis {
namespace {

TEST(ItemCatalogue, NamesTheItemsAndNothingElse) {
    EXPECT_EQ(ItemName(kItemRtuClock), "RTU时钟");
    EXPECT_EQ(ItemName(kItemLightThresholds), "开关灯光控阀值");
    EXPECT_EQ(ItemName(kItemTimeZone), "时区");
    // Counts every id from -1 to 300 that has a real name; any other id gets the same fallback
    // name checked below.
    int named = 0;
    for (int id = -1; id <= 300; ++id)
        if (ItemName(id) != "未知")
            ++named;
    EXPECT_EQ(named, 29);
    EXPECT_EQ(ItemName(0x51), "未知");
    EXPECT_EQ(ItemName(kNoItem), "未知");
    EXPECT_EQ(ItemName(167), "未知");
}

TEST(ItemCatalogue, FlagsTellWhatIsReadWrittenAndDecoded) {
    EXPECT_TRUE(FindItem(kItemWorkTable)->read);
    EXPECT_FALSE(FindItem(kItemWorkTable)->write);
    EXPECT_FALSE(FindItem(kItemRestart)->read);
    EXPECT_EQ(FindItem(kItemRestart)->decodedBy, DecodedBy::None);
    EXPECT_EQ(FindItem(kItemLightThresholds)->decodedBy, DecodedBy::Rtu42Only);
    // The flags are independent: an item can be neither read nor written and still be decoded by
    // both generations.
    EXPECT_FALSE(FindItem(kItemClockCorrection)->read || FindItem(kItemClockCorrection)->write);
    EXPECT_EQ(FindItem(kItemClockCorrection)->decodedBy, DecodedBy::Both);
    EXPECT_EQ(FindItem(0x51), nullptr);
}

TEST(RegisterTable, MapsBothWaysWithEveryRegisterOnce) {
    // Each of the 23 rows must have a register of its own and must round-trip through both
    // RegisterOfItem and ItemOfRegister.
    ASSERT_EQ(RegisterTable().size(), 23u);
    std::set<std::uint16_t> registers;
    for (const RegisterRow& row : RegisterTable()) {
        EXPECT_TRUE(registers.insert(row.reg).second) << row.reg;
        EXPECT_EQ(RegisterOfItem(row.item), row.reg);
        EXPECT_EQ(ItemOfRegister(row.reg), row.item);
    }
    EXPECT_EQ(RegisterOfItem(kItemRtuClock), 0x0320);
    EXPECT_EQ(RegisterOfItem(kItemNormalTheme), 0x0100);
    EXPECT_EQ(RegisterOfItem(kItemLightThresholds), 0x0338);
    // These ids have no register row and map to 0.
    for (int item : {50, 114, 153, 175, 176, 178, 179, 180})
        EXPECT_EQ(RegisterOfItem(item), 0) << item;
    // Register 0 and 0x0321, next to the clock's 0x0320, have no row, so both give item 0.
    EXPECT_EQ(ItemOfRegister(0x0000), 0);
    EXPECT_EQ(ItemOfRegister(0x0321), 0);
}

} // namespace
} // namespace brellis
