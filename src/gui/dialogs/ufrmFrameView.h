// "解析": one frame of the data monitor taken apart: its bytes, address, kind, item with its name, payload
// and check value, and for a reply every field the decoder sets from it, as brellis-cli decode prints them.
#pragma once

#include <QDialog>

#include "app/MonitorHistory.h"

class QFormLayout;
class QLabel;

namespace brellis {

class TfrmFrameView : public QDialog {
    Q_OBJECT

public:
    TfrmFrameView(const MonitorEntry& entry, QWidget* parent = nullptr);

private:
    QLabel* AddRow(QFormLayout* form, const char* caption, const char* name, const QString& text);
};

} // namespace brellis
