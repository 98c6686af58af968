/*
 * Decides whether work runs at once or is posted, by asking JUCE's message manager about the
 * calling thread.
 */
#include "platform/MessageThread.h"

#include <juce_events/juce_events.h>

namespace platform
{
bool isMessageThread() noexcept
{
    // Asking must not create a manager as a side effect.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->currentThreadHasLockedMessageManager();
}

void callOnMessageThread (std::function<void()> function)
{
    if (isMessageThread())
        function();
    else
        juce::MessageManager::callAsync (std::move (function));
}
} // namespace platform
