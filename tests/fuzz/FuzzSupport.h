// What the fuzz targets share: a check that stops the run where a property fails, and one temporary
// folder for the targets that read files, removed when the run ends.
#pragma once

#include <string>

#include "support/TempDir.h"

namespace brellis::fuzz {

inline void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

inline const std::string& Folder() {
    static const test::TempDir folder;
    return folder.path();
}

} // namespace brellis::fuzz
