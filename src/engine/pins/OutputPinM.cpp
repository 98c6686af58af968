/*
 * Fans a mono block out to the connected inputs and reports the shortest path latency among the
 * pins. Connecting builds three lists: pins, their call targets in the same order, and parameters.
 * Writing runs over targets and parameters, setActive over pins and parameters, and remove must
 * keep pins and targets in step.
 */
#include "engine/pins/OutputPinM.h"

#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"

#include <algorithm>

OutputPinM::OutputPinM (ADspModule* ownerModule, const juce::String& pinName, bool isExposed)
    : ADspConnectable (ownerModule, pinName, isExposed)
{
    setClassName ("OutputPinM");
    setHelpKey ("OutputPinM");
}

OutputPinM::~OutputPinM() = default;

void OutputPinM::connect (InputPinM* pin)
{
    jassert (pin != nullptr);

    // A parameter has no module callback: it is fed through its modulation input.
    if (pin->isParameter())
    {
        connectParam (static_cast<ADspParam*> (pin));
        return;
    }

    connectedPins.push_back (pin);
    pinTargets.push_back ({pin->getOwner(), pin->getCallback()});
    pin->connect (this);
}

void OutputPinM::connectParam (ADspParam* param)
{
    jassert (param != nullptr);

    connectedParams.push_back (param);
    param->connect (this);
}

void OutputPinM::remove (InputPinM* pinOrParam) noexcept
{
    if (pinOrParam->isParameter())
    {
        const auto found =
            std::find (connectedParams.begin(), connectedParams.end(), static_cast<ADspParam*> (pinOrParam));

        if (found != connectedParams.end())
            connectedParams.erase (found);

        return;
    }

    // The target list runs parallel to the pin list, so the pin's index names its target.
    const auto found = std::find (connectedPins.begin(), connectedPins.end(), pinOrParam);

    if (found == connectedPins.end())
        return;

    // Erasing from the pin list invalidates found, so the index is taken and the target erased
    // first.
    pinTargets.erase (pinTargets.begin() + (found - connectedPins.begin()));
    connectedPins.erase (found);
}

int OutputPinM::write (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    // Starting at the limit rejects answers of that size: answers of -1, 128 and 64 give 64, while
    // -1 alone leaves the limit in place and becomes -1.
    int best = noSinkLatency;

    for (size_t i = 0; i < pinTargets.size(); ++i)
    {
        const auto& target = pinTargets[i];
        const int answer = (target.module->*target.callback) (samples, numSamples, latency, silent);

        if (answer >= 0 && answer < best)
            best = answer;
    }

    // An output that drives only parameters returns -1, since best is settled before this loop.
    for (size_t i = 0; i < connectedParams.size(); ++i)
        connectedParams[i]->modulationInput (samples, numSamples, 0, silent);

    return best == noSinkLatency ? -1 : best;
}

void OutputPinM::setActive (bool silent)
{
    for (size_t i = 0; i < connectedPins.size(); ++i)
    {
        auto* pin = connectedPins[i];
        // The two calls take opposite senses: silent = true stores false in the pin but passes
        // true to the owner.
        pin->setInputActive (!silent);
        pin->getOwner()->setInputActive (pin, silent);
    }

    for (size_t i = 0; i < connectedParams.size(); ++i)
    {
        auto* param = connectedParams[i];
        param->setInputActive (!silent);
        param->getOwner()->setInputActive (param, silent);
    }
}
