// The general error and the checks that raise it. Validation raises the operator's message text;
// only the GUI shows it.
#pragma once

#include <stdexcept>
#include <string>

namespace brellis {

inline constexpr const char* kDefaultErrorText = "发生了意外的情况, 建议您稍后再试一次.";

class GeneralError : public std::runtime_error {
public:
    explicit GeneralError(const std::string& message = {})
        : std::runtime_error(message.empty() ? std::string(kDefaultErrorText) : message) {}
};

// A control that a failed check hands the focus to (the GUI adapts its widgets to this).
class FocusTarget {
public:
    virtual ~FocusTarget() = default;
    virtual bool CanFocus() const = 0;
    virtual void SetFocus() = 0;
};

// Raises the general error when the condition holds, focusing the control first when it can take it.
void Check(bool condition, const std::string& message = {}, FocusTarget* control = nullptr);
// Raises when the condition does not hold.
void CheckTrue(bool condition, const std::string& message = {}, FocusTarget* control = nullptr);
[[noreturn]] void Fail(const std::string& message = {});

} // namespace brellis
