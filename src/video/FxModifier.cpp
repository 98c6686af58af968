/*
 * Runs a modifier's properties as one ordered list of raw pointers, while the derived class's
 * slots own the objects.
 */
#include "video/FxModifier.h"

FxModifier::FxModifier (const juce::Identifier& typeName) : FxAudioTracker (typeName) {}

FxModifier::~FxModifier() = default;

void FxModifier::update (float ms)
{
    for (auto* property : properties)
        property->update (ms);
}

void FxModifier::resyncOscillators()
{
    for (auto* property : properties)
        property->restart();
}

void FxModifier::loadXml (const juce::XmlElement& element)
{
    for (auto* property : properties)
        property->loadXml (element);
}

FxProperty* FxModifier::makeProperty (std::unique_ptr<FxProperty>& slot, const juce::String& displayName,
                                      const juce::String& id, float defaultValue, float minimum, float maximum)
{
    // The old pointer must leave the list before the assignment below deletes its property, or
    // update() would follow a dangling pointer. The replacement goes to the end of the order.
    if (slot != nullptr)
        properties.erase (std::remove (properties.begin(), properties.end(), slot.get()), properties.end());

    slot = std::make_unique<FxProperty> (this, displayName, id, defaultValue, minimum, maximum);
    properties.push_back (slot.get());
    return slot.get();
}
