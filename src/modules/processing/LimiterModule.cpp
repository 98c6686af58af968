#include "modules/processing/LimiterModule.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/TimeParam.h"
#include "engine/params/VolParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Added to the gain once per sample, so that it never sinks into the subnormal range. */
constexpr double denormalGuard = static_cast<double> (1e-20f);

/** The spare entries of each line beyond four look-ahead lengths, which hold any later look-ahead. */
constexpr int spareEntries = 16384;

/** The look-ahead length in samples for a look-ahead at a rate, and its block length. */
struct Lengths
{
    int block;
    int lookahead;
};

Lengths lengthsFor (double rate, double lookaheadSeconds) noexcept
{
    // Below two samples there would be no block at all: the shortest look-ahead is two samples.
    auto samples = std::max (2, static_cast<int> (rate * lookaheadSeconds));
    const auto block = samples / 2;

    // An even length becomes two blocks, an odd one three.
    if (samples % block > 0)
        samples += block - samples % block;

    return {block, samples};
}
} // namespace

//==============================================================================
Limiter::Limiter (double sampleRate, double newThresholdDb, double releaseMs, double lookaheadMs) : rate (sampleRate)
{
    setThresholdDb (newThresholdDb);
    setRelease (releaseMs * 0.001);
    setLookahead (lookaheadMs * 0.001);
    updateSettings();
}

void Limiter::setThresholdDb (double newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    threshold = std::pow (10.0, newThresholdDb * 0.05);
}

void Limiter::setLookahead (double seconds) noexcept
{
    lookahead = std::min (seconds, maxLookahead);
}

void Limiter::setSampleRate (double newSampleRate)
{
    rate = newSampleRate;
    updateSettings();
    clear();
}

void Limiter::updateSettings()
{
    makeup = autoGain ? ceiling / threshold : 1.0;

    releaseSamples = std::max (1, static_cast<int> (std::max (release, lookahead) * rate));
    releaseStep = 1.0 / releaseSamples;

    const auto lengths = lengthsFor (rate, lookahead);
    blockLength = lengths.block;
    blockReciprocal = 1.0 / blockLength;
    lookaheadLength = lengths.lookahead;
    hops = lookaheadLength / blockLength;
    monoOffset = blockLength + lookaheadLength;
    stereoOffset = 2 * blockLength + 2 * lookaheadLength;

    if (delayLine.empty() || static_cast<int> (rate) > allocatedRate)
        allocateLines();
}

void Limiter::allocateLines()
{
    allocatedRate = static_cast<int> (rate);

    // Four look-ahead lengths and the spare entries hold every look-ahead up to the longest at any
    // common rate; at very high rates the longest one decides, so that a later look-ahead change
    // never needs more than the lines have.
    const auto longest = lengthsFor (rate, maxLookahead);
    size = std::max (4 * lookaheadLength + spareEntries, 4 * (longest.lookahead + longest.block));

    delayLine.assign (static_cast<size_t> (size), 0.0f);
    stepLine.assign (static_cast<size_t> (size), 1.0);
    readPos = 0;
    stepPos = 0;
}

void Limiter::clear() noexcept
{
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    std::fill (stepLine.begin(), stepLine.end(), 1.0);
    gain = 1.0;
    readPos = 0;
    stepPos = 0;
    countdown = 0;
}

