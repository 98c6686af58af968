/*
 * Joins blocks that arrive one at a time on two inputs into one output block. Each input callback
 * hands its block to arrive, which buffers it; once every live input has delivered, complete
 * zeroes an absent partner and calls the derived class's emit, which mixes and writes. Connection
 * changes and silence notices decide which inputs are live, so an unconnected or silent one is not
 * waited for. Crossfader, MonoCombiner and MSDecoder supply the pins, emit and announce, and
 * handle calls without samples as probes outside the pairing.
 */
#include "modules/routing/PairJoin.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace module_support;

template <int inChannels>
PairJoin<inChannels>::PairJoin (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
}

// The index is a pin's place in the mono list or, failing that, the stereo list. The same number
// selects its entry in connected, inactive and buffers and its bit in the masks. A missing pin
// gives null.
template <int inChannels> const ADspConnectable* PairJoin<inChannels>::inputPin (int index) const noexcept
{
    const auto i = (size_t) index;

    if (i < getInputPinsM().size())
        return getInputPinsM()[i];

    if (i < getInputPinsS().size())
        return getInputPinsS()[i];

    return nullptr;
}

// Uses the same lookup order as inputPin, so that both agree on which pin an index means. A pin
// not yet added counts as unconnected.
template <int inChannels> void PairJoin<inChannels>::recount() noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        const auto index = (size_t) i;

        if (index < getInputPinsM().size())
            connected[index] = getInputPinsM()[index]->isConnected();
        else if (index < getInputPinsS().size())
            connected[index] = getInputPinsS()[index]->isConnected();
        else
            connected[index] = false;
    }

    updateLiveMask();
}

template <int inChannels> void PairJoin<inChannels>::updateLiveMask() noexcept
{
    std::uint32_t mask = 0;

    // With both inputs connected and the second inactive, the mask is 1, and arrive then waits for
    // the first input alone.
    for (size_t i = 0; i < 2; ++i)
        if (connected[i] && !inactive[i])
            mask |= 1u << i;

    liveMask = mask;

    // With no live input left, nothing completes the pair under way.
    if (liveMask == 0)
        arrivedMask = 0;
}

// A silence mark belongs to the connection that sent it. Were it kept, a newly connected source
// would be ignored until it announced itself.
template <int inChannels> void PairJoin<inChannels>::forgetSilence (const ADspConnectable* pin) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (inputPin (i) == pin)
            inactive[(size_t) i] = false;
}

template <int inChannels> void PairJoin<inChannels>::monoInputConnected (InputPinM* pin)
{
    // The mark must go before recount, which derives the live mask from it.
    forgetSilence (pin);
    recount();
}

template <int inChannels> void PairJoin<inChannels>::monoInputDisconnected (InputPinM* pin)
{
    forgetSilence (pin);
    recount();
}

template <int inChannels> void PairJoin<inChannels>::stereoInputConnected (InputPinS* pin)
{
    forgetSilence (pin);
    recount();
}

template <int inChannels> void PairJoin<inChannels>::stereoInputDisconnected (InputPinS* pin)
{
    forgetSilence (pin);
    recount();
}

template <int inChannels> void PairJoin<inChannels>::refreshParams()
{
    // Brings the live mask up to date with the present connections, then runs a tick so that a
    // derived class picks up its parameter values.
    recount();
    paramClockTick (0);
}

template <int inChannels> void PairJoin<inChannels>::sampleRateChanged()
{
    // Drops a half-finished pair, so no block from before the change is joined with one after it.
    // The connection and silence marks stay.
    arrivedMask = 0;

    for (auto& input : buffers)
        silence<inChannels> (input, maxBlock);
}

// A true flag marks the input as silent. If In 2 falls silent while In 1 is live, the output is
// announced silent and then live again. If In 1 is fed by this module's own output, the first
// notice returns and marks In 1 silent too; the mask becomes 0 and the output stays silent.
template <int inChannels> void PairJoin<inChannels>::setInputActive (ADspConnectable* input, bool silent)
{
    for (int i = 0; i < 2; ++i)
        if (inputPin (i) == input)
            inactive[(size_t) i] = silent;

    // Must precede the tests below, which decide by the new mask. A notice returning through a
    // loop passes here too, before the outer call looks at the result.
    updateLiveMask();

    if (forwardingSilence)
    {
        // Our own silence notice came back through a loop in the graph.
        if (liveMask == 0)
        {
            allSilentSeen = true;
            return;
        }
    }
    else if (silent)
    {
        // The flag is raised only while announce runs, so a nested call can recognise the
        // returning notice and does not announce silence again.
        forwardingSilence = true;
        allSilentSeen = false;
        announce (true);
        forwardingSilence = false;

        // The nested call found no live input left, so the live announcement below is skipped.
        if (allSilentSeen)
        {
            arrivedMask = 0;
            return;
        }
    }

    // Guards against endless recursion: a live notice returning through a loop updates the mask
    // but is not announced a second time.
    if (!announcingLive)
    {
        announcingLive = true;

        if (liveMask != 0)
            announce (false);

        announcingLive = false;
    }
}

