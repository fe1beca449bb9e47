// The port dialog's lists select the entry of a value, or the first one, and refuse only an empty port.
#include <gtest/gtest.h>

#include "app/PortDialogRules.h"

namespace brellis {
namespace {

TEST(PortDialogRules, ValueSelectsItsEntryAndUnknownValueSelectsTheFirst) {
    struct Case {
        std::span<const PortListEntry> list;
        std::int32_t value;
        const char* shown;
    };
    const Case cases[] = {
        {BaudRateEntries(), 1200, "1200"}, {BaudRateEntries(), 1000, "300"},
        {BaudRateEntries(), 56000, "56k"}, {BaudRateEntries(), 256000, "256k"},
        {ParityEntries(), 0, "NO"},        {ParityEntries(), 4, "SPACE"},
        {ParityEntries(), 9, "NO"},        {StopBitsEntries(), 1, "1.5"},
        {StopBitsEntries(), 2, "2"},       {ByteSizeEntries(), 7, "7"},
        {ByteSizeEntries(), 8, "8"},       {ByteSizeEntries(), 0, "5"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.list[EntryIndexForValue(c.list, c.value)].text, c.shown) << c.value;
    }
}

TEST(PortDialogRules, OnlyAnEmptyPortTextIsRefused) {
    EXPECT_EQ(PortNameProblem(""), "请输入端口名称.");
    EXPECT_EQ(PortNameProblem(" "), "");
    EXPECT_EQ(PortNameProblem("/dev/ttyNothing"), "");
}

} // namespace
} // namespace brellis
