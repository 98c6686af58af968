#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

/**
    Times the plug-in's own process call, without the hosting code around it.

    JUCE's AudioPluginInstance::processBlock does work of its own around the call into the plug-in
    (for a VST3, the scan of its cached parameter values and the parameter change queues, for every
    block), and that is the host's cost, not the plug-in's. So this puts a timing hook in place of
    the entry JUCE calls: for a VST3, the `process` method of the plug-in object's IAudioProcessor
    (that one object is given a copy of its vtable with the `process` slot replaced); for a VST2,
    the effect's processReplacing, processDoubleReplacing and process function pointers. The hook
    reads the clock before and after calling the plug-in's own entry.

    Made on the message thread while the audio thread is not running; the original entries are put
    back when this is destroyed, which must happen before the plug-in instance is released (and
    while no call into the plug-in is under way).
*/
class PluginProcessTimer
{
public:
    /** Installs the hook when the plug-in's format allows it (see isInstalled()). */
    explicit PluginProcessTimer (juce::AudioPluginInstance& plugin);

    /** Puts the plug-in's own entries back. */
    ~PluginProcessTimer();

    PluginProcessTimer (const PluginProcessTimer&) = delete;
    PluginProcessTimer& operator= (const PluginProcessTimer&) = delete;

    /** True when the plug-in's own calls are being timed. */
    bool isInstalled() const noexcept { return hook != nullptr; }

    /** Why the hook is not installed; empty when it is. */
    const juce::String& whyNotInstalled() const noexcept { return reason; }

    /** Audio thread, before the host's process call: starts counting a block. */
    void beginBlock() noexcept;

    /** Audio thread, after the host's process call: the time inside the plug-in's calls since beginBlock(). */
    double blockMicroseconds() const noexcept;

    /** Where the hooks add up the time inside the plug-in's calls. */
    struct Tally
    {
        std::atomic<std::int64_t> nanoseconds{0};
    };

    /** What one format's hook keeps, and how it takes itself out again. */
    class Hook
    {
    public:
        virtual ~Hook() = default;
        Tally tally;
    };

private:
    std::unique_ptr<Hook> hook;
    juce::String reason;
};
