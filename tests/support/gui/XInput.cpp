/*
 * Drives the pointer, buttons and keys through XTest and asks the server whether a window can be
 * seen. The constructor opens the connection and looks for XTest once; the sending methods return
 * false without both, while isViewable() needs only the connection. A true result means the
 * request was sent and synced, not that a window reacted.
 */
#include "gui/XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lumora::test
{

namespace
{
Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}
} // namespace

XInput::XInput()
{
    auto* x = XOpenDisplay (nullptr);
    display = x;

    if (x == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasXTest = XTestQueryExtension (x, &eventBase, &errorBase, &major, &minor) != 0;
}

XInput::~XInput()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

bool XInput::isViewable (unsigned long window) const
{
    if (display == nullptr || window == 0)
        return false;

    XWindowAttributes attributes{};

    if (XGetWindowAttributes (asDisplay (display), (Window) window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
}

bool XInput::movePointer (int x, int y)
{
    if (!isAvailable())
        return false;

    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent (asDisplay (display), -1, x, y, CurrentTime);
    XSync (asDisplay (display), False);
    return true;
}

bool XInput::mouseButton (int button, bool down)
{
    if (!isAvailable())
        return false;

    XTestFakeButtonEvent (asDisplay (display), (unsigned int) button, down ? True : False, CurrentTime);
    XSync (asDisplay (display), False);
    return true;
}

bool XInput::key (const char* keysymName, bool down)
{
    if (!isAvailable())
        return false;

    const auto keysym = XStringToKeysym (keysymName);

    if (keysym == NoSymbol)
        return false;

    // Only the key is found, not its shift state: on a usual layout "A" and "a" give the same
    // keycode, so Shift needs its own call.
    const auto keycode = XKeysymToKeycode (asDisplay (display), keysym);

    if (keycode == 0)
        return false;

    XTestFakeKeyEvent (asDisplay (display), keycode, down ? True : False, CurrentTime);
    XSync (asDisplay (display), False);
    return true;
}

} // namespace lumora::test
