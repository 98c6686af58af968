// The tolerant X error handler a plug-in process gets when its host has none: an X error becomes a
// log line and the process carries on; a handler installed before it stays in charge; the last
// user puts Xlib's own back.

#include "gui/XErrors.h"

#include "platform/Log.h"

#include "gui/GuiTest.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace
{
using lumora::test::GuiTest;

class XErrorsTest : public GuiTest
{
protected:
    /** Asks the server to map a window that does not exist and waits for its answer. */
    static void provokeError (Display* display)
    {
        XMapWindow (display, (Window) 0x1);
        XSync (display, False);
    }
};

TEST_F (XErrorsTest, ErrorsBecomeLogLinesOnlyWhereNoHandlerIsInstalled)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    // The fixture's handler is in place: it stays in charge.
    {
        const gui::ScopedTolerantXErrors tolerant;
        EXPECT_FALSE (gui::ScopedTolerantXErrors::isInstalled());
    }

    // A process with Xlib's own handler, which would end it at the first error.
    const XErrorHandler fixtureHandler = XSetErrorHandler (nullptr);

    {
        const gui::ScopedTolerantXErrors first;
        EXPECT_TRUE (gui::ScopedTolerantXErrors::isInstalled());

        {
            const gui::ScopedTolerantXErrors second;
            const int before = gui::ScopedTolerantXErrors::getErrorCount();
            const platform::ScopedLogCapture log;
            provokeError (display);

            EXPECT_EQ (gui::ScopedTolerantXErrors::getErrorCount(), before + 1);
            EXPECT_TRUE (log.contains ("X error 3 on request " + juce::String (X_MapWindow) + ".0")) // BadWindow
                << log.getLines().joinIntoString ("|");
            EXPECT_TRUE (log.contains ("resource 0x1"));
        }

        // The first user still holds it.
        EXPECT_TRUE (gui::ScopedTolerantXErrors::isInstalled());
    }

    // Xlib's own handler is back: it is what setting none installs.
    const XErrorHandler current = XSetErrorHandler (nullptr);
    const XErrorHandler xlibDefault = XSetErrorHandler (fixtureHandler);
    EXPECT_EQ (current, xlibDefault);

    XCloseDisplay (display);
}
} // namespace
