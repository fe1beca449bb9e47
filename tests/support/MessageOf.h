// The message a check raises as the general error, or "" when it passes: for table tests of validation
// rules whose refusals carry the operator's text.
#pragma once

#include <string>

#include "util/Error.h"

namespace brellis::test {

template <class F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const GeneralError& e) {
        return e.what();
    }
    return {};
}

} // namespace brellis::test
