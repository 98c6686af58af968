#pragma once

// No Xlib header here (see XErrorHandler.h): the X types stay inside XInput.cpp.

namespace lumora::test
{
/**
    Real input through the X server's XTest extension, on a connection of its own to the display
    the test runs on. The server moves its pointer and sends the events to the window under it (or
    with the keyboard focus), as it would a user's.

    Coordinates are the server's (physical pixels of the root window). Every call waits until the
    server has handled the request.
*/
class XInput
{
public:
    /** Opens the connection; isAvailable() says whether it and XTest are there. */
    XInput();
    ~XInput();

    bool isAvailable() const noexcept { return display != nullptr && hasXTest; }

    /** Whether the window (an X window id) is mapped and viewable. */
    bool isViewable (unsigned long window) const;

    /** Moves the pointer to a point of the screen. */
    bool movePointer (int x, int y);

    /** Presses or releases a mouse button (1 left, 2 middle, 3 right) where the pointer is. */
    bool mouseButton (int button, bool down);

    /** Presses or releases a key given by its key-symbol name ("Return", "Escape", "a", "Shift_L"). */
    bool key (const char* keysymName, bool down);

    XInput (const XInput&) = delete;
    XInput& operator= (const XInput&) = delete;

private:
    void* display = nullptr; // Display*
    bool hasXTest = false;
};

} // namespace lumora::test
