// Saving and restoring a window's placement and single controls' values in the settings file, one section
// per window class ("PropertyOf" + class name without namespace + "_0"). The functions without a file name
// use the program's settings file; all of them do nothing when the file name is empty, and the control
// functions also do nothing without a window or a control.
//
// Kept per control: QCheckBox and QRadioButton (checked), QComboBox (index), QLabel (text), QLineEdit
// (text), QDateTimeEdit (value), QTabWidget (current tab), QTreeView and QTableView with their subclasses
// (every column's width). Any other widget counts as a panel when it carries the dynamic property "align"
// set to "left" or "right" (its width is kept) or "top" or "bottom" (its height is kept); inside a
// QSplitter the splitter's share is set, elsewhere the widget is resized. Other controls are left alone.
//
// A window whose size is fixed, or that has no frame, keeps its position only. Sizes are client sizes,
// positions those of the frame. A write that fails (a folder that cannot be written) is logged and
// otherwise ignored: keeping a window's place is never worth stopping the program.
#pragma once

#include <string>

class QWidget;

namespace brellis {

void RestoreWindowState(QWidget* window);
void SaveWindowState(QWidget* window);
void RestoreControlState(QWidget* window, QWidget* control);
void SaveControlState(QWidget* window, QWidget* control);

void RestoreWindowState(QWidget* window, const std::string& settingsFile);
void SaveWindowState(QWidget* window, const std::string& settingsFile);
void RestoreControlState(QWidget* window, QWidget* control, const std::string& settingsFile);
void SaveControlState(QWidget* window, QWidget* control, const std::string& settingsFile);

// The window's class name without its namespace: the main window's is "TfrmTest".
std::string WindowClassName(const QWidget* window);

} // namespace brellis
