#pragma once

class QWidget;

namespace segqt {

// Makes Return and keypad Enter press a focused push button of `window`, just as Space does,
// whatever the desktop. Qt leaves that to the platform theme, which allows it under GNOME alone;
// a button of a plain window is never a default button, so Return would do nothing elsewhere.
// Text boxes are left alone: Return in a box still presses nothing. Call it once the window's
// buttons exist.
void PressButtonsWithReturn(QWidget& window);

} // namespace segqt