//==============================================================================
void Limiter::startBlock (int scanStart, int scanLength) noexcept
{
    countdown = blockLength;

    // The peak of the inputs that entered since the last block start.
    float largest = 0.0f;
    float smallest = 0.0f;
    const auto pos = scanStart >= size ? scanStart - size : scanStart;

    // The scanned entries: up to the end of the line, then from its start. The largest starts at 0
    // and only rises to a greater value, the smallest only falls, so neither depends on the order
    // in which the entries are looked at (a zero or not-a-number never replaces either): four
    // lanes take every fourth entry and are brought together at the end.
    const auto scan = [&] (const float* entries, int count) noexcept
    {
        using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
        Float4 high = {largest, largest, largest, largest};
        Float4 low = {smallest, smallest, smallest, smallest};
        int j = 0;

        for (; j + 4 <= count; j += 4)
        {
            Float4 x;
            std::memcpy (&x, entries + j, sizeof (x));
            high = high < x ? x : high;
            low = x < low ? x : low;
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            largest = std::max (largest, high[lane]);
            smallest = std::min (smallest, low[lane]);
        }

        for (; j < count; ++j)
        {
            largest = std::max (largest, entries[j]);
            smallest = std::min (smallest, entries[j]);
        }
    };

    const int beforeWrap = std::min (scanLength, size - pos);
    scan (delayLine.data() + pos, beforeWrap);
    scan (delayLine.data(), scanLength - beforeWrap);

    const auto peak = std::max (std::abs ((double) largest), std::abs ((double) smallest));
    const auto target = peak > threshold ? threshold / peak : 1.0;
    auto delta = target - gain;
    auto slot = stepPos;

    if (delta >= 0.0)
    {
        const auto step = delta * releaseStep;

        for (int k = 0; k < hops; ++k)
        {
            stepLine[(size_t) slot] = std::min (stepLine[(size_t) slot], step);

            if (++slot >= size)
                slot = 0;
        }
    }
    else
    {
        // Half of the fall in the first block, a quarter in the next, ..., and the last block
        // repeats the step before it, so that the steps add up to the whole fall.
        auto step = delta * blockReciprocal;

        for (int k = 0; k < hops - 1; ++k)
        {
            delta *= 0.5;
            step = delta * blockReciprocal;
            stepLine[(size_t) slot] = std::min (stepLine[(size_t) slot], step);

            if (++slot >= size)
                slot = 0;
        }

        stepLine[(size_t) slot] = std::min (stepLine[(size_t) slot], step);
    }
}

void Limiter::processMono (float* samples, int numSamples, float* gainOut) noexcept
{
    process<1> ({samples}, numSamples, gainOut);
}

void Limiter::processStereo (float* left, float* right, int numSamples, float* gainOut) noexcept
{
    process<2> ({left, right}, numSamples, gainOut);
}

template <int numChannels>
void Limiter::process (const std::array<float*, numChannels>& channels, int numSamples, float* gainOut) noexcept
{
    // The delay line holds whole frames, channels interleaved.
    const int writeOffset = numChannels == 2 ? stereoOffset : monoOffset;

    // The running state stays in locals through the loop and goes back to the members whenever a
    // block start reads them, and at the end; the arithmetic is as it was.
    float* const delay = delayLine.data();
    double* const steps = stepLine.data();
    const double factor = makeup;
    const double low = floor;
    const double high = ceiling;
    const int lineSize = size;
    double g = gain;
    int read = readPos;
    int step = stepPos;
    int remaining = countdown;

    for (int i = 0; i < numSamples; ++i)
    {
        auto w = read + writeOffset;

        if (w >= lineSize)
            w -= lineSize;

        for (size_t c = 0; c < numChannels; ++c)
            delay[(size_t) w + c] = channels[c][i];

        if (remaining == 0)
        {
            gain = g;
            readPos = read;
            stepPos = step;
            startBlock (read + numChannels * lookaheadLength, numChannels * blockLength);
            remaining = countdown;
        }

        g += steps[(size_t) step];

        if (!(g >= 0.0))
            g = 0.0;

        gainOut[i] = static_cast<float> (g);
        g += denormalGuard;

        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto out = (double) delay[(size_t) read + c] * factor * g;
            channels[c][i] = static_cast<float> (std::clamp (out, low, high));
        }

        read += numChannels;

        if (read >= lineSize)
            read = 0;

        if (--remaining == 0)
        {
            steps[(size_t) step] = 1.0;

            if (++step >= lineSize)
                step = 0;
        }
    }

    gain = g;
    readPos = read;
    stepPos = step;
    countdown = remaining;
}

template void Limiter::process<1> (const std::array<float*, 1>&, int, float*) noexcept;
template void Limiter::process<2> (const std::array<float*, 2>&, int, float*) noexcept;

