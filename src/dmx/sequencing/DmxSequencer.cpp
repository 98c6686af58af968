#include "dmx/sequencing/DmxSequencer.h"

#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Random.h"

#include <algorithm>

namespace
{
namespace dmxseq_detail
{
const char* const typeNames[] = {"OFF", "Up", "Down", "PingPong", "Random"};
} // namespace dmxseq_detail
} // namespace

DmxSequencer::DmxSequencer (int moduleTypeId, const juce::String& name, double rate, ADspModule* parentModule, int)
    : ADspModule (moduleTypeId, name, rate, parentModule)
{
    setClassName ("DmxSequencer");

    for (int i = 0; i < numOutputs; ++i)
        addOutputPinM (new OutputPinM (this, juce::String::formatted ("Output %d", i), false));

    addParam (speed = new ADspParam (this, "Speed", 10.0f, 10000.0f, 250.0f, false, false));
    addParam (type = new EnumParam (this, "Type", dmxseq_detail::typeNames, 5));

    module_support::joinParamClock (*this);
}

DmxSequencer::~DmxSequencer()
{
    module_support::leaveParamClock (*this);
}

void DmxSequencer::sampleRateChanged()
{
    // The step length follows the new rate at the next parameter tick.
}

void DmxSequencer::paramClockTick (int)
{
    // Both stores are atomic: a refresh may run on the message thread while the clock runs this on
    // the audio thread.
    const float samples = (float) getSampleRate() * speed->getValueAt (0) * 0.001f;
    pendingPeriod.store ((int) std::clamp (samples, 1.0f, 1.0e9f), std::memory_order_relaxed);

    // Released after the period, so a tick that sees the first type also sees a step length.
    pendingMode.store (module_support::choiceIndex (*type), std::memory_order_release);
}

void DmxSequencer::advance() noexcept
{
    levels[(size_t) step] = 0.0f;

    switch (mode)
    {
        case off:
            levels.fill (0.0f);
            return;

        case up:
            step = (step + 1) % numOutputs;
            break;

        case down:
            step = step == 0 ? numOutputs - 1 : step - 1;
            break;

        case pingPong:
            if (pingPongUp)
            {
                if (++step >= numOutputs)
                {
                    pingPongUp = false;
                    step = numOutputs - 2;
                }
            }
            else if (step == 0)
            {
                pingPongUp = true;
                step = 1;
            }
            else
            {
                --step;
            }
            break;

        case random:
        {
            int next = step;

            while (next == step)
                next = platform::nextRandom() % numOutputs;

            step = next;
            break;
        }

        default:
            return;
    }

    levels[(size_t) step] = 1.0f;
}

void DmxSequencer::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, module_support::maxBlock);

    if (const int m = pendingMode.load (std::memory_order_acquire); m >= 0)
    {
        period = pendingPeriod.load (std::memory_order_relaxed);

        if (m != mode)
        {
            // Whatever the old type lit goes dark, so that one output at most is lit.
            mode = m;
            counter = period;
            step = 0;
            levels.fill (0.0f);
        }
    }

    counter += n;

    if (mode >= 0 && period > 0 && counter >= period)
    {
        // One step per tick; a step shorter than a tick cannot carry more than one step over.
        counter = std::min (counter - period, period);
        advance();
    }

    std::array<float, module_support::maxBlock> block;
    const auto& outputs = getOutputPinsM();

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        std::fill_n (block.data(), n, levels[i]);
        outputs[i]->write (block.data(), n, 0, false);
    }
}
