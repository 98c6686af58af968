#pragma once

#include "platform/DialogOwner.h"
#include "video/media/MediaLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class Component;
}

namespace gui
{
/** What a job's worker tells its progress window (the media jobs' own interface): the bar's
    position, the status line, and whether to stop. Safe from the worker thread. */
using ProgressSink = fx::MediaJobProgress;

/**
    Runs work on a thread of its own behind a progress window with the title, a progress bar and no
    cancel button, modal over the editor while it runs (the user can neither click nor type elsewhere,
    but the host goes on). Returns at once.

    onFinished runs on the message thread once work has returned, unless owner went before: then
    the job is asked to stop, the thread is waited for and onFinished never runs. Whatever work
    produces it hands over through what it captured (plain values, not components), and
    onFinished builds on it.

    Message thread only.
*/
void launchProgressJob (const juce::String& title, std::function<void (ProgressSink&)> work,
                        std::function<void()> onFinished, platform::DialogOwner* owner = nullptr,
                        juce::Component* centreAround = nullptr);

/** The number of jobs whose window is still open (tests wait for none). Message thread only. */
int runningProgressJobs() noexcept;
} // namespace gui
