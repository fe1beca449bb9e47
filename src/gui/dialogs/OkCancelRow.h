// The "确  认" / "取  消" pair at the foot of the program's input dialogs: OK the default button, both
// centred in one row.
#pragma once

class QBoxLayout;
class QPushButton;
class QWidget;

namespace brellis {

// Makes btnOk and btnCancel on the dialog and returns the row that holds them.
QBoxLayout* MakeOkCancelRow(QWidget* dialog, QPushButton*& btnOk, QPushButton*& btnCancel);

} // namespace brellis
