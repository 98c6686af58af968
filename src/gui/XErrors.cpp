#include "gui/XErrors.h"

#include "platform/Log.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace gui
{
namespace
{
namespace x_errors
{
std::atomic<int> errorCount{0};

int logAndCarryOn (Display*, XErrorEvent* event)
{
    ++errorCount;
    platform::log ("X error " + juce::String ((int) event->error_code) + " on request " +
                   juce::String ((int) event->request_code) + "." + juce::String ((int) event->minor_code) +
                   " (resource 0x" + juce::String::toHexString ((juce::int64) event->resourceid) +
                   "): ignored, carrying on");
    return 0;
}

struct State
{
    std::mutex lock;
    int users = 0;
    bool installedByUs = false;
};

State& state()
{
    static State s;
    return s;
}

/** Makes the window manager's state atom exist on the server where no window manager made it
    (a bare Xvfb). JUCE looks that atom up once, when its windowing starts, and without it asks
    for a property named None whenever it checks whether a window is minimised (each visibility
    check of a window on the desktop): an X error and a round trip each, thousands a second while
    a menu is open. */
void internWindowStateAtom()
{
    if (Display* display = XOpenDisplay (nullptr))
    {
        XInternAtom (display, "WM_STATE", False);
        XCloseDisplay (display);
    }
}

/** The handler in place now, and Xlib's own; Xlib reports its own when a null one is set. */
XErrorHandler currentHandler (XErrorHandler& xlibDefault)
{
    const auto current = XSetErrorHandler (nullptr);
    xlibDefault = XSetErrorHandler (current);
    return current;
}
} // namespace x_errors
} // namespace

ScopedTolerantXErrors::ScopedTolerantXErrors()
{
    auto& s = x_errors::state();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (s.users++ > 0)
        return;

    x_errors::internWindowStateAtom();
    XErrorHandler xlibDefault = nullptr;

    if (x_errors::currentHandler (xlibDefault) == xlibDefault)
    {
        XSetErrorHandler (&x_errors::logAndCarryOn);
        s.installedByUs = true;
    }
}

ScopedTolerantXErrors::~ScopedTolerantXErrors()
{
    auto& s = x_errors::state();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (--s.users > 0 || !s.installedByUs)
        return;

    s.installedByUs = false;
    XErrorHandler xlibDefault = nullptr;

    // Another handler set meanwhile stays; only ours is taken out.
    if (x_errors::currentHandler (xlibDefault) == &x_errors::logAndCarryOn)
        XSetErrorHandler (nullptr);
}

bool ScopedTolerantXErrors::isInstalled()
{
    XErrorHandler xlibDefault = nullptr;
    return x_errors::currentHandler (xlibDefault) == &x_errors::logAndCarryOn;
}

int ScopedTolerantXErrors::getErrorCount() noexcept
{
    return x_errors::errorCount.load();
}
} // namespace gui
