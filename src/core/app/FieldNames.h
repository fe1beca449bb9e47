// The decoder's fields in the operator's words: one table of each field's Chinese name and unit, used by the
// data monitor's decoded view and by brellis-cli decode --names, so both say the same.
#pragma once

#include <string>
#include <vector>

#include "app/FrameReport.h"

namespace brellis {

struct FieldName {
    const char* Field; // the decoder's name, as in "RtuLongitude=116.4"
    const char* Name;  // what the operator reads: "经度"
    const char* Unit;  // after the value: "°", " 分"; "" for none
};
// Every field a decoder prints, in print order.
const std::vector<FieldName>& FieldNames();

inline constexpr const char* kReplyAccepted = "正确的回应";
inline constexpr const char* kReplyRejected = "错误的回应";

// "正确的回应", "错误的回应", or "错误的回应: " with the decoder's reason.
std::string VerdictText(const ReplyReport& report);

// One decoded line in the operator's words: "RtuLongitude=116.4" -> "经度: 116.4°", a loop mask as
// "1-8: 10000000  9-16: 00000000" (loop 1 first); a line of a field the table does not know stays as it is.
std::string OperatorLine(const std::string& line);

// The verdict and every line of a report in the operator's words.
std::vector<std::string> OperatorReport(const ReplyReport& report);

} // namespace brellis
