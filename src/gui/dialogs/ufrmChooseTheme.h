// The theme library dialog: pick a saved theme to load, or name one to save, with a preview of the selected
// theme's 16 loops; saved themes can be deleted here. It returns the chosen name; the caller loads or saves.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brellis {

class GanttChart;
class TIDataTest;

class TfrmChooseTheme : public QDialog {
    Q_OBJECT

public:
    TfrmChooseTheme(TIDataTest& store, QWidget* parent = nullptr);

    // 0 load, 1 save; set before showing. Any other value raises "Unknown Choose Type." when shown.
    int Tag = 0;
    // Set before showing: the name to offer (the last one loaded or saved); after OK: the chosen name.
    std::string ThemeName;

    // Captions by the tag and the list filled; exec() calls it too.
    void Prepare();
    int exec() override;
    // The operator's actions, callable from tests.
    void btnOkClick();
    void btnDeleteClick();
    void RefreshList();
    void SelectionChanged();

    QLabel* lblThemeName;
    QLineEdit* edtName;
    QGroupBox* gpThemes;
    QListWidget* lbThemes;
    QLabel* lblLastModified;
    QLabel* lblLastModifiedDate;
    QLabel* lblLastModifiedTime;
    QPushButton* btnDelete;
    QGroupBox* gbTheme;
    QLabel* lblLoop;
    std::array<QLabel*, 16> loopLabels{};
    GanttChart* chtThemes;
    QLabel* lblIsLamps;
    std::array<QCheckBox*, 16> cbControlLamps{};
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceRowLabels();

    TIDataTest& store_;
    int lastPointed_ = -1;
};

} // namespace brellis
