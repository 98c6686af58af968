/*
 * Passes audio through while cutting each channel into sweeps for display. The parameter clock
 * turns the chosen scales into a sweep length and a gain held in atomics, and capture() reads the
 * length at the start of each call. A sweep fills either the triggered or the untriggered buffer
 * and, once long enough, is copied to the display buffer, so a view gets finished sweeps even when
 * no trigger occurs. The connection callbacks keep the mono and stereo inputs exclusive by
 * counting sources and disconnecting the other input.
 */
#include "modules/analysis/OscilloscopeModule.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace module_support;

namespace
{
namespace scope_detail
{
const char* const xScaleNames[] = {"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5"};
const char* const triggerStatusNames[] = {"OFF", "ON"};
const char* const channelModeNames[] = {"Left", "Overlaid", "Right"};
const char* const yScaleNames[] = {"0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25", "0.5",  "1",
                                   "2.5",   "5",      "10",    "25",   "50",    "100",  "250", "500",  "1250", "2500"};
constexpr int numXScales = 10, numYScales = 20;

/** The entry texts as numbers, read once (the texts are fixed). */
std::array<float, numXScales> xScaleValues;
std::array<float, numYScales> yScaleValues;

// Parses without regard to the locale, so the decimal point is read the same everywhere. A text
// that cannot be read leaves 0, which as a "Y Scale" entry would make the gain infinite.
float numberOf (const char* text)
{
    float value = 0.0f;
    std::from_chars (text, text + std::strlen (text), value);
    return value;
}

// The variable exists to run this once during static initialisation; afterwards a clock tick only
// looks values up.
const bool scaleValuesRead = []
{
    for (int i = 0; i < numXScales; ++i)
        xScaleValues[(size_t) i] = numberOf (xScaleNames[i]);

    for (int i = 0; i < numYScales; ++i)
        yScaleValues[(size_t) i] = numberOf (yScaleNames[i]);

    return true;
}();
} // namespace scope_detail
} // namespace

//==============================================================================
OscilloscopeModule::OscilloscopeModule (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    using namespace scope_detail;
    setClassName ("OscilloscopeModule");

    for (auto& channel : channels)
    {
        channel.triggeredBuffer.assign ((size_t) bufferSize, 0.0f);
        channel.untriggeredBuffer.assign ((size_t) bufferSize, 0.0f);
        channel.display.assign ((size_t) bufferSize, 0.0f);
    }

    addInputPinS (inS = new InputPinS (this, "In", &OscilloscopeModule::processStereo, false));
    addOutputPinS (outS = new OutputPinS (this, "Out", false));
    addInputPinM (inM = new InputPinM (this, "In", &OscilloscopeModule::processMono, false));
    addOutputPinM (outM = new OutputPinM (this, "Out", false));

    addParam (xScaleParam = new EnumParam (this, "X Scale", xScaleNames, numXScales));
    xScaleParam->setIndex (4, ChangeCode::valueChanged);
    addParam (triggerParam = new ADspParam (this, "Trigger Value", -1.0f, 1.0f, 0.0f, false, true));
    addParam (triggerStatusParam = new EnumParam (this, "Trigger Status", triggerStatusNames, 2));
    triggerStatusParam->setIndex (1, ChangeCode::valueChanged);
    addParam (channelModeParam = new EnumParam (this, "Channel Mode", channelModeNames, 3));
    channelModeParam->setIndex (1, ChangeCode::valueChanged);
    addParam (yScaleParam = new EnumParam (this, "Y Scale", yScaleNames, numYScales));
    // This index and the "X Scale" index 4 must match the starting values of yIndex and xIndex.
    // The clock tick derives values only when an index changes, so the members start with the
    // results for these entries: 44 samples, and a gain of 1 / (4 × 0.25) = 1.
    yScaleParam->setIndex (7, ChangeCode::valueChanged);
    addParam (yPosParam = new ADspParam (this, "Y-Pos", -1.0f, 1.0f, 0.0f, false, true));

    // Takes over the settings before the clock is joined; the call is qualified because virtual
    // dispatch in a constructor reaches no further than this class.
    OscilloscopeModule::paramClockTick (0);

    joinParamClock (*this);
}

OscilloscopeModule::~OscilloscopeModule()
{
    leaveParamClock (*this);
}

int OscilloscopeModule::sweepLengthOf (float milliseconds) noexcept
{
    // The time counts per division and a sweep has ten: 0.1 gives 44.1, cut to 44, and 0.02 gives
    // 8.82, cut to 8. The module's own sample rate plays no part.
    return (int) ((float) xDivisions * milliseconds * 44.1f);
}

void OscilloscopeModule::paramClockTick (int)
{
    using namespace scope_detail;
    constexpr auto relaxed = std::memory_order_relaxed;
    const int newX = choiceIndex (*xScaleParam);

    // The exchange returns the previous index, so the scale and length are stored only on a
    // change. They are separate relaxed stores, so a reader on another thread may briefly see a
    // new scale with the old length.
    if (xIndex.exchange (newX, relaxed) != newX)
    {
        xScale.store (xScaleValues[(size_t) newX], relaxed);
        sweepLength.store (sweepLengthOf (xScaleValues[(size_t) newX]), relaxed);
    }

    yPosition.store (yPosParam->getValueAt (0), relaxed);
    channelMode.store (choiceIndex (*channelModeParam), relaxed);
    const int newY = choiceIndex (*yScaleParam);

    if (yIndex.exchange (newY, relaxed) != newY)
    {
        yScale.store (yScaleValues[(size_t) newY], relaxed);
        gain.store (1.0f / ((float) yDivisions * yScaleValues[(size_t) newY]), relaxed);
    }
}

