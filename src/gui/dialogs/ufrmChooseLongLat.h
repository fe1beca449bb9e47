// The region dialog "请选择您所在的地区": the places of the region table, grouped by province, to take a
// longitude and latitude from. It keeps its size and position between runs.
#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brellis {

class TIDataTest;

class TfrmChooseLongLat : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseLongLat(const TIDataTest& store, QWidget* parent = nullptr);
    ~TfrmChooseLongLat() override;

    double Longitude = 0;
    double Latitude = 0;

    // Fills the tree from the region table; false (after "数据错误.") when the table does not read.
    bool Fill();
    int exec() override;

private:
    void btnOkClick();

    const TIDataTest& store_;
    QTreeWidget* tvLongLat;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace brellis
