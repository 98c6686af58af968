/*
 * Reads pixels and window positions from the X server and sends it made-up pointer and key input.
 * The public functions work on short-lived display connections of their own, closed before they
 * return. The Xlib error handler is the state they share, as it belongs to the whole process: the
 * reading and searching functions swap it for a silent one and put the previous one back. The
 * pointer drag and the key press flush each event and then call betweenSteps, so that the
 * receiving side can handle it before the next.
 */
#include "WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>

namespace
{
// Xlib ignores the returned value. Returning at all is what matters, since its default handler
// ends the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

int logXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "lumora-host: X error %d on request %d.%d (resource 0x%lx) ignored\n",
                  (int) event->error_code, (int) event->request_code, (int) event->minor_code, event->resourceid);
    return 0;
}

/** The display, with the X test extension; nullptr without either. */
Display* openTestDisplay()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return nullptr;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return nullptr;
    }

    return display;
}

/** The window's title, from _NET_WM_NAME or WM_NAME (JUCE gives WM_NAME as UTF-8, which
    XFetchName does not read). */
std::string windowTitle (Display* display, Window window)
{
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"})
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        // The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read. A
        // property the window lacks still gives Success, but with format 0 and no text, so the
        // loop goes on to the next name.
        if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType,
                                &type, &format, &count, &after, &data) != Success)
            continue;

        std::string title;

        // Format 8 means the property is made of bytes, and count is then the length in bytes.
        if (data != nullptr && format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);

        if (data != nullptr)
            XFree (data);

        if (!title.empty())
            return title;
    }

    return {};
}
} // namespace

bool readWindowPixels (unsigned long window, int width, int height, std::vector<std::uint32_t>& pixels)
{
    if (window == 0 || width <= 0 || height <= 0)
        return false;

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // A window that went away meanwhile gives an error, not the end of the host.
    const auto previousHandler = XSetErrorHandler (ignoreXError);
    XSync (display, False);

    // For a window that is gone or not viewable the server answers with an error; the silent
    // handler swallows it and XGetImage returns null.
    XImage* image =
        XGetImage (display, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    const bool ok = image != nullptr;

    if (ok)
    {
        // The caller's vector is replaced only once an image has arrived; after a failed read it
        // keeps its old contents.
        pixels.assign ((size_t) width * (size_t) height, 0);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                // Rows follow each other without padding: at width 4, the pixel x = 1, y = 2 goes
                // to index 9. With the masks 0xFF0000, 0xFF00 and 0xFF, a pixel 0x336699 is stored
                // as 0xFF336699.
                pixels[(size_t) y * (size_t) width + (size_t) x] =
                    0xFF000000u | (std::uint32_t) (((p & image->red_mask) >> 16) << 16) |
                    (std::uint32_t) (((p & image->green_mask) >> 8) << 8) | (std::uint32_t) (p & image->blue_mask);
            }

        XDestroyImage (image);
    }

    // Waits until the server has handled every request, so that a late error still meets the
    // silent handler and not the restored one.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return ok;
}

bool readScreenPixels (int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    width = DisplayWidth (display, DefaultScreen (display));
    height = DisplayHeight (display, DefaultScreen (display));
    // The root window's id belongs to the server, not to this connection, so it stays usable on
    // the one readWindowPixels() opens.
    XCloseDisplay (display);
    return readWindowPixels ((unsigned long) root, width, height, pixels);
}

void tolerateXErrors()
{
    XSetErrorHandler (logXError);

    // Where no window manager runs, its state atom may not exist yet; JUCE then asks for a
    // property named None at each visibility check of a window (an error and a round trip each).
    if (Display* display = XOpenDisplay (nullptr))
    {
        // False asks the server to create the atom if it is missing. An atom outlives the
        // connection that made it, so JUCE's later lookup finds it.
        XInternAtom (display, "WM_STATE", False);
        XCloseDisplay (display);
    }
}

bool dragWithPointer (int startX, int startY, int endX, int endY, const std::function<void()>& betweenSteps)
{
    Display* display = openTestDisplay();

    if (display == nullptr)
        return false;

    auto moveTo = [&] (int x, int y)
    {
        // Screen -1 means the one the pointer is on. Xlib buffers requests, so without the flush
        // the move could still be unsent while betweenSteps runs.
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
        betweenSteps();
    };

    moveTo (startX, startY);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    betweenSteps();

    // A click (no distance) moves nowhere between press and release.
    const int steps = startX == endX && startY == endY ? 0 : 8;

    // Multiplying before dividing keeps rounding from adding up and lands the last step on the end
    // point: from 10 to 30, x takes 12, 15, 17, 20, 22, 25, 27, 30.
    for (int i = 1; i <= steps; ++i)
        moveTo (startX + (endX - startX) * i / steps, startY + (endY - startY) * i / steps);

    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    betweenSteps();
    XCloseDisplay (display);
    return true;
}

bool focusWindow (unsigned long window)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XSetInputFocus (display, (Window) window, RevertToParent, CurrentTime);
    // Returns only after the server has handled the focus request, so input sent next comes after
    // it.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

void nudgePointer()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    XTestFakeRelativeMotionEvent (display, 1, 0, CurrentTime);
    XTestFakeRelativeMotionEvent (display, -1, 0, CurrentTime);
    XFlush (display);
    XCloseDisplay (display);
}

bool findWindowByTitle (const char* title, unsigned long& found, int& screenX, int& screenY, int& width, int& height)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto previousHandler = XSetErrorHandler (ignoreXError);
    const Window root = DefaultRootWindow (display);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool ok = false;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
    {
        // The topmost match: children come bottom to top.
        for (unsigned int i = count; i-- > 0 && !ok;)
        {
            XWindowAttributes attributes;

            // A window can vanish between the tree query and this call; it then gives 0 and is
            // skipped, as are windows that are not shown.
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
                windowTitle (display, children[i]) != title)
                continue;

            Window child = 0;
            // Translates the window's own origin into root coordinates, which gives its place on
            // the screen. Without a match none of the outputs is written.
            ok = XTranslateCoordinates (display, children[i], root, 0, 0, &screenX, &screenY, &child) != 0;
            found = children[i];
            width = attributes.width;
            height = attributes.height;
        }

        if (children != nullptr)
            XFree (children);
    }

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return ok;
}

bool clickWithPointer (int x, int y, const std::function<void()>& betweenSteps)
{
    // Equal start and end points make the drag take no steps: one move, the press, then the
    // release.
    return dragWithPointer (x, y, x, y, betweenSteps);
}

bool pressKey (const char* keyName, bool press, bool release, const std::function<void()>& betweenSteps)
{
    Display* display = openTestDisplay();

    if (display == nullptr)
        return false;

    const KeySym symbol = XStringToKeysym (keyName);
    // A keysym that no key of the current layout produces gives code 0 too, so it fails the same
    // way as an unknown name.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode (display, symbol);

    if (code == 0)
    {
        XCloseDisplay (display);
        return false;
    }

    // The press comes first, then the release. With press alone the key is left down for a later
    // call to release; with neither, nothing is sent and the result is still true.
    for (const bool down : {true, false})
    {
        if (down ? !press : !release)
            continue;

        XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
        XFlush (display);
        betweenSteps();
    }
    XCloseDisplay (display);
    return true;
}
