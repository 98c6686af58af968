// Runs through run-xvfb.sh: proves that display tests get their own X server with the screen
// the runner asks for, and that the tolerant error handler keeps a test alive through X errors.

#include "XErrorHandler.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, ...) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdlib>
#include <memory>

namespace lumora::test
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    DisplayPtr display (XOpenDisplay (nullptr));
    EXPECT_NE (display, nullptr) << "cannot open DISPLAY=" << (name != nullptr ? name : "(unset)");
    return display;
}

TEST (Display, ServerHasTheRunnersScreen)
{
    const DisplayPtr display = openDisplay();
    ASSERT_NE (display, nullptr);

    const int screen = DefaultScreen (display.get());
    EXPECT_EQ (DisplayWidth (display.get(), screen), 1920);
    EXPECT_EQ (DisplayHeight (display.get(), screen), 1080);
    EXPECT_EQ (DefaultDepth (display.get(), screen), 24);
}

TEST (Display, ErrorHandlerRecordsAnErrorAndTheConnectionCarriesOn)
{
    const DisplayPtr display = openDisplay();
    ASSERT_NE (display, nullptr);
    Display* const x = display.get();

    const ScopedXErrorHandler errors;

    // A window id no client created: the server answers BadWindow, which would end the process
    // under Xlib's default handler.
    const Window bogus = 0x1fffffff;
    XMapWindow (x, bogus);
    XSync (x, False);

    ASSERT_EQ (errors.errorCount(), 1);
    EXPECT_EQ (errors.lastError().errorCode, BadWindow);
    EXPECT_EQ (errors.lastError().requestCode, X_MapWindow);
    EXPECT_EQ (errors.lastError().resourceId, bogus);

    // The connection is still good for real work.
    const Window window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow (x, window);
    XWindowAttributes attributes{};
    ASSERT_NE (XGetWindowAttributes (x, window, &attributes), 0);
    EXPECT_EQ (attributes.width, 64);
    EXPECT_EQ (attributes.height, 48);
    XDestroyWindow (x, window);
    XSync (x, False);
    EXPECT_EQ (errors.errorCount(), 1);
}

TEST (Display, NestedErrorHandlersRecordInTheInnermostAndRestoreOnExit)
{
    const DisplayPtr display = openDisplay();
    ASSERT_NE (display, nullptr);
    Display* const x = display.get();

    const auto provokeError = [x]
    {
        XMapWindow (x, 0x1ffffffe);
        XSync (x, False);
    };

    const XErrorHandler before = XSetErrorHandler (nullptr); // reads the current one
    XSetErrorHandler (before);

    {
        const ScopedXErrorHandler outer;
        {
            const ScopedXErrorHandler inner;
            provokeError();
            EXPECT_EQ (inner.errorCount(), 1);
            EXPECT_EQ (outer.errorCount(), 0);
        }

        provokeError();
        EXPECT_EQ (outer.errorCount(), 1);
    }

    const XErrorHandler after = XSetErrorHandler (nullptr);
    XSetErrorHandler (after);
    EXPECT_EQ (after, before);
}

} // namespace
} // namespace lumora::test
