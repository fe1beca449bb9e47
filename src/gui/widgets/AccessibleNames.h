// Names for screen readers where a control has no label of its own: a button or a box in a row of a grid
// is announced with its row's caption ("读取 方案的选择顺序", "六 周末设置"), an input with it, and buttons of
// one window that would still sound alike take the title of their group.
#pragma once

class QWidget;

namespace brellis {

// Call once the controls of `root` are built; names set by hand are kept.
void NameControlsFromRows(QWidget* root);

} // namespace brellis
