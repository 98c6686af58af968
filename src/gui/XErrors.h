#pragma once

namespace gui
{
/**
    Makes X protocol errors a log line instead of the end of the process while it exists. Xlib's
    own handler prints an error and exits, and JUCE's windowing raises such errors where no window
    manager runs (atoms of window-manager properties that do not exist yet, as under a bare Xvfb);
    JUCE installs a tolerant handler of its own only in standalone applications. The first instance
    also makes the window manager's state atom exist on the server, so that JUCE's windowing,
    when it starts after that, does not raise an error at each visibility check of a window.

    The handler goes in only when Xlib's own is in place, so a handler that the host, a toolkit or
    JUCE installed stays in charge. Instances count: the last one to go puts Xlib's handler back,
    when the tolerant one is still installed, so that no handler points into a plug-in library
    after it has been unloaded. Safe from any thread (a lock guards the count); the handler runs on
    whichever thread Xlib reports the error on, and only logs.
*/
class ScopedTolerantXErrors
{
public:
    ScopedTolerantXErrors();
    ~ScopedTolerantXErrors();

    /** True while the tolerant handler is the one installed. */
    static bool isInstalled();

    /** The number of X errors the tolerant handler has logged in this process. */
    static int getErrorCount() noexcept;

    ScopedTolerantXErrors (const ScopedTolerantXErrors&) = delete;
    ScopedTolerantXErrors& operator= (const ScopedTolerantXErrors&) = delete;
};
} // namespace gui
