#include "segqt/SignalNotice.h"

#include "segqt/WindowPump.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace segqt {
namespace {

// The pipe's writing end, for the handler; -1 while no notice watches.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void NoteSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe holds a signal already, which is all the loop needs to know.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

void Warn(const char* what, int error) {
    std::fprintf(stderr, "%s: %s: %s; a signal ends the program without closing its files\n",
                 program_invocation_short_name, what, std::strerror(error));
}

} // namespace

SignalNotice::SignalNotice(WindowPump& pump) : pump_(pump) {
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        Warn("cannot make a pipe for signals", errno);
        pipe_ = {-1, -1};
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalNotice::Take);
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    // Calls the signal interrupts go on; the second signal of a kind takes its default.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (; installed_ < Watched.size(); ++installed_) {
        if (::sigaction(Watched[installed_], &action, &former_[installed_]) != 0) {
            Warn("cannot handle a signal", errno);
            Restore();
            return;
        }
    }
}

SignalNotice::~SignalNotice() {
    Restore();
}

void SignalNotice::Restore() noexcept {
    while (installed_ > 0) {
        --installed_;
        ::sigaction(Watched[installed_], &former_[installed_], nullptr);
    }
    writeEnd = -1;
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : pipe_) {
        if (fd >= 0) {
            ::close(fd); // a pipe loses nothing on close
            fd = -1;
        }
    }
}

void SignalNotice::Take() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        if (signal_ == 0) {
            signal_ = byte;
        }
    }
    if (signal_ == 0) {
        return;
    }
    pump_.RequestStop(signal_ == SIGTERM  ? "the program was ended by SIGTERM"
                      : signal_ == SIGHUP ? "the program was ended by SIGHUP"
                                          : "the program was ended by SIGINT");
    // Leaves the main loop once the operation under way, if any, has returned to it.
    QCoreApplication::exit(128 + signal_);
}

} // namespace segqt
