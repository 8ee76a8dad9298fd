#include "ui/wayland.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>

namespace cohensf2::ui {

namespace {
// Just enough of libwayland-client, loaded at run time (Qt's Wayland
// plugin loads it anyway), to list a compositor's globals.
struct WaylandClient {
    void* library = nullptr;
    void* (*connect)(const char*) = nullptr;
    void (*disconnect)(void*) = nullptr;
    int (*roundtrip)(void*) = nullptr;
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
        marshal_constructor = reinterpret_cast<decltype(marshal_constructor)>(symbol("wl_proxy_marshal_constructor"));
        add_listener = reinterpret_cast<decltype(add_listener)>(symbol("wl_proxy_add_listener"));
        destroy = reinterpret_cast<decltype(destroy)>(symbol("wl_proxy_destroy"));
        registry_interface = symbol("wl_registry_interface");
        return connect && disconnect && roundtrip && marshal_constructor && add_listener && destroy &&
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
    // Works around a fault of Qt's Wayland plugin (seen with Qt 6.4 and
    // 6.8): its input context asks the seat's text input for the direction
    // of every empty edit box it draws, and with no seat at all that text
    // input does not exist and the program crashes there. With no seat
    // there is no keyboard, and so nothing for an input method to do: none
    // is loaded.
    if (!qEnvironmentVariableIsEmpty("QT_IM_MODULE")) return;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland_first = platform.startsWith("wayland");
    const bool wayland_fallback = platform.contains("wayland") && qEnvironmentVariableIsEmpty("DISPLAY");
    if ((wayland_first || wayland_fallback) && WaylandHasNoSeat()) qputenv("QT_IM_MODULE", "none");
}

}  // namespace cohensf2::ui
