// The OK / cancel row of the input dialogs.
#include "dialogs/OkCancelRow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brellis {

// Both buttons are made with the dialog as parent, so the dialog owns them. The returned row has
// no parent and must be added to a layout by the caller. The stretches on either side keep the
// pair centred.
QBoxLayout* MakeOkCancelRow(QWidget* dialog, QPushButton*& btnOk, QPushButton*& btnCancel) {
    btnOk = new QPushButton(QString::fromUtf8("确  认"), dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("取  消"), dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    row->addStretch();
    return row;
}

} // namespace brellis
