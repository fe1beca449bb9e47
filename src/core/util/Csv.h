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
std::string CsvFile(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

} // namespace brellis
