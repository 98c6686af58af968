#include "WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace
{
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

    XImage* image =
        XGetImage (display, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    const bool ok = image != nullptr;

    if (ok)
    {
        pixels.assign ((size_t) width * (size_t) height, 0);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                pixels[(size_t) y * (size_t) width + (size_t) x] =
                    0xFF000000u | (std::uint32_t) (((p & image->red_mask) >> 16) << 16) |
                    (std::uint32_t) (((p & image->green_mask) >> 8) << 8) | (std::uint32_t) (p & image->blue_mask);
            }

        XDestroyImage (image);
    }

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
    XCloseDisplay (display);
    return readWindowPixels ((unsigned long) root, width, height, pixels);
}

void tolerateXErrors()
{
    XSetErrorHandler (logXError);
}

bool dragWithPointer (int startX, int startY, int endX, int endY, const std::function<void()>& betweenSteps)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return false;
    }

    auto moveTo = [&] (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
        betweenSteps();
    };

    moveTo (startX, startY);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    betweenSteps();

    constexpr int steps = 8;

    for (int i = 1; i <= steps; ++i)
        moveTo (startX + (endX - startX) * i / steps, startY + (endY - startY) * i / steps);

    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    betweenSteps();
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
