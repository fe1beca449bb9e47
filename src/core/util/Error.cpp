/*
 * Check throws GeneralError when its condition is true, focusing a focusable control first;
 * CheckTrue throws when it is false by inverting into Check; Fail always throws.
 */
#include "util/Error.h"

namespace brellis {

void Check(bool condition, const std::string& message, FocusTarget* control) {
    if (!condition)
        return;
    if (control != nullptr && control->CanFocus())
        control->SetFocus();
    throw GeneralError(message);
}

void CheckTrue(bool condition, const std::string& message, FocusTarget* control) {
    Check(!condition, message, control);
}

void Fail(const std::string& message) {
    throw GeneralError(message);
}

} // namespace brellis
