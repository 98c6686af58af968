#pragma once

#include "video/FxProperty.h"

#include <memory>
#include <vector>

/**
    The base of a layer's four modifiers (rotation, scrolling, colour, trails): a tracker whose
    tree (typed with the modifier's class name) holds its properties, saved as a child element of
    the layer's. The properties are advanced and restarted in the order they were created.

    Threads: as FxProperty.
*/
class FxModifier : public FxAudioTracker
{
public:
    explicit FxModifier (const juce::Identifier& typeName);
    ~FxModifier() override;

    /** Advances every property, in creation order. */
    void update (float elapsedMilliseconds) override;

    /** Restarts every property's oscillator, in creation order. */
    virtual void resyncOscillators();

    /** Creates the properties with their defaults, replacing existing ones. */
    virtual void createProperties() = 0;

    /** Lets every property read its attributes from the modifier's element. */
    void loadXml (const juce::XmlElement& element);

    /** The properties, in creation order. */
    const std::vector<FxProperty*>& getProperties() const noexcept { return properties; }

protected:
    /** Creates a property into slot (deleting one held before) and lists it. */
    FxProperty* makeProperty (std::unique_ptr<FxProperty>& slot, const juce::String& displayName,
                              const juce::String& id, float defaultValue, float minimum, float maximum);

private:
    std::vector<FxProperty*> properties;

    JUCE_DECLARE_NON_COPYABLE (FxModifier)
};
