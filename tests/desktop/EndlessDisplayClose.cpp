// Preloaded into a program (LD_PRELOAD), its toolkit's display connection never finishes
// closing, as when Qt's Wayland plugin waits for ever on its event threads there: a program
// whose end waits for that teardown stays once its window has gone. The toolkit's connection is
// the one it made an event queue on; a connection that makes none (a look at what the compositor
// offers before the application is made) closes as always.
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <unistd.h>

struct wl_display;
struct wl_event_queue;

namespace {

std::mutex guard;
std::set<wl_display*> withQueues;

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(wl_display* display) {
    const std::lock_guard<std::mutex> lock(guard);
    withQueues.insert(display);
}

} // namespace

extern "C" {

wl_event_queue* wl_display_create_queue(wl_display* display) {
    Note(display);
    return Next<wl_event_queue* (*)(wl_display*)>("wl_display_create_queue")(display);
}

wl_event_queue* wl_display_create_queue_with_name(wl_display* display, const char* name) {
    Note(display);
    return Next<wl_event_queue* (*)(wl_display*, const char*)>("wl_display_create_queue_with_name")(
        display, name);
}

void wl_display_disconnect(wl_display* display) {
    bool endless = false;
    {
        const std::lock_guard<std::mutex> lock(guard);
        endless = withQueues.count(display) != 0;
    }
    while (endless) {
        pause();
    }
    Next<void (*)(wl_display*)>("wl_display_disconnect")(display);
}

} // extern "C"
