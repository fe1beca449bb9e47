/*
 * Builds CSV text. CsvField quotes one field, AppendRow joins fields with commas and ends the row
 * with CR LF, and CsvFile writes the byte-order mark, the header and the rows. SpreadsheetSafe is
 * a separate pass over the rows, applied before CsvFile when cells come from outside.
 */
#include "util/Csv.h"

namespace brellis {

namespace {

void AppendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

} // namespace

std::string CsvField(const std::string& text) {
    // A lone blank at either end also forces quotes; a"b comes out as "a""b".
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::vector<std::string>> SpreadsheetSafe(std::vector<std::vector<std::string>> rows) {
    // True only for a sign followed by digits with at most one point: "-5", "+1.5" and "+.5" pass,
    // while "-", "-1.2.3" and "-5e3" do not.
    auto plainNumber = [](const std::string& text) {
        std::size_t digits = 0, points = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9')
                ++digits;
            else if (text[i] == '.')
                ++points;
            else
                return false;
        }
        return digits > 0 && points <= 1 && (text[0] == '-' || text[0] == '+');
    };
    for (auto& row : rows)
        for (std::string& cell : row)
            if (!cell.empty() && std::string("=+-@").find(cell[0]) != std::string::npos && !plainNumber(cell))
                cell.insert(0, 1, '\'');
    return rows;
}

std::string CsvFile(const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
    // The UTF-8 byte-order mark EF BB BF.
    std::string out = "\xEF\xBB\xBF";
    AppendRow(out, header);
    for (const auto& row : rows)
        AppendRow(out, row);
    return out;
}

} // namespace brellis
