#pragma once

// Modules for the compound's tests, registered in the process-wide factory under type ids whose own
// classes the engine core does not provide (the tests borrow those ids).

#include "engine/graph/ADspModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"

#include <atomic>
#include <vector>

namespace lumora::test
{
/** Type ids the tests borrow. */
namespace TestIds
{
constexpr int pass = 2;      // mono and stereo pass-through with a latency parameter "Latency"
constexpr int ticker = 3;    // counts ticks
constexpr int sidechain = 4; // a side-chain bus
constexpr int meters = 5;    // a plain, a text and a meter parameter
constexpr int unbuilt = 163; // makes no module
} // namespace TestIds

/** Passes mono and stereo blocks on, adding the latency its "Latency" parameter holds. */
class CompoundPassModule : public ADspModule
{
public:
    CompoundPassModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Pass", rate, parent)
    {
        setClassName ("CompoundPassModule");
        addInputPinM (in = new InputPinM (this, "In", &CompoundPassModule::monoIn, true));
        addOutputPinM (out = new OutputPinM (this, "Out", true));
        addInputPinS (inS = new InputPinS (this, "St In", &CompoundPassModule::stereoIn, true));
        addOutputPinS (outS = new OutputPinS (this, "St Out", true));
        addParam (latencyParam = new ADspParam (this, "Latency", 0.0f, 1000.0f, 0.0f, true, false));
        addParam (gain = new ADspParam (this, "Gain", 0.0f, 10.0f, 1.0f, true, false));
    }

    void sampleRateChanged() override { sampleRateChanges.fetch_add (1); }
    void paramClockTick (int) override {}

    int monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept
    {
        enter();
        const int result = out->write (samples, numSamples, latency + (int) latencyParam->getValue(), silent);
        leave();
        return result;
    }

    int stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
    {
        enter();
        const int result = outS->write (left, right, numSamples, latency + (int) latencyParam->getValue(), silent);
        leave();
        return result;
    }

    /** Counts callers inside a callback at once; more than one would mean two blocks overlap. */
    void enter() noexcept
    {
        if (inside.fetch_add (1) != 0)
            overlapped.store (true);
    }

    void leave() noexcept { inside.fetch_sub (1); }

    InputPinM* in;
    OutputPinM* out;
    InputPinS* inS;
    OutputPinS* outS;
    ADspParam* latencyParam;
    ADspParam* gain;
    std::atomic<int> sampleRateChanges{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
};

/** A module that wants ticks and counts them. */
class TickerModule : public ADspModule
{
public:
    TickerModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Ticker", rate, parent) {}

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
    bool needsTick() const override { return true; }
    void tick (int numSamples) override { ticked.push_back (numSamples); }
    void refreshParams() override { ++refreshes; }
    bool needsSecondRefresh() const noexcept override { return secondRefresh; }

    std::vector<int> ticked;
    int refreshes = 0;
    bool secondRefresh = false;
};

/** A side-chain bus that records what the host feeds it. */
class TestSidechain : public ADspModule, public SidechainInput
{
public:
    TestSidechain (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Sidechain", rate, parent)
    {
        received.reserve (1 << 16);
        hostBlocks.reserve (1024);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    void startHostBlock (int numSamples) override { hostBlocks.push_back (numSamples); }

    int processMono (const float* samples, int numSamples, int, bool) override
    {
        received.insert (received.end(), samples, samples + numSamples);
        return 0;
    }

    int processStereo (const float* left, const float* right, int numSamples, int, bool) override
    {
        for (int i = 0; i < numSamples; ++i)
            received.push_back (left[i] + 1000.0f * right[i]);

        return 0;
    }

    bool isStereo() const override { return stereo; }
    bool isDirectSidechain() const override { return direct; }
    void setHostFed() override { ++fedSlices; }

    bool stereo = true;
    bool direct = true;
    int fedSlices = 0;
    std::vector<float> received;
    std::vector<int> hostBlocks;
};

/** A parameter that shows a measurement. */
class TestMeterParam : public ADspParam
{
public:
    TestMeterParam (ADspModule* owner, const juce::String& name)
        : ADspParam (owner, name, 0.0f, 1.0f, 0.0f, true, false)
    {
    }

    bool isMeter() const noexcept override { return true; }
};

/** A channel parameter of the DMX kind, for the group edit. */
class TestDmxChannelParam : public ADspParam
{
public:
    TestDmxChannelParam (ADspModule* owner, const juce::String& name)
        : ADspParam (owner, name, 0.0f, 255.0f, 0.0f, true, false)
    {
        setClassName ("DmxChannelParam");
    }

    bool isOutputChannel() const noexcept override { return true; }
};

/** Registers the borrowed ids once per process. */
void registerCompoundTestModules();
} // namespace lumora::test
