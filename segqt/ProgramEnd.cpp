#include "segqt/ProgramEnd.h"

#include <QGuiApplication>
#include <QLatin1String>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace segqt {

void EndBeforeDisplayTeardown(int status) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    if (std::fflush(nullptr) != 0) {
        std::fprintf(stderr, "%s: cannot write out what is left: %s\n",
                     program_invocation_short_name, std::strerror(errno));
    }
#if defined(__SANITIZE_ADDRESS__)
    // The leak check would have run at exit.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace segqt
