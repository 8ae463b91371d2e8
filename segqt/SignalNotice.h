#pragma once

#include <QObject>
#include <array>
#include <csignal>
#include <cstddef>

class QSocketNotifier;

namespace segqt {

class WindowPump;

// The signals by which a session ends a program (SIGTERM at a shutdown, SIGHUP when its
// terminal or session goes, SIGINT from Ctrl+C) end it as the window's close box does: the
// operation under way stops at its next pump, so that its trap closes and trims every file, and
// then the program ends with 128 + the signal, at once when nothing runs. The handler only
// writes the signal's number into a pipe; the event loop reads it. A second signal of the same
// kind ends the program at once, for a program that no longer gets to its pump.
//
// One at a time in a process: the handlers are the process's. The former ones come back when
// the notice goes.
class SignalNotice : public QObject {
    Q_OBJECT

public:
    // Watches the signals from now on, stopping `pump` when one comes. Where the pipe or a
    // handler cannot be had, says so on stderr and leaves the signals as they were.
    explicit SignalNotice(WindowPump& pump);
    SignalNotice(const SignalNotice&) = delete;
    SignalNotice& operator=(const SignalNotice&) = delete;
    ~SignalNotice() override;

    // The first signal that came, 0 while none did.
    int Signal() const { return signal_; }

private:
    void Take();
    void Restore() noexcept;

    static constexpr std::array<int, 3> Watched{SIGTERM, SIGHUP, SIGINT};

    WindowPump& pump_;
    std::array<int, 2> pipe_{-1, -1};
    std::array<struct sigaction, Watched.size()> former_{};
    std::size_t installed_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;
};

} // namespace segqt