// With both inputs live, a block on input 0 sets the mask to 1 and waits; one on input 1 makes it
// 3 and sends the pair. If input 0 delivers twice in a row, its first block goes out with zeros
// for input 1 and the second starts a new pair. With one live input each block goes out at once.
template <int inChannels>
int PairJoin<inChannels>::arrive (int index, const ChannelBlock<inChannels>& block, int numSamples, int latency,
                                  bool silent) noexcept
{
    // With no live input the block is dropped, as no later arrival could complete its pair.
    if (liveMask == 0)
        return latency;

    jassert (numSamples <= maxBlock);
    // Keeps the copies within maxBlock in a release build too, where jassert does nothing.
    const int n = std::clamp (numSamples, 0, maxBlock);
    const auto bit = 1u << index;

    // A second block of one input: the pair under way goes out first, its partner as zeros.
    if ((arrivedMask & bit) != 0)
        complete();

    auto& target = buffers[(size_t) index];

    for (size_t c = 0; c < (size_t) inChannels; ++c)
        std::copy_n (block[c], n, target[c].data());

    arrivedMask |= bit;
    // The latest arrival sets the length, latency and silent flag for the whole pair.
    pendingSamples = n;
    pendingLatency = latency;
    pendingSilent = silent;

    // Compares only the live bits, so a block already held from an input that is no longer live
    // does not prevent completion.
    if ((arrivedMask & liveMask) == liveMask)
        complete();

    return latency;
}

template <int inChannels> void PairJoin<inChannels>::complete() noexcept
{
    // The buffers keep samples from earlier pairs, so an input that did not deliver must be zeroed
    // or its old block would sound again.
    for (size_t i = 0; i < 2; ++i)
        if ((arrivedMask & (1u << i)) == 0)
            silence<inChannels> (buffers[i], pendingSamples);

    // Cleared before emit writes to the output, so a block arriving during that write counts
    // towards a new pair.
    arrivedMask = 0;
    emit (buffers, pendingSamples, pendingLatency, pendingSilent);
}

template class PairJoin<1>;
template class PairJoin<2>;

//==============================================================================
template <int numChannels>
Crossfader<numChannels>::Crossfader (int typeId, const juce::String& name, double rate, ADspModule* parentModule,
                                     const char* className)
    : PairJoin<numChannels> (typeId, name, rate, parentModule)
{
    constexpr bool stereo = numChannels == 2;
    this->setClassName (className);

    // The template argument is the index handed to arrive and must match the pin's place in the
    // list; swapped, the live mask would wait for the wrong input.
    Pins::add (*this, new typename Pins::Input (this, "In 1", &Crossfader::template inputBlock<0>, false));
    Pins::add (*this, new typename Pins::Input (this, "In 2", &Crossfader::template inputBlock<1>, false));
    Pins::add (*this, output = new typename Pins::Output (this, "Out", false));

    this->addParam (balance = new ADspParam (this, "Balance", 0.0f, 1.0f, 0.5f, false, true));
    balance->setHelpKey (stereo ? "CrossfaderSA" : "CrossfaderMA");

    // Sets the gains before the first block, as none are pending yet. The clock is joined
    // afterwards, when balance exists for the tick to read.
    applyBalance (balance->getValue());
    joinParamClock (*this);
    this->setHelpKey (stereo ? "CrossfaderS" : "CrossfaderM");
}

template <int numChannels> Crossfader<numChannels>::~Crossfader()
{
    leaveParamClock (*this);
}

template <int numChannels> void Crossfader<numChannels>::applyBalance (float value) noexcept
{
    // A value outside 0..1 (or not a number) would make a root of a negative number.
    const float b = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.5f;
    // The squares of the two gains add up to 1, which keeps the power of unrelated signals even
    // across the range. A balance of 1 passes In 1 alone, 0.5 gives both about 0.707, and 0.25
    // gives 0.5 and 0.866.
    gains[0] = std::sqrt (b);
    gains[1] = std::sqrt (1.0f - b);
}

template <int numChannels> void Crossfader<numChannels>::reset()
{
    probed.fill (false);
}

template <int numChannels> void Crossfader<numChannels>::sampleRateChanged()
{
    // The base drops the half-finished pair and must still be called from this override; the probe
    // marks exist only here.
    PairJoin<numChannels>::sampleRateChanged();
    probed.fill (false);
}

template <int numChannels> void Crossfader<numChannels>::paramClockTick (int)
{
    // Only stored here; take works out the gains in the block path, so a tick does not alter them
    // while a pair is being mixed.
    pending.store ({balance->getValueAt (0)});
}

template <int numChannels>
template <int index, int width>
int Crossfader<numChannels>::inputBlock (const float* samples, int n, int latency, bool silent) noexcept
    requires (width == 1)
{
    return take (index, {samples}, n, latency, silent);
}

template <int numChannels>
template <int index, int width>
int Crossfader<numChannels>::inputBlock (const float* left, const float* right, int n, int latency,
                                         bool silent) noexcept requires (width == 2)
{
    return take (index, {left, right}, n, latency, silent);
}

