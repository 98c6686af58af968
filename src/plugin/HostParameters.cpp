/*
 * Connects the host's parameters, programs and state to the running engine. Host calls on a
 * ZarnAudioParameterFloat go by host index to HostParameters, which finds the engine parameter
 * through a map that build() fills once. Engine changes travel the other way: the gesture and
 * change callbacks look up the matching host object and notify the host through it. The shared
 * engine pointer may be null, so each path that needs the engine checks it first. setEngine() has
 * to come before build(), and so do the name lists if they are to take effect.
 */
#include "HostParameters.h"

#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/BulkStorage.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetFile.h"
#include "platform/Locks.h"
#include "platform/ThreadLocal.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** (value − minimum) / (maximum − minimum); 0 when the range is empty. */
float normalisedValue (const ADspParam& param) noexcept
{
    // For a range of -60 to 0, a value of -15 gives (-15 + 60) / 60 = 0.75.
    const float minimum = param.getMin();
    const float span = param.getMax() - minimum;

    if (span == 0.0f)
        return 0.0f;

    return (param.getValue() - minimum) / span;
}

/**
    The parameter whose change is being reported to the host on this thread. The host parameter's
    setter, which JUCE calls while reporting, leaves it alone so that the round trip through 0..1
    cannot move its value.
*/
LUMORA_STATIC_TLS thread_local const ADspParam* parameterBeingReported = nullptr;

/** The name attributes of the PARAM children of the element, in order. */
juce::StringArray paramNames (const juce::XmlElement* list)
{
    juce::StringArray names;

    if (list == nullptr)
        return names;

    for (auto* child : list->getChildWithTagNameIterator ("PARAM"))
        if (child->hasAttribute ("name"))
            names.add (child->getStringAttribute ("name"));

    return names;
}
} // namespace

//==============================================================================
ZarnAudioParameterFloat::ZarnAudioParameterFloat (ADspParam& param, HostParameters& hostParameters, int index)
    : juce::AudioParameterFloat (juce::ParameterID (juce::String (index), 1), param.getName(),
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.0f),
      engineParam (param), owner (hostParameters), hostIndex (index)
{
}

namespace
{
BulkStorage& hostParamStorage()
{
    static BulkStorage storage (sizeof (ZarnAudioParameterFloat));
    return storage;
}
} // namespace

void* ZarnAudioParameterFloat::operator new (std::size_t size)
{
    return hostParamStorage().allocateObject (size);
}

// JUCE destroys its parameters through a base-class pointer. The virtual destructor makes that
// delete arrive here, so the block goes back to the storage it came from.
void ZarnAudioParameterFloat::operator delete (void* block, std::size_t size) noexcept
{
    hostParamStorage().releaseObject (block, size);
}

float ZarnAudioParameterFloat::getValue() const
{
    return owner.getParameter (hostIndex);
}

void ZarnAudioParameterFloat::setValue (float newValue)
{
    owner.setParameter (hostIndex, newValue);
}

juce::String ZarnAudioParameterFloat::getText (float, int) const
{
    return owner.getParameterText (hostIndex);
}

//==============================================================================
HostParameters::HostParameters (juce::AudioProcessor& owningProcessor) : processor (owningProcessor) {}

HostParameters::~HostParameters() = default;

void HostParameters::setEngine (CompoundModule* newEngine)
{
    // getParameterName(), getParameterText() and getNumPrograms() load the pointer after taking
    // this lock, so each works with one engine from start to end.
    const juce::ScopedLock lock (platform::hostCallLock());
    engine.store (newEngine);
}

void HostParameters::readNameLists (const juce::String& designText)
{
    orderNames.clear();
    hiddenNames.clear();

    const auto root = xmltext::parse (designText);

    if (root == nullptr)
        return;

    hiddenNames = paramNames (root->getChildByName ("HIDDENPARAMS"));
    orderNames = paramNames (root->getChildByName ("PARAMORDER"));
}

void HostParameters::setNameLists (const juce::StringArray& newOrderNames, const juce::StringArray& newHiddenNames)
{
    orderNames = newOrderNames;
    hiddenNames = newHiddenNames;
}

