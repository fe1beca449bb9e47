// Tables as CSV text that spreadsheet programs open as they are.
#pragma once

#include <string>
#include <vector>

namespace brellis {

// One field: quoted when it holds a comma, a double quote, a line break or a blank at either end, with
// every double quote doubled.
std::string CsvField(const std::string& text);

// A whole file: the UTF-8 byte-order mark (without it spreadsheet programs take Chinese names for another
// code page), the header row and the rows, every row ended by CR LF.
std::string CsvFile(const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows);

// The rows with every cell a spreadsheet would take for a formula (a leading = + - or @, other than a plain
// number such as -5 or +1.5) turned into text by a leading apostrophe: for files that carry names and values
// from outside (station names, written values).
std::vector<std::vector<std::string>> SpreadsheetSafe(std::vector<std::vector<std::string>> rows);

} // namespace brellis