template <int numChannels>
int Crossfader<numChannels>::take (int index, const ChannelBlock<numChannels>& block, int n, int latency,
                                   bool silent) noexcept
{
    if (n <= 0)
    {
        // Each input's probe is passed on once until reset or a rate change. A repeated one
        // answers -1 and writes nothing, which also stops a probe coming round a loop.
        if (probed[(size_t) index])
            return -1;

        probed[(size_t) index] = true;
        return writeProbe<numChannels> (*output, latency, silent);
    }

    std::array<float, 1> value;

    // Applied before arrive, which may mix at once, so the pair sent by this call already uses the
    // new balance.
    if (pending.take (value))
        applyBalance (value[0]);

    return this->arrive (index, block, n, latency, silent);
}

template <int numChannels>
void Crossfader<numChannels>::emit (const std::array<typename PairJoin<numChannels>::Buffers, 2>& inputs,
                                    int numSamples, int latency, bool silent) noexcept
{
    Buffers<numChannels> sum;
    // The gains are read once, so they are constant over the block and a balance change takes
    // effect as a step between blocks.
    const float g1 = gains[0], g2 = gains[1];

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            sum[c][(size_t) i] = inputs[1][c][(size_t) i] * g2 + inputs[0][c][(size_t) i] * g1;

    Pins::write (*output, blockOf<numChannels> (sum), numSamples, latency, silent);
}

template <int numChannels> void Crossfader<numChannels>::announce (bool silent)
{
    output->setActive (silent);
}

template class Crossfader<1>;
template class Crossfader<2>;

//==============================================================================
MonoCombiner::MonoCombiner (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : PairJoin (typeId, name, rate, parentModule)
{
    setClassName ("MonoCombiner");
    // In L must stay first: its callback passes index 0 to arrive, and emit sends that buffer to
    // the left channel.
    addInputPinM (new InputPinM (this, "In L", &MonoCombiner::leftBlock, false));
    addInputPinM (new InputPinM (this, "In R", &MonoCombiner::rightBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    setHelpKey ("MonoCombiner");
}

int MonoCombiner::leftBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    if (n <= 0)
        return writeProbe<2> (*output, latency, silent);

    return arrive (0, {samples}, n, latency, silent);
}

int MonoCombiner::rightBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    if (n <= 0)
        return writeProbe<2> (*output, latency, silent);

    return arrive (1, {samples}, n, latency, silent);
}

void MonoCombiner::emit (const std::array<Buffers, 2>& inputs, int numSamples, int latency, bool silent) noexcept
{
    // The joined buffers go out directly, without scaling or a further copy. An input that did not
    // deliver is already zeros, so its channel is silent.
    output->write (inputs[0][0].data(), inputs[1][0].data(), numSamples, latency, silent);
}

void MonoCombiner::announce (bool silent)
{
    output->setActive (silent);
}

//==============================================================================
MSDecoder::MSDecoder (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : PairJoin (typeId, name, rate, parentModule)
{
    setClassName ("MSDecoder");
    InputPinM* mid;
    InputPinM* side;
    // Mid is index 0 and Side index 1, in the callbacks as well as in emit.
    addInputPinM (mid = new InputPinM (this, "Mid", &MSDecoder::midBlock, false));
    addInputPinM (side = new InputPinM (this, "Side", &MSDecoder::sideBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    setHelpKey ("MSDecoder");
    output->setHelpKey ("MSDecoderA");
    mid->setHelpKey ("MSDecoderB");
    side->setHelpKey ("MSDecoderC");
}

int MSDecoder::midBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    if (n <= 0)
        return writeProbe<2> (*output, latency, silent);

    return arrive (0, {samples}, n, latency, silent);
}

int MSDecoder::sideBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    if (n <= 0)
        return writeProbe<2> (*output, latency, silent);

    return arrive (1, {samples}, n, latency, silent);
}

void MSDecoder::emit (const std::array<Buffers, 2>& inputs, int numSamples, int latency, bool silent) noexcept
{
    // The qualified name is needed because the inherited Buffers has the mono input width, while
    // the output takes two channels.
    module_support::Buffers<2> out;
    const auto& mid = inputs[0][0];
    const auto& side = inputs[1][0];

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        // Neither sum is halved: mid 0.5 and side 0.25 give 0.75 left and 0.25 right. Without a
        // side signal both channels carry mid unchanged.
        out[0][i] = mid[i] + side[i];
        out[1][i] = mid[i] - side[i];
    }

    output->write (out[0].data(), out[1].data(), numSamples, latency, silent);
}

void MSDecoder::announce (bool silent)
{
    output->setActive (silent);
}

//==============================================================================
void registerPairJoinModules (DspModuleFactory& factory)
{
    // The variant argument is not used here; the crossfader's width is chosen by the class
    // registered under each name.
    factory.registerClass ("CrossfaderM",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<CrossfaderM> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass ("CrossfaderS",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<CrossfaderS> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass ("MonoCombiner",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule> {
                               return std::make_unique<MonoCombiner> (a.typeId(), a.displayName(), a.rate(), a.parent);
                           });
    factory.registerClass ("MSDecoder",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<MSDecoder> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
