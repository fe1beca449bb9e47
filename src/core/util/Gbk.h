// GBK at the edges: files shared with the Windows tool and texts that controllers send are GBK; texts in
// memory are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brellis {

bool IsValidUtf8(std::string_view bytes);
// The length of the well-formed UTF-8 sequence starting at bytes[pos] (1 to 4), or 0 when none starts there
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos);
// Ill-formed sequences replaced by U+FFFD, so the text can go into a UTF-8 file without spoiling it.
std::string SanitizeUtf8(const std::string& bytes);
// Bytes that are not GBK become U+FFFD; nothing is dropped silently and nothing raises.
std::string GbkToUtf8(const std::string& gbk);
// Characters that GBK lacks are written in their GB18030 form, so nothing is lost; ill-formed UTF-8 is
// written as U+FFFD. For the day log, where a line must never be refused.
std::string Utf8ToGbk(const std::string& utf8);
// The text in GBK; false (and gbk empty) when the text is not well-formed UTF-8 or holds a character
// that GBK lacks. For files that other GBK programs read, where a stand-in would be read as something else.
bool TryUtf8ToGbk(const std::string& utf8, std::string& gbk);
// Well-formed UTF-8 and every character in GBK.
bool FitsGbk(const std::string& utf8);

} // namespace brellis
