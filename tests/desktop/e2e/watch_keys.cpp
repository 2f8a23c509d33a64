// Prints every key press and release the X server delivers, to whichever client: "press
// 38", "release 38". Through the RECORD extension, which takes nothing from the clients
// (a watcher that selects key events on a window itself would change who gets them).
//
// usage: fenu_watch_keys   (prints "watching" once it watches)
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <cstdio>

namespace {
void Intercepted(XPointer, XRecordInterceptData* data) {
    if (data->category == XRecordFromServer && data->data_len) {
        // A core event on the wire: its type (the top bit marks a sent one), then the key.
        const int type = data->data[0] & 0x7F;
        if (type == KeyPress || type == KeyRelease) {
            std::printf("%s %d\n", type == KeyPress ? "press" : "release", data->data[1]);
            std::fflush(stdout);
        }
    }
    XRecordFreeData(data);
}
}  // namespace

int main() {
    Display* control = XOpenDisplay(nullptr);
    Display* recorded = XOpenDisplay(nullptr);
    int major = 0, minor = 0;
    if (!control || !recorded || !XRecordQueryVersion(control, &major, &minor)) return 2;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return 2;
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XSync(control, False);
    std::puts("watching");
    std::fflush(stdout);
    // Returns only when the context is disabled: the test kills the watcher.
    XRecordEnableContext(recorded, context, Intercepted, nullptr);
    return 0;
}