//==============================================================================
void OscilloscopeModule::monoInputConnected (InputPinM*)
{
    ++monoConnections;

    // The newest connection wins: the stereo source is dropped when a mono one arrives.
    if (stereoConnections > 0)
        inS->disconnect();
}

void OscilloscopeModule::monoInputDisconnected (InputPinM* pin)
{
    // Parameters losing their modulation source land here too; only the "In" pin counts.
    if (pin == inM)
        monoConnections = std::max (0, monoConnections - 1);
}

void OscilloscopeModule::stereoInputConnected (InputPinS*)
{
    ++stereoConnections;

    if (monoConnections > 0)
        inM->disconnect();
}

void OscilloscopeModule::stereoInputDisconnected (InputPinS*)
{
    // The floor at 0 matters: a surplus disconnect would leave −1, and the next connection would
    // then count as 0 and not as present.
    stereoConnections = std::max (0, stereoConnections - 1);
}

//==============================================================================
int OscilloscopeModule::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    // Only channel 0 is fed here; channel 1 keeps whatever it last captured.
    if (numSamples > 0)
        capture (channels[0], samples, numSamples);

    return outM->write (samples, numSamples, latency, silent);
}

int OscilloscopeModule::processStereo (const float* left, const float* right, int numSamples, int latency,
                                       bool silent) noexcept
{
    if (numSamples > 0)
    {
        // Each channel looks for its own trigger, so the left and right sweeps may start at
        // different samples.
        capture (channels[0], left, numSamples);
        capture (channels[1], right, numSamples);
    }

    return outS->write (left, right, numSamples, latency, silent);
}

// Carries on the channel's sweep from the previous call. Within a sweep the count of the buffer in
// use equals sweepCount, because both restart together whenever the trigger state changes or a
// sweep ends.
void OscilloscopeModule::capture (Channel& channel, const float* s, int n) noexcept
{
    const auto threshold = [this] { return triggerParam->getValueAt (0); };
    // Needs sample i + 1, so callers must keep i + 1 below n. Equality counts as below: a step
    // from exactly the threshold to above it is a rise.
    const auto risesAt = [&] (int i) { return s[i] <= threshold() && s[i + 1] > threshold(); };
    // The clamp keeps writes and the copy inside the buffers. If the length drops in mid-sweep,
    // say from 441 to 44 with 200 samples held, the next sample ends the sweep and its first 44
    // are shown.
    const int length = std::clamp (getSweepLength(), 1, bufferSize);

    int start = 0;

    // While no trigger is active, a rise anywhere in this call discards the partial untriggered
    // sweep and the samples before it. With threshold 0 and samples −0.2, −0.1, 0.3 it is found at
    // i = 1, so the sweep begins with −0.1.
    for (int i = 0; i + 1 < n && !channel.triggered; ++i)
    {
        if (risesAt (i))
        {
            channel.triggered = true;
            start = i;
            channel.triggeredCount = channel.untriggeredCount = channel.sweepCount = 0;
        }
    }

    for (int k = start; k < n; ++k)
    {
        if (channel.triggered)
        {
            channel.triggeredBuffer[(size_t) channel.triggeredCount++] = s[k];
            channel.recentlyTriggered = true;
            channel.untriggeredRun = 0;
        }
        else
        {
            channel.untriggeredBuffer[(size_t) channel.untriggeredCount++] = s[k];

            // The flag outlasts short gaps: it is cleared only after the run has reached 44100
            // untriggered samples and one more arrives. Stopping the count there also keeps it
            // from overflowing.
            if (channel.untriggeredRun < bufferSize)
                ++channel.untriggeredRun;
            else
                channel.recentlyTriggered = false;
        }

        if (++channel.sweepCount < length)
            continue;

        const auto& source = channel.triggered ? channel.triggeredBuffer : channel.untriggeredBuffer;
        // Copies only the sweep itself, so display entries from length onward may be left from a
        // longer, earlier sweep.
        std::copy_n (source.begin(), length, channel.display.begin());
        ++channel.completedSweeps;
        channel.triggeredCount = channel.untriggeredCount = channel.sweepCount = 0;
        channel.triggered = false;

        // Looks for the next rise from the sweep's last sample on. If one is found at j, the
        // samples up to j are skipped and the outer loop's increment makes j + 1 the first of the
        // new sweep. Otherwise the following samples go to an untriggered sweep.
        for (int j = k; j + 1 < n; ++j)
        {
            if (risesAt (j))
            {
                channel.triggered = true;
                k = j;
                break;
            }
        }
    }
}

//==============================================================================
void registerOscilloscopeModule (DspModuleFactory& factory)
{
    // The maker ignores the variant, since each instance has both mono and stereo pins.
    factory.registerClass (
        "OscilloscopeModule",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<OscilloscopeModule> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
