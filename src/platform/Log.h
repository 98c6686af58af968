#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace platform
{

/** Receives each logged line, without a line break. */
using LogSink = std::function<void (const juce::String& line)>;

/**
    Writes one line to the project's log: stderr, unless a sink has been installed.

    Safe from any thread except the audio thread (it does I/O). Lines from different threads do not
    interleave.
*/
void log (const juce::String& line);

/**
    Installs a sink that receives every line instead of stderr, and returns the one it replaces.
    An empty sink restores stderr. Safe from any thread; a line being logged while the sink is
    replaced goes to one of the two.
*/
LogSink setLogSink (LogSink sink);

/**
    Collects the logged lines while it exists (for tests), then puts back the sink it replaced.
    Create and destroy it on one thread; the lines may be logged from any thread.
*/
class ScopedLogCapture
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture();

    /** The lines logged since construction, in order. Safe from any thread. */
    juce::StringArray getLines() const;

    /** True when a captured line contains the text. Safe from any thread. */
    bool contains (juce::StringRef text) const;

private:
    struct Lines;
    std::shared_ptr<Lines> lines;
    LogSink previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLogCapture)
};

} // namespace platform
