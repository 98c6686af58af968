#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <juce_core/juce_core.h>

class EnumParam;
class IntegerParam;
class StringParam;

/**
    Drives one DMX channel from an algorithm: the "Value" parameter is written into the channel
    table at the channel that "Channel" names, and "CanDim" sets that channel's dimmable flag.

    The writes happen in paramClockTick() on the audio thread (the parameter clock's slow list,
    about every 1000 samples) through the handler's non-blocking write path.
*/
class DmxChannel : public ADspModule, public Observer
{
public:
    /** The module's type id. */
    static constexpr int typeId = 11000;

    /** The tag of "Value", by which channel units find the parameter they drive. */
    static constexpr int valueTag = 1234;

    /** Builds the five parameters, observes "Value" (and "Mapping") and joins the slow clock list. */
    DmxChannel (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops observing, leaves the parameter clock. */
    ~DmxChannel() override;

    /** Publishes "Mapping" when the parent keeps a publishing record for it, and rebuilds the parent's pins. */
    void onAdded() override;

    /** Any notice from "Value" names "Mapping" after it ("<Value's name>MAP"). */
    void update (Observable* source, int code) override;

    /** Moves the output to the named channel, writes a changed value and sets the dimmable flag. Audio thread. */
    void paramClockTick (int numSamples) override;

    void sampleRateChanged() override {}

    IntegerParam* getChannelParam() const noexcept { return channelParam; }
    StringParam* getMappingParam() const noexcept { return mappingParam; }
    EnumParam* getValueParam() const noexcept { return valueParam; }
    IntegerParam* getCanDimParam() const noexcept { return canDimParam; }
    StringParam* getFunctionParam() const noexcept { return functionParam; }

    /** The channel written to (1-based), -1 before the first clock call. */
    int getCurrentChannel() const noexcept { return currentChannel; }

    /** The value last written, 0..1. */
    float getCachedValue() const noexcept { return cachedValue; }

    /** The text of "Mapping" as last taken over. */
    const juce::String& getMappingText() const noexcept { return mappingText; }

private:
    IntegerParam* channelParam = nullptr;
    StringParam* mappingParam = nullptr;
    EnumParam* valueParam = nullptr;
    IntegerParam* canDimParam = nullptr;
    StringParam* functionParam = nullptr;

    float cachedValue = 0.0f;
    std::int32_t currentChannel = -1;
    juce::String mappingText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxChannel)
};
