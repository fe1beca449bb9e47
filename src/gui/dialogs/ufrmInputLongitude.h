// The location dialog "区域设置": longitude, latitude, time zone and the two sun-time corrections, with
// "浏览..." to take a place from the region table.
#pragma once

#include <QDialog>

#include "dialogs/DialogService.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brellis {

class TIDataTest;

class TfrmInputLongitude : public QDialog {
    Q_OBJECT
public:
    // The region table comes from the store; without one "浏览..." is disabled.
    explicit TfrmInputLongitude(const TIDataTest* store, QWidget* parent = nullptr);

    LocationValues Values;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnBrowseClick();
    void btnOkClick();

    const TIDataTest* store_;
    QLabel* lblLongitude;
    QLineEdit* edtLongitude;
    QLabel* lblLatitude;
    QLineEdit* edtLatitude;
    QLabel* lblTimeZone;
    QComboBox* cmbTimeZone;
    QLabel* lblAdjustSunset;
    QLineEdit* edtAdjustSunSet;
    QLabel* lblAdjustSunrise;
    QLineEdit* edtAdjustSunrise;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace brellis
