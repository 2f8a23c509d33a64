// The server's keymap, read at start and again whenever it changes: a virtual keyboard
// (wtype, an on-screen keyboard) brings a keymap of its own, and XWayland switches to the
// keymap of whichever keyboard types.
#include <X11/XKBlib.h>

#include <vector>

#include "x11_keycodes.h"
#include "x11_state.h"

void X11ReadKeymap() {
    X11State& x = X11();
    std::vector<X11KeymapKey> keys;
    XkbDescPtr keymap = XkbGetMap(x.display, XkbKeySymsMask, XkbUseCoreKbd);
    if (keymap && XkbGetNames(x.display, XkbKeyNamesMask, keymap) == Success && keymap->names &&
        keymap->names->keys) {
        for (int keycode = keymap->min_key_code; keycode <= keymap->max_key_code; ++keycode) {
            X11KeymapKey key{};
            key.keycode = static_cast<unsigned>(keycode);
            for (int i = 0; i < XkbKeyNameLength && keymap->names->keys[keycode].name[i]; ++i)
                key.name[i] = keymap->names->keys[keycode].name[i];
            key.keysym = XkbKeyNumSyms(keymap, keycode) ? XkbKeySymEntry(keymap, keycode, 0, 0) : 0;
            keys.push_back(key);
        }
    }
    if (keymap) XkbFreeKeyboard(keymap, 0, True);
    // A server that tells nothing of its keys: by keycode, as a physical keyboard's.
    if (keys.empty()) keys.push_back({38, "AC01", 0});
    X11KeyPlaces(keys.data(), static_cast<int>(keys.size()), x.keyPlaces);
}

void X11WatchKeymap() {
    X11State& x = X11();
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(x.display, &opcode, &x.xkbEventBase, &error, &major, &minor)) {
        x.xkbEventBase = -1;
    } else {
        const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(x.display, XkbUseCoreKbd, changes, changes);
        const unsigned long names = XkbKeyNamesMask;
        XkbSelectEventDetails(x.display, XkbUseCoreKbd, XkbNamesNotify, names, names);
    }
    X11ReadKeymap();
}
