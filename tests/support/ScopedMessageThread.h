#pragma once

#include <juce_events/juce_events.h>

namespace lumora::test
{
/**
    Makes the calling thread the message thread for the scope: the message manager is made here
    (it takes the thread that makes it) and deleted at the end. Nothing runs its loop: work posted
    to it meanwhile is dropped with it.
*/
class ScopedMessageThread
{
public:
    ScopedMessageThread() { juce::MessageManager::getInstance(); }
    ~ScopedMessageThread() { juce::MessageManager::deleteInstance(); }

    ScopedMessageThread (const ScopedMessageThread&) = delete;
    ScopedMessageThread& operator= (const ScopedMessageThread&) = delete;
};
} // namespace lumora::test
