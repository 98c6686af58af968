#pragma once

#include <functional>

/**
    Which thread is the message thread, and how work gets there.

    The answer always comes from JUCE's MessageManager, never from the thread that happened to
    construct an object: a VST3 host on Linux builds the plug-in on a thread of its own while the
    plug-in's timers run on its message thread.
*/
namespace platform
{
/**
    True on the message thread, and on a thread that holds it (a juce::MessageManagerLock: the
    processor is built and deleted so). A program with no message manager has no message loop
    either: it runs everything on its one thread, so the answer is then true everywhere.
*/
bool isMessageThread() noexcept;

/**
    Runs the function now when called on the message thread (or with no message manager), otherwise
    posts it to the message thread. Allocates when it posts: never call it on the audio thread.
*/
void callOnMessageThread (std::function<void()> function);
} // namespace platform
