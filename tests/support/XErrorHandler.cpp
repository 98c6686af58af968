#include "XErrorHandler.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace lumora::test
{
struct ScopedXErrorHandler::Handler
{
    // The innermost live instance; touched only on the thread that uses Xlib.
    static ScopedXErrorHandler*& active() noexcept
    {
        static ScopedXErrorHandler* instance = nullptr;
        return instance;
    }

    static int handle (Display*, XErrorEvent* event)
    {
        const XErrorRecord record{event->error_code, event->request_code, event->minor_code, event->resourceid};

        if (auto* self = active())
        {
            self->last = record;
            ++self->errors;
        }

        std::fprintf (stderr, "X error tolerated: error %d, request %d.%d, resource 0x%lx\n", record.errorCode,
                      record.requestCode, record.minorCode, record.resourceId);
        return 0;
    }
};

ScopedXErrorHandler::ScopedXErrorHandler() noexcept
    : previousInstance (Handler::active()),
      previousHandler (reinterpret_cast<OpaqueFunction> (XSetErrorHandler (&Handler::handle)))
{
    Handler::active() = this;

    // A test's own Xvfb has no window manager, so the window manager's state atom does not exist
    // until someone makes it; JUCE's windowing, started after this, would otherwise raise an error
    // at each visibility check of a window.
    if (Display* display = XOpenDisplay (nullptr))
    {
        XInternAtom (display, "WM_STATE", False);
        XCloseDisplay (display);
    }
}

ScopedXErrorHandler::~ScopedXErrorHandler()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    Handler::active() = previousInstance;
}

} // namespace lumora::test
