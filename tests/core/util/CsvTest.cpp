// CSV text as spreadsheet programs read it.
#include <gtest/gtest.h>

#include "util/Csv.h"

using namespace brellis;

// A field is quoted only when it holds a comma, a quote, a line break or a leading space. Quotes
// inside it are doubled, and an empty text stays empty.
TEST(Csv, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"东门路口", "东门路口"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {" padded", "\" padded\""},
        {"", ""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

// The header row and each data row end in CR LF.
TEST(Csv, FileHasTheMarkTheHeaderAndCrLfRows) {
    EXPECT_EQ(CsvFile({"编号", "站点名称"}, {{"1", "东门,北"}, {"2", "西门"}}),
              "\xEF\xBB\xBF编号,站点名称\r\n1,\"东门,北\"\r\n2,西门\r\n");
    EXPECT_EQ(CsvFile({"a"}, {}), "\xEF\xBB\xBF" "a\r\n");
}
