#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform
{

namespace
{
struct LogState
{
    std::mutex lock;
    std::shared_ptr<const LogSink> sink;
};

LogState& logState()
{
    static LogState state;
    return state;
}
} // namespace

void log (const juce::String& line)
{
    auto& state = logState();
    std::shared_ptr<const LogSink> sink;

    {
        const std::lock_guard<std::mutex> guard (state.lock);
        sink = state.sink;

        if (sink == nullptr)
        {
            // Written under the lock so that lines of different threads stay whole.
            std::fprintf (stderr, "%s\n", line.toRawUTF8());
            std::fflush (stderr);
            return;
        }
    }

    // Called outside the lock, so that a sink may log or replace itself.
    (*sink) (line);
}

LogSink setLogSink (LogSink sink)
{
    auto& state = logState();
    auto replacement = sink ? std::make_shared<const LogSink> (std::move (sink)) : nullptr;

    const std::lock_guard<std::mutex> guard (state.lock);
    auto previous = std::exchange (state.sink, std::move (replacement));
    return previous != nullptr ? *previous : LogSink{};
}

//==============================================================================
struct ScopedLogCapture::Lines
{
    mutable std::mutex lock;
    juce::StringArray lines;
};

ScopedLogCapture::ScopedLogCapture() : lines (std::make_shared<Lines>())
{
    // The sink shares the line store, so a line logged late by another thread never reaches a
    // destroyed capture.
    previous = setLogSink (
        [store = lines] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> guard (store->lock);
            store->lines.add (line);
        });
}

ScopedLogCapture::~ScopedLogCapture()
{
    setLogSink (std::move (previous));
}

juce::StringArray ScopedLogCapture::getLines() const
{
    const std::lock_guard<std::mutex> guard (lines->lock);
    return lines->lines;
}

bool ScopedLogCapture::contains (juce::StringRef text) const
{
    const std::lock_guard<std::mutex> guard (lines->lock);

    for (auto& line : lines->lines)
        if (line.contains (text))
            return true;

    return false;
}

} // namespace platform
