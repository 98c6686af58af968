/*
 * Drives one DMX channel from a module's parameters. The constructor creates them, observes Value
 * and Mapping and joins the parameter clock; the destructor undoes these registrations. Each clock
 * tick compares channel and level with the last ones and passes on the differences, while the
 * dimmable flag goes out on every tick with a valid channel. Notifications keep the name and the
 * cached text of the Mapping parameter up to date.
 */
#include "dmx/modules/DmxChannelModule.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxFrame.h"
#include "dmx/output/DmxHandler.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"

namespace
{
/** The byte of a level 0..1. */
std::uint8_t byteOf (float level) noexcept
{
    // The fraction is cut off, so 0.5 gives 127; 1.2 gives 306 and is limited to 255.
    return (std::uint8_t) juce::jlimit (0, 255, (int) (level * 255.0f));
}
} // namespace

DmxChannel::DmxChannel (int moduleTypeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (moduleTypeId, name, rate, parentModule)
{
    setClassName ("DmxChannel");

    addParam (channelParam = new IntegerParam (this, "Channel", 1.0f, (float) DmxSizes::channelCount, 1.0f, true));
    addParam (mappingParam = new StringParam (this, "Mapping", {}, true));
    addParam (valueParam = new EnumParam (this, "Value", nullptr, 0));
    valueParam->setItems (DmxChannelParam::defaultValueNames());
    valueParam->setTag (valueTag);
    addParam (canDimParam = new IntegerParam (this, "CanDim", 0.0f, 1.0f, 1.0f, true));
    addParam (functionParam = new StringParam (this, "Function", "none", false));

    valueParam->addObserver (this);
    mappingParam->addObserver (this);

    if (auto* clock = getParamClock())
        clock->addModule (this);
}

DmxChannel::~DmxChannel()
{
    // Both parameters hold this module as an observer, so it must leave before it is gone.
    valueParam->removeObserver (this);
    mappingParam->removeObserver (this);

    if (auto* clock = getParamClock())
        clock->removeModule (this);
}

void DmxChannel::onAdded()
{
    auto* compound = dynamic_cast<CompoundModule*> (getParent());

    // Only a compound parent has pins on which Mapping can be published.
    if (compound == nullptr)
        return;

    if (auto* tweaks = compound->getParamTweaks (mappingParam))
    {
        // The rebuilt pins already include the published parameter; the held-back notice follows.
        tweaks->beginHold();
        tweaks->setPublished (true);
        compound->rebuildPins();
        tweaks->endHold();
    }
}

void DmxChannel::update (Observable* source, int code)
{
    // Leaves before the parameters are read, since one of them is being destroyed.
    if (code == ChangeCode::paramDestroyed)
        return;

    // Any other notice from Value leads to the name check, so a rename is followed too: "Dim"
    // makes the mapping name "DimMAP".
    if (source == static_cast<Observable*> (valueParam))
    {
        // Compared without building the new name, since value changes can arrive on the audio thread.
        const auto& valueName = valueParam->getNameRef();
        const auto& mappingName = mappingParam->getNameRef();
        // The length is needed besides both ends: "DimXMAP" also starts with "Dim" and ends with
        // "MAP".
        const bool inStep = mappingName.length() == valueName.length() + 3 && mappingName.startsWith (valueName) &&
                            mappingName.endsWith ("MAP");

        if (!inStep)
            mappingParam->setName (valueName + "MAP");
    }
    else if (source == static_cast<Observable*> (mappingParam) && code == ChangeCode::valueChanged)
    {
        // Texts are set off the audio thread, so the copy is taken here rather than in the clock tick.
        mappingText = mappingParam->getRawText();
    }
}

void DmxChannel::paramClockTick (int)
{
    const int channel = (int) channelParam->getValueAt (0);

    if (channel != currentChannel)
    {
        // The channel being left is set to 0, or it would hold its last level with nothing driving
        // it. A negative number means there is none to clear.
        if (currentChannel >= 0)
            DmxHandler::trySetChannelValue (currentChannel, 0);

        currentChannel = channel;
        // Moving from 5 to 9 at full level sends 0 to 5 and 255 to 9. A level that changed in the
        // same tick follows in the next step.
        DmxHandler::trySetChannelValue (currentChannel, byteOf (cachedValue));
    }

    if (const float v = valueParam->getValueAt (0); v != cachedValue)
    {
        cachedValue = v;
        DmxHandler::trySetChannelValue (currentChannel, byteOf (v));
    }

    // The dimmable flag is addressed from 0, unlike the value calls above, which take the channel
    // number from 1: channel 1 is index 0.
    const int index = currentChannel - 1;

    if (index >= 0 && index < DmxSizes::channelCount)
        DmxHandler::trySetChannelDimmable (index, canDimParam->getValueAt (0) == 1.0f);
}
