// Windows and controls keep their state between runs in the settings file: one section per window class,
// the window's placement under fixed keys, a control's value under its name and a suffix for its kind.
// Every function does nothing (or gives the defaults) when the settings file name is empty.
#pragma once

#include <string>

namespace brellis {

// "PropertyOf" + class name + "_0".
std::string WindowStateSection(const std::string& className);

struct WindowPlacement {
    bool maximized = false;
    int left = 0;
    int top = 0;
    int width = 640;
    int height = 480;
    bool operator==(const WindowPlacement&) const = default;
};

// The five keys of the window's section; a missing or unreadable key gives its default.
WindowPlacement ReadWindowPlacement(const std::string& settingsFile, const std::string& className);
// Writes whether the window is maximized and, only when it is not, its position and (for a window the
// operator can size) its size, so a maximized window keeps the last normal placement on file.
// Raises the general error when the file cannot be written.
void WriteWindowPlacement(const std::string& settingsFile, const std::string& className,
                          const WindowPlacement& placement, bool sizeable);

// A position off the screen goes to (0, 0); a size below 30 x 20 or beyond the screen becomes the screen's.
WindowPlacement ClampToScreen(WindowPlacement placement, int screenWidth, int screenHeight);

// The kinds of control whose value is kept; any other control is neither saved nor restored.
enum class ControlKind {
    CheckBox,       // and radio buttons: ".Checked"
    ComboBox,       // ".ItemIndex"
    Label,          // ".Caption"
    Edit,           // ".Text"
    PanelLeftRight, // a panel aligned left or right: ".Width"
    PanelTopBottom, // a panel aligned top or bottom: ".Height"
    DateTimePicker, // ".DateTime"
    PageControl,    // ".TabIndex"
    ListView,       // ".Columns<i>.Width" per column
};

// The key of a control's value; for a list view, of column `column`'s width.
std::string ControlStateKey(ControlKind kind, const std::string& controlName, int column = 0);

inline constexpr int kDefaultItemIndex = 0;
inline constexpr int kDefaultTabIndex = 0;
inline constexpr int kDefaultPanelExtent = 200;
inline constexpr int kDefaultColumnWidth = 120;

// A stored combo box index is applied only when it lies within -1 .. count - 1.
bool ItemIndexApplies(long long index, int itemCount);
// A stored column width below 10 or above the screen width - 10 gives the default width.
int ColumnWidthToApply(long long stored, int screenWidth);

} // namespace brellis
