/*
 * Stores a connectable's identity and, on a rename, updates name and change count before it
 * notifies, so observers find both current.
 */
#include "engine/pins/ADspConnectable.h"

ADspConnectable::ADspConnectable (ADspModule* ownerModule, const juce::String& connectableName, bool isExposed)
    : name (connectableName), owner (ownerModule), exposed (isExposed)
{
    jassert (owner != nullptr);
}

void ADspConnectable::setName (const juce::String& newName)
{
    name = newName;
    incrementChangeCount();
    notify (ChangeCode::nameChanged);
}