void HostParameters::build()
{
    auto* const compound = engine.load();

    // A second pass would add the same parameters to the processor again and shift the indices the
    // host already knows.
    if (compound == nullptr || built.load())
        return;

    positions.clear();
    hostParams.clear();

    const auto params = compound->getParams();

    const auto publish = [&] (int position)
    {
        // The two vectors and the processor's list grow together, so the count so far is the next
        // host index. If engine parameter 4 is published first, positions[0] is 4.
        const int index = (int) positions.size();
        auto* param = params[(size_t) position];
        auto hostParam = std::make_unique<ZarnAudioParameterFloat> (*param, *this, index);

        positions.push_back (position);
        hostParams.push_back (hostParam.get());
        param->setHostIndex (index);
        processor.addParameter (hostParam.release());
    };

    // A universe brings thousands of parameters: their names are looked up in sorted copies of the
    // two lists, and compared where they are, without copies.
    const auto sorted = [] (const juce::StringArray& names)
    {
        std::vector<juce::String> list (names.begin(), names.end());
        std::sort (list.begin(), list.end());
        return list;
    };

    const auto ordered = sorted (orderNames);
    const auto hidden = sorted (hiddenNames);

    const auto isListed = [] (const std::vector<juce::String>& list, const juce::String& name)
    { return std::binary_search (list.begin(), list.end(), name); };

    // Both publishing loops ask this, so a name in the hidden list wins over the same name in the
    // order list.
    const auto isOffered = [&] (const ADspParam* param)
    { return !param->isMeter() && !isListed (hidden, param->getNameRef()); };

    // The parameters named in the order list come first, name by name, each name's in their order.
    std::vector<size_t> named;

    for (size_t k = 0; k < params.size(); ++k)
        if (isListed (ordered, params[k]->getNameRef()))
            named.push_back (k);

    // With engine names A, B, C, A and the order list B, A, named holds 0, 1, 3. This loop
    // publishes position 1, then 0 and 3, and the next loop adds 2, so positions becomes 1, 0, 3,
    // 2.
    for (auto& orderName : orderNames)
        for (const auto k : named)
            if (params[k]->getNameRef() == orderName && isOffered (params[k]))
                publish ((int) k);

    for (size_t k = 0; k < params.size(); ++k)
        if (!isListed (ordered, params[k]->getNameRef()) && isOffered (params[k]))
            publish ((int) k);

    // Set last: until then getEngineParam() and getHostParam() answer null, so no reader on
    // another thread indexes a vector that is still growing.
    built.store (true);
}

//==============================================================================
int HostParameters::getNumParameters()
{
    if (engine.load() == nullptr)
        return 0;

    if (const int cached = cachedCount.load(); cached != -1)
        return cached;

    const juce::ScopedLock lock (platform::hostCallLock());
    const int count = built.load() ? (int) positions.size() : 0;

    // A zero may only mean that build() has not run, so it is not kept and the next call counts
    // again.
    if (count != 0)
        cachedCount.store (count);

    return count;
}

ADspParam* HostParameters::getEngineParam (int hostIndex) const noexcept
{
    auto* const compound = engine.load();

    if (compound == nullptr || !built.load() || hostIndex < 0 || hostIndex >= (int) positions.size())
        return nullptr;

    const auto& params = compound->getParams();
    const auto position = (size_t) positions[(size_t) hostIndex];

    // The engine's list is read anew on each call; a position beyond its present end gives null
    // instead of a read past it.
    return position < params.size() ? params[position] : nullptr;
}

ZarnAudioParameterFloat* HostParameters::getHostParam (int hostIndex) const noexcept
{
    if (!built.load() || hostIndex < 0 || hostIndex >= (int) hostParams.size())
        return nullptr;

    return hostParams[(size_t) hostIndex];
}

juce::String HostParameters::getParameterName (int hostIndex)
{
    const juce::ScopedLock lock (platform::hostCallLock());

    if (auto* param = getEngineParam (hostIndex))
        return param->getName();

    return {};
}

float HostParameters::getParameter (int hostIndex) const noexcept
{
    if (auto* param = getEngineParam (hostIndex))
        return normalisedValue (*param);

    return 0.0f;
}

