#pragma once

// Small real modules for the engine core's tests: a root that provides the engine services, a
// pass-through module, a sink with a fixed answer, and an observer that records what it is told.

#include "engine/core/Observable.h"
#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <string>
#include <utility>
#include <vector>

namespace lumora::test
{
/** A root compound stand-in: a module with the engine services and no graph of its own. */
class TestRoot : public ADspModule, public EngineRoot
{
public:
    explicit TestRoot (bool additive = false, bool sampleAccurate = true)
        : ADspModule (20002, "Root", 48000.0, nullptr), EngineRoot (additive)
    {
        setSampleAccurateParams (sampleAccurate);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

/** What a module was told about its pins, in order. */
struct PinEvent
{
    std::string what;
    const ADspConnectable* pin;
    bool flag = false;

    bool operator== (const PinEvent& other) const
    {
        return what == other.what && pin == other.pin && flag == other.flag;
    }
};

/**
    A module with mono and stereo inputs and outputs that passes every block on, adding its own
    latency, and records the pin events it is told about.
*/
class PassModule : public ADspModule
{
public:
    PassModule (ADspModule* parent, const juce::String& name = "Pass", int ownLatency = 0)
        : ADspModule (1, name, 48000.0, parent), latency (ownLatency)
    {
        addInputPinM (in = new InputPinM (this, "In", &PassModule::monoIn, true));
        addOutputPinM (out = new OutputPinM (this, "Out", true));
        addInputPinS (inS = new InputPinS (this, "St In", &PassModule::stereoIn, true));
        addOutputPinS (outS = new OutputPinS (this, "St Out", true));
    }

    void sampleRateChanged() override { ++sampleRateChanges; }
    void paramClockTick (int numSamples) override { ticks.push_back (numSamples); }

    void monoInputConnected (InputPinM* pin) override { events.push_back ({"connected", pin}); }
    void monoInputDisconnected (InputPinM* pin) override { events.push_back ({"disconnected", pin}); }
    void stereoInputConnected (InputPinS* pin) override { events.push_back ({"connectedS", pin}); }
    void stereoInputDisconnected (InputPinS* pin) override { events.push_back ({"disconnectedS", pin}); }

    void setInputActive (ADspConnectable* input, bool silent) override
    {
        events.push_back ({"active", input, silent});
        ADspModule::setInputActive (input, silent);
    }

    int monoIn (const float* samples, int numSamples, int inLatency, bool silent) noexcept
    {
        ++blocks;
        return out->write (samples, numSamples, inLatency + latency, silent);
    }

    int stereoIn (const float* left, const float* right, int numSamples, int inLatency, bool silent) noexcept
    {
        ++blocks;
        return outS->write (left, right, numSamples, inLatency + latency, silent);
    }

    InputPinM* in;
    OutputPinM* out;
    InputPinS* inS;
    OutputPinS* outS;
    int latency;
    int blocks = 0;
    int sampleRateChanges = 0;
    std::vector<int> ticks;
    std::vector<PinEvent> events;
};

/** A module whose input answers every block with a fixed value and keeps the last block. */
class AnswerModule : public ADspModule
{
public:
    AnswerModule (ADspModule* parent, int fixedAnswer) : ADspModule (2, "Answer", 48000.0, parent), answer (fixedAnswer)
    {
        addInputPinM (in = new InputPinM (this, "In", &AnswerModule::monoIn, true));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept
    {
        ++blocks;
        lastCount = numSamples;
        lastLatency = latency;
        lastSilent = silent;
        lastFirstSample = numSamples > 0 ? samples[0] : 0.0f;
        return answer;
    }

    InputPinM* in;
    int answer;
    int blocks = 0;
    int lastCount = -1;
    int lastLatency = -1;
    bool lastSilent = false;
    float lastFirstSample = 0.0f;
};

/** Records every notification it receives. */
class RecordingObserver : public Observer
{
public:
    void update (Observable* source, int code) override { received.emplace_back (source, code); }

    std::vector<int> codes() const
    {
        std::vector<int> result;

        for (auto& entry : received)
            result.push_back (entry.second);

        return result;
    }

    std::vector<std::pair<Observable*, int>> received;
};
} // namespace lumora::test
