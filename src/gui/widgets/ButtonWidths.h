// Push buttons keep the style's comfortable width while there is room, and give it up down to their text on
// a small screen, so that a window of many short "读取"/"写入" buttons fits 1024 pixels without cutting the
// labels beside them.
#pragma once

class QWidget;

namespace brellis {

// Lowers the minimum width of every push button under `root` to what its text needs.
void LetButtonsGiveWay(QWidget* root);

} // namespace brellis