juce::String HostParameters::getParameterText (int hostIndex)
{
    const juce::ScopedLock lock (platform::hostCallLock());

    if (auto* param = getEngineParam (hostIndex))
        return param->getText (false);

    return {};
}

void HostParameters::setParameter (int hostIndex, float value)
{
    // NaN or infinity would carry through the arithmetic below into the engine.
    if (!std::isfinite (value))
        return;

    auto* param = getEngineParam (hostIndex);

    // The mark is thread-local: during a report, a set of the same parameter from another thread
    // is still applied, while one on the reporting thread is dropped.
    if (param == nullptr || param == parameterBeingReported)
        return;

    // For a range of 20 to 220, a host value of 0.25 becomes 20 + 200 × 0.25 = 70.
    const float minimum = param->getMin();
    param->setValue (minimum + (param->getMax() - minimum) * value, 2);
}

//==============================================================================
void HostParameters::beginGesture (ADspParam* param)
{
    if (param == nullptr)
        return;

    // The host index alone does not prove that this parameter is the published one; comparing
    // addresses turns away a parameter whose index names another's host object.
    if (auto* hostParam = getHostParam (param->getHostIndex());
        hostParam != nullptr && &hostParam->getEngineParam() == param)
        hostParam->beginChangeGesture();
}

void HostParameters::parameterChanged (ADspParam* param)
{
    if (param == nullptr)
        return;

    auto* hostParam = getHostParam (param->getHostIndex());

    if (hostParam == nullptr || &hostParam->getEngineParam() != param)
        return;

    // Reports can nest when the host answers one by changing another parameter on this thread.
    // Restoring the earlier mark, instead of null, keeps the outer report guarded after the inner
    // one ends.
    const auto* const previous = parameterBeingReported;
    parameterBeingReported = param;
    hostParam->setValueNotifyingHost (normalisedValue (*param));
    parameterBeingReported = previous;

    // With program 3 chosen, a change reported here makes the current program 0 and sets the flag,
    // so choosing either 3 or 0 afterwards queues its preset.
    currentProgram.store (0);
    changedSinceProgram.store (true);
}

void HostParameters::endGesture (ADspParam* param)
{
    if (param == nullptr)
        return;

    if (auto* hostParam = getHostParam (param->getHostIndex());
        hostParam != nullptr && &hostParam->getEngineParam() == param)
        hostParam->endChangeGesture();
}

//==============================================================================
CmPreset* HostParameters::programPreset (int index) const
{
    auto* const compound = engine.load();

    if (compound == nullptr || index < 0)
        return nullptr;

    // The programs are the engine's preset list: every preset of every bank of the show.
    const auto& presets = compound->getPresets();
    return index < (int) presets.size() ? presets[(size_t) index] : nullptr;
}

int HostParameters::getNumPrograms()
{
    const juce::ScopedLock lock (platform::hostCallLock());
    auto* const compound = engine.load();

    if (compound == nullptr)
        return 0;

    return (int) compound->getPresets().size();
}

void HostParameters::setCurrentProgram (int index)
{
    auto* const compound = engine.load();

    // After a change of the running state, choosing the program shown (0) applies it again.
    if (compound == nullptr || (index == currentProgram.load() && !changedSinceProgram.load()))
        return;

    // Cleared before the preset is requested, so a change reported from then on sets it again.
    changedSinceProgram.store (false);
    currentProgram.store (index);

    if (auto* preset = programPreset (index))
        compound->requestPreset (preset, false);
}

juce::String HostParameters::getProgramName (int index)
{
    if (auto* preset = programPreset (index))
        return preset->getName();

    return {};
}

//==============================================================================
void HostParameters::getStateInformation (juce::MemoryBlock& destination)
{
    auto* const compound = engine.load();

    if (compound == nullptr)
        return;

    // The captured preset belongs to this function and is deleted on return; only its XML bytes
    // are kept.
    const std::unique_ptr<CmPreset> current (compound->captureCurrentPreset());
    lastState = writePresetXml (*compound, *current);
    destination.append (lastState.getData(), lastState.getSize());
}
