// Window and control state in the settings file.
#include "app/WindowState.h"

#include <algorithm>
#include <limits>

#include "util/IniFile.h"

namespace brellis {

namespace {

// Clamps rather than wrapping, so a stored 3000000000 gives 2147483647 and not a negative value.
int ToInt(long long value) {
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// For example, class "Foo" gives the section "PropertyOfFoo_0".
std::string WindowStateSection(const std::string& className) {
    return "PropertyOf" + className + "_0";
}

WindowPlacement ReadWindowPlacement(const std::string& settingsFile, const std::string& className) {
    WindowPlacement p;
    if (settingsFile.empty()) {
        return p;
    }
    const IniFile reader(settingsFile);
    const std::string section = WindowStateSection(className);
    // Each read falls back to the value p already holds, so a missing key keeps the struct's
    // default.
    p.maximized = reader.ReadBool(section, "FormMaximized", false);
    p.left = ToInt(reader.ReadInteger(section, "FormLeft", p.left));
    p.top = ToInt(reader.ReadInteger(section, "FormTop", p.top));
    p.width = ToInt(reader.ReadInteger(section, "FormWidth", p.width));
    p.height = ToInt(reader.ReadInteger(section, "FormHeight", p.height));
    return p;
}

void WriteWindowPlacement(const std::string& settingsFile, const std::string& className,
                          const WindowPlacement& placement, bool sizeable) {
    if (settingsFile.empty()) {
        return;
    }
    const std::string section = WindowStateSection(className);
    IniFile(settingsFile).Edit([&](IniDocument& doc) {
        doc.WriteString(section, "FormMaximized", placement.maximized ? "1" : "0");
        // This return ends only the lambda, so the FormMaximized key is still written.
        if (placement.maximized) {
            return;
        }
        doc.WriteString(section, "FormLeft", std::to_string(placement.left));
        doc.WriteString(section, "FormTop", std::to_string(placement.top));
        if (sizeable) {
            doc.WriteString(section, "FormWidth", std::to_string(placement.width));
            doc.WriteString(section, "FormHeight", std::to_string(placement.height));
        }
    });
}

WindowPlacement ClampToScreen(WindowPlacement p, int screenWidth, int screenHeight) {
    // Both bounds are inclusive: left == screenWidth is kept, and left == -1 moves the window to
    // (0, 0).
    if (p.left < 0 || p.left > screenWidth || p.top < 0 || p.top > screenHeight) {
        p.left = 0;
        p.top = 0;
    }
    // Width and height are reset together. On a 1600 x 900 screen, 1920 x 600 becomes 1600 x 900.
    if (p.width < 30 || p.width > screenWidth || p.height < 20 || p.height > screenHeight) {
        p.width = screenWidth;
        p.height = screenHeight;
    }
    return p;
}

std::string ControlStateKey(ControlKind kind, const std::string& controlName, int column) {
    switch (kind) {
    case ControlKind::CheckBox:
        return controlName + ".Checked";
    case ControlKind::ComboBox:
        return controlName + ".ItemIndex";
    case ControlKind::Label:
        return controlName + ".Caption";
    case ControlKind::Edit:
        return controlName + ".Text";
    case ControlKind::PanelLeftRight:
        return controlName + ".Width";
    case ControlKind::PanelTopBottom:
        return controlName + ".Height";
    case ControlKind::DateTimePicker:
        return controlName + ".DateTime";
    case ControlKind::PageControl:
        return controlName + ".TabIndex";
    case ControlKind::ListView:
        // Column 2 of "lv" gives "lv.Columns2.Width".
        return controlName + ".Columns" + std::to_string(column) + ".Width";
    }
    // Reached only for a value outside the enum's listed kinds.
    return controlName;
}

bool ItemIndexApplies(long long index, int itemCount) {
    // The upper bound is computed in long long so that count - 1 cannot overflow. With itemCount
    // 0, only -1 applies.
    return index >= -1 && index <= static_cast<long long>(itemCount) - 1;
}

int ColumnWidthToApply(long long stored, int screenWidth) {
    // With a screen width of 1024, stored widths 10..1014 are applied, and 9 or 1015 give 120.
    if (stored < 10 || stored > static_cast<long long>(screenWidth) - 10) {
        return kDefaultColumnWidth;
    }
    return static_cast<int>(stored);
}

} // namespace brellis