//==============================================================================
LimiterModule::LimiterModule (int typeId, const juce::String& name, double rate, bool isStereo,
                              ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (isStereo)
{
    setClassName ("LimiterModule");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &LimiterModule::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
        addOutputPinM (gainOutput = new OutputPinM (this, "Gain", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &LimiterModule::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
        addOutputPinM (gainOutput = new OutputPinM (this, "Gain", false));
    }

    addParam (thresholdParam = new VolParam (this, "Thresh", -60.0f, 0.0f, 0.0f, true));

    addParam (releaseParam = new TimeParam (this, "Release", 0.1f, 60000.0f, 100.0f, true));
    releaseParam->setMin (0.5f);
    releaseParam->setMax (500.0f);

    addParam (lookaheadParam = new TimeParam (this, "Lookahead", 0.1f, 10.0f, 3.0f, false));

    static const char* const autoGainItems[] = {"OFF", "ON"};
    addParam (autoGainParam = new EnumParam (this, "AutoGain", autoGainItems, 2));

    engine = std::make_unique<Limiter> (rate, thresholdParam->getValue(), releaseParam->getValue(),
                                        lookaheadParam->getValue());
    paramClockTick (1);
    engine->clear();

    if (auto* clock = getParamClock())
        clock->addModule (this);

    setHelpKey ("LimiterModule");

    if (stereo)
    {
        outputS->setHelpKey ("LimiterModuleA");
        gainOutput->setHelpKey ("LimiterModuleB");
    }
    else
    {
        outputM->setHelpKey ("LimiterModuleC");
        gainOutput->setHelpKey ("LimiterModuleD");
    }

    thresholdParam->setHelpKey ("LimiterModuleE");
    releaseParam->setHelpKey ("LimiterModuleF");
    lookaheadParam->setHelpKey ("LimiterModuleG");
    autoGainParam->setHelpKey ("LimiterModuleH");
}

LimiterModule::~LimiterModule()
{
    if (auto* clock = getParamClock())
        clock->removeModule (this);
}

void LimiterModule::sampleRateChanged()
{
    engine->setSampleRate (getSampleRate());
}

void LimiterModule::paramClockTick (int)
{
    auto& limiter = *engine;
    bool changed = false;

    const double newThresholdDb = thresholdParam->getValueAt (0);

    if (newThresholdDb != limiter.getThresholdDb())
    {
        limiter.setThresholdDb (newThresholdDb);
        changed = true;
    }

    const double newRelease = releaseParam->getValueAt (0) * 0.001;

    if (newRelease != limiter.getRelease())
    {
        limiter.setRelease (newRelease);
        changed = true;
    }

    const double newLookahead = lookaheadParam->getValueAt (0) * 0.001;

    if (newLookahead != limiter.getLookahead())
    {
        limiter.setLookahead (newLookahead);
        changed = true;
    }

    const bool newAutoGain = autoGainParam->getIndex (true, false) == 1;

    if (newAutoGain != limiter.isAutoGain())
    {
        limiter.setAutoGain (newAutoGain);
        changed = true;
    }

    // The rate is unchanged here, so this re-derives the lengths without allocating.
    if (changed)
        limiter.updateSettings();
}

int LimiterModule::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int LimiterModule::processBlock (const float* left, const float* right, int numSamples, int latency,
                                 bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int LimiterModule::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto* output = Pins::pick (outputM, outputS);

    float blocks[numChannels][maxBlock];
    ChannelBlock<numChannels> outputBlock{};
    std::array<float*, numChannels> channels{};

    for (size_t c = 0; c < numChannels; ++c)
        outputBlock[c] = channels[c] = blocks[c];

    if (numSamples <= 0)
    {
        paramClockTick (0);
        return Pins::write (*output, outputBlock, 0, latency + engine->getDelay(), silent);
    }

    jassert (numSamples <= maxBlock);
    numSamples = std::min (numSamples, maxBlock);

    float gains[maxBlock];

    for (size_t c = 0; c < numChannels; ++c)
        std::copy_n (input[c], numSamples, blocks[c]);

    engine->process<numChannels> (channels, numSamples, gains);

    Pins::write (*output, outputBlock, numSamples, latency, silent);
    gainOutput->write (gains, numSamples, latency, silent);
    return 0;
}

//==============================================================================
namespace
{
std::unique_ptr<ADspModule> createLimiter (const ModuleCreateArgs& args)
{
    return std::make_unique<LimiterModule> (args.typeId(), args.displayName(), args.rate(), args.variant() != 0,
                                            args.parent);
}
} // namespace

void registerLimiterModules (DspModuleFactory& factory)
{
    factory.registerClass ("LimiterModule", createLimiter);
}
