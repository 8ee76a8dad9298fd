#include "ui/wayland.h"

#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cohensf2::ui {

namespace {
// Just enough of libwayland-client, loaded at run time (Qt's Wayland
// plugin loads it anyway), to list a compositor's globals and to keep a
// connection of our own to it.
struct WaylandClient {
    void* library = nullptr;
    void* (*connect)(const char*) = nullptr;
    void (*disconnect)(void*) = nullptr;
    int (*roundtrip)(void*) = nullptr;
    int (*get_fd)(void*) = nullptr;
    void* (*marshal_constructor)(void*, std::uint32_t, const void*, ...) = nullptr;
    int (*add_listener)(void*, void (**)(), void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    const void* registry_interface = nullptr;

    bool Load() {
        library = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        const auto symbol = [this](const char* name) { return ::dlsym(library, name); };
        connect = reinterpret_cast<decltype(connect)>(symbol("wl_display_connect"));
        disconnect = reinterpret_cast<decltype(disconnect)>(symbol("wl_display_disconnect"));
        roundtrip = reinterpret_cast<decltype(roundtrip)>(symbol("wl_display_roundtrip"));
        get_fd = reinterpret_cast<decltype(get_fd)>(symbol("wl_display_get_fd"));
        marshal_constructor = reinterpret_cast<decltype(marshal_constructor)>(symbol("wl_proxy_marshal_constructor"));
        add_listener = reinterpret_cast<decltype(add_listener)>(symbol("wl_proxy_add_listener"));
        destroy = reinterpret_cast<decltype(destroy)>(symbol("wl_proxy_destroy"));
        registry_interface = symbol("wl_registry_interface");
        return connect && disconnect && roundtrip && get_fd && marshal_constructor && add_listener && destroy &&
               registry_interface;
    }
    ~WaylandClient() {
        if (library != nullptr) ::dlclose(library);
    }
};

// A compositor that starts its client hands it a connected socket in
// WAYLAND_SOCKET, which the first connect takes over: that one is Qt's.
bool SocketIsHandedOver() { return !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"); }

extern "C" void NoteGlobal(void* data, void*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
extern "C" void IgnoreGlobalRemoved(void*, void*, std::uint32_t) {}

// Whether the Wayland compositor Qt would use offers no seat at all (no
// keyboard, no pointer): weston's headless backend, kiosks, some remote
// sessions. False where that cannot be asked.
bool WaylandHasNoSeat() {
    if (SocketIsHandedOver()) return false;
    WaylandClient wl;
    if (!wl.Load()) return false;
    void* display = wl.connect(nullptr);
    if (display == nullptr) return false;
    constexpr std::uint32_t kGetRegistry = 1;
    void* registry = wl.marshal_constructor(display, kGetRegistry, wl.registry_interface, nullptr);
    bool seat = false;
    bool asked = false;
    if (registry != nullptr) {
        static void (*listener[])() = {reinterpret_cast<void (*)()>(NoteGlobal),
                                       reinterpret_cast<void (*)()>(IgnoreGlobalRemoved)};
        asked = wl.add_listener(registry, listener, &seat) == 0 && wl.roundtrip(display) >= 0;
        wl.destroy(registry);
    }
    wl.disconnect(display);
    return asked && !seat;
}
}  // namespace

void GuardAgainstASeatlessWayland() {
    // Qt's Wayland input context asks the seat's text input for the
    // direction of every empty edit box it draws, and with no seat at all
    // it crashes there. With no seat there is no keyboard, and so nothing
    // for an input method to do: none is loaded.
    if (!qEnvironmentVariableIsEmpty("QT_IM_MODULE")) return;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland_first = platform.startsWith("wayland");
    const bool wayland_fallback = platform.contains("wayland") && qEnvironmentVariableIsEmpty("DISPLAY");
    if ((wayland_first || wayland_fallback) && WaylandHasNoSeat()) qputenv("QT_IM_MODULE", "none");
}

namespace {
// The watch: our own connection to the compositor, in the process that
// opened it (a forked child's _exit is its own), and what to run before
// ending with 0. Written once, before the event loop runs.
pid_t g_watching_pid = 0;
int g_watch_fd = -1;
void (*g_tidy)() = nullptr;
// The _exit this one stands in front of (the C library's, or a
// sanitizer's), found once at start.
void (*const g_next_exit)(int) = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_NEXT, "_exit"));
constexpr long kProofNanoseconds = 1000000000;

long long MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Whether the compositor itself has gone: the watch connection reads its
// end of file within kProofNanoseconds. Its bytes are dropped, as nothing
// else reads it. Only async-signal-safe calls.
bool CompositorProvenGone() {
    if (g_watch_fd < 0 || ::getpid() != g_watching_pid) return false;
    const long long deadline = MonotonicNanoseconds() + kProofNanoseconds;
    char scratch[256];
    for (long long left = kProofNanoseconds; left > 0; left = deadline - MonotonicNanoseconds()) {
        pollfd watch{g_watch_fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left / 1000000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::recv(g_watch_fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE))) return true;
        if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
    return false;
}
}  // namespace

void EndWithZeroWhenTheCompositorIsGone(void (*tidy)()) {
    if (g_watch_fd >= 0 || SocketIsHandedOver()) return;
    WaylandClient wl;
    if (!wl.Load()) return;
    void* display = wl.connect(nullptr);
    if (display == nullptr) return;
    g_tidy = tidy;
    g_watching_pid = ::getpid();
    g_watch_fd = wl.get_fd(display);
    // The connection, and with it its library, stay for the whole run.
    wl.library = nullptr;
}

}  // namespace cohensf2::ui

// Every _exit of the program, Qt's included, comes here first (the program
// exports this one). It changes only the status of an end that the
// compositor's end caused.
extern "C" [[noreturn]] void _exit(int status) {
    using namespace cohensf2::ui;
    if (CompositorProvenGone()) {
        if (g_tidy != nullptr) g_tidy();
        status = 0;
    }
    if (g_next_exit != nullptr) g_next_exit(status);
    for (;;) ::syscall(SYS_exit_group, status);
}
