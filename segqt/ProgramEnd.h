#pragma once

namespace segqt {

// Ends the process with `status` where the application's teardown could keep it alive after its
// window has gone: on Wayland, where Qt's plugin (6.8 at least) may wait for ever on its
// event threads when it closes the display connection, one of them left waiting for a read that
// the other, stopped just after it was handed that read, never makes. Nothing is left to hand
// over there: the compositor drops the windows and the clipboard with the connection. Elsewhere
// it returns, and the teardown runs (an X11 program hands its clipboard to the desktop's keeper).
// Called once the window and what it used are gone, the QApplication still there.
void EndBeforeDisplayTeardown(int status);

} // namespace segqt
