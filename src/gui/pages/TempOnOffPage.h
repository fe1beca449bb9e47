// The "临开设置" page: the loops a controller switches on at once and keeps on, and the loops it keeps off,
// read from and written to the controller as two loop masks.
#pragma once

#include <array>

#include "pages/Page.h"

class QCheckBox;
class QPushButton;

namespace brellis {

class TempOnOffPage : public Page {
    Q_OBJECT

public:
    explicit TempOnOffPage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override;

    QString ReadButtonName() const override { return QStringLiteral("btnReceiveLoopsAlwaysClosed"); }
    void ShowReply(int item) override;

    void btnReceiveLoopsAlwaysClosedClick();
    void btnSendLoopsAlwaysClosedClick();

private:
    std::array<QCheckBox*, 16> cbTempOn{};
    std::array<QCheckBox*, 16> cbTempOff{};
    QPushButton* btnReceiveLoopsAlwaysClosed = nullptr;
    QPushButton* btnSendLoopsAlwaysClosed = nullptr;
};

} // namespace brellis
