// GBK at the edges: files shared with the Windows tool and texts that controllers send are GBK; texts in
// memory are UTF-8.
#pragma once

#include <string>

namespace brellis {

bool IsValidUtf8(const std::string& bytes);
// Bytes that are not GBK become U+FFFD; nothing is dropped silently and nothing raises.
std::string GbkToUtf8(const std::string& gbk);
// Characters that GBK lacks are written in their GB18030 form, so nothing is lost.
std::string Utf8ToGbk(const std::string& utf8);

} // namespace brellis
