#pragma once

// No Xlib header here: Xlib defines macros such as None, Bool and Status that break GoogleTest
// and JUCE when they come first. Tests that call Xlib include <X11/Xlib.h> after <gtest/gtest.h>.

namespace lumora::test
{
/** One X protocol error as the server reported it. */
struct XErrorRecord
{
    unsigned char errorCode = 0;   /**< e.g. BadWindow */
    unsigned char requestCode = 0; /**< major opcode of the failed request, e.g. X_MapWindow */
    unsigned char minorCode = 0;   /**< minor opcode (for extension requests) */
    unsigned long resourceId = 0;  /**< the resource the request named */
};

//==============================================================================
/**
    A tolerant X error handler for display tests. While it exists, an X protocol error (a bad
    window id, a request the server does not support, ...) is recorded and logged to stderr, and
    the test carries on; Xlib's default handler would print the error and end the process.

    Errors arrive asynchronously: call XSync (display, False) before reading errorCount() to be
    sure every request sent so far has been answered.

    Xlib's error handler is process-wide. Instances nest: each one restores the handler (and the
    instance) that was active when it was made. JUCE installs its own, equally tolerant, handler
    when its windowing starts; make this one after that if the test wants to see the errors.
    Create, read and destroy it on the thread that uses Xlib (Xlib calls the handler there).
*/
class ScopedXErrorHandler
{
public:
    /** Installs the handler, and makes the window manager's state atom exist on the server (a
        bare Xvfb has none, and JUCE's windowing, when it starts later, would otherwise raise an
        error at each visibility check of a window). */
    ScopedXErrorHandler() noexcept;

    /** Restores the handler that was active before. */
    ~ScopedXErrorHandler();

    /** Errors recorded since construction or the last reset(). */
    int errorCount() const noexcept { return errors; }

    /** The most recent error recorded (all zero when there has been none). */
    XErrorRecord lastError() const noexcept { return last; }

    /** Forgets the errors recorded so far. */
    void reset() noexcept
    {
        errors = 0;
        last = {};
    }

    ScopedXErrorHandler (const ScopedXErrorHandler&) = delete;
    ScopedXErrorHandler& operator= (const ScopedXErrorHandler&) = delete;

private:
    struct Handler;
    using OpaqueFunction = void (*)();

    ScopedXErrorHandler* previousInstance = nullptr;
    OpaqueFunction previousHandler = nullptr; // Xlib's XErrorHandler, kept opaque (see above)
    int errors = 0;
    XErrorRecord last;
};

} // namespace lumora::test
