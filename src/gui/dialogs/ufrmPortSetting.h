// The port settings dialog shown before a serial port is opened: port name, baud rate, parity, data bits
// and stop bits.
#pragma once

#include <QDialog>

#include "dialogs/DialogService.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace brellis {

class TfrmPortSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPortSetting(QWidget* parent = nullptr);

    // The caller sets the values, runs the dialog and reads them back when it closed with OK.
    PortDialogValues Values;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOk();

    QLabel* lblPortName;
    QLabel* lblBaudRate;
    QLabel* lblParity;
    QLabel* lblByteSize;
    QLabel* lblStopBits;
    QComboBox* cmbPortName;
    QComboBox* cmbBaudRate;
    QComboBox* cmbParity;
    QComboBox* cmbByteSize;
    QComboBox* cmbStopBits;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace brellis
