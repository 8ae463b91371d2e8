#pragma once

namespace segqt {

// Chooses how the program meets a Wayland desktop, before the application is made. Where the
// compositor leaves the title bar to the client (mutter, weston: no xdg-decoration), Qt would
// draw one with minimise and maximise buttons beside a title it cuts; there, when the session
// offers Xwayland, the program runs through it, and the compositor's window manager draws a
// title bar from the window's hints (close only, the whole title), and stays on Wayland when
// X11 cannot be reached. A platform the user chose (QT_QPA_PLATFORM) always holds.
void ChooseDisplayServer();

// Whether the program's window draws its own title bar (OwnTitleBar): where it ended up on
// Wayland (X11 out of reach, or chosen by the user) and the compositor draws none. Asked once
// the application is made, after ChooseDisplayServer.
bool DrawsOwnTitleBar();

} // namespace segqt
