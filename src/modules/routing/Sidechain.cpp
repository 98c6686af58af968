/*
 * Routes audio between modules through shared ring buffers, or brings in the host's side-chain
 * slices. Parameter ticks set a flag; the next block, host block or slow tick consumes it, which
 * settles power, bus and role, takes or leaves a place on the bus, and then announces which
 * outputs carry audio. A block entering "In" is then written to the bus, exchanged for queued bus
 * audio, or passed on, according to those results. The bus table is shared by the whole process: a
 * mutex guards its creation and freeing, while lookups go through atomic pointers without locking.
 */
#include "modules/routing/Sidechain.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <memory>
#include <mutex>

using namespace module_support;

namespace
{
const char* const modeNames[] = {"SEND", "RECEIVE"};
const char* const channelNames[] = {"A", "B", "C", "D", "E", "F"};
using module_support::switchNames;

// The values index outputsM and outputsS, so they must keep the order in which the constructor
// creates the pins.
enum Output
{
    chainOutput = 0,
    signalOutput = 1,
    bypassOutput = 2
};

/** The process-wide buses and the count of the modules that keep them. */
struct BusTable
{
    // Ownership and lookup are kept apart: owned holds the objects, and buses publishes the same
    // pointers to callers that don't take the mutex.
    std::array<std::unique_ptr<SidechainBus>, SidechainBus::numBuses> owned;
    std::array<std::atomic<SidechainBus*>, SidechainBus::numBuses> buses{};
    int instances = 0;
};

BusTable& busTable()
{
    // A function-local static is built on first use, so the table exists whichever caller comes
    // first.
    static BusTable table;
    return table;
}

/** Guards the creation and freeing of the buses (construction and destruction of modules). */
std::mutex& busTableLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

//==============================================================================
SidechainBus::SidechainBus() : leftRing (capacity, 0.0f), rightRing (capacity, 0.0f) {}

SidechainBus* SidechainBus::get (int index) noexcept
{
    // A module that has not had its settings applied has index -1 and gets null here, so callers
    // must check the result.
    if (index < 0 || index >= numBuses)
        return nullptr;

    return busTable().buses[(size_t) index].load (std::memory_order_acquire);
}

void SidechainBus::reset() noexcept
{
    std::fill (leftRing.begin(), leftRing.end(), 0.0f);
    std::fill (rightRing.begin(), rightRing.end(), 0.0f);
    writePosition = 0;
    // Read positions and fills go back to zero together with the write position; otherwise a
    // receiver's queue would no longer end where the next frame is written.
    readPositions.fill (0);
    fills.fill (0);
}

int SidechainBus::slotOf (const Sidechain* module) const noexcept
{
    for (int i = 0; i < numReceivers; ++i)
        if (receivers[(size_t) i] == module)
            return i;

    return -1;
}

bool SidechainBus::addReceiver (Sidechain* module) noexcept
{
    if (numReceivers >= maxReceivers)
        return false;

    receivers[(size_t) numReceivers++] = module;
    // The reset gives the newcomer and the receivers already present the same empty start, at the
    // cost of the frames the others still had queued.
    reset();
    return true;
}

void SidechainBus::removeReceiver (Sidechain* module) noexcept
{
    const int slot = slotOf (module);

    if (slot < 0)
        return;

    // Closes the gap so that slots 0 to numReceivers - 1 stay filled: with three receivers,
    // removing slot 1 moves slot 2 down and clears slot 2. Positions and fills are not moved
    // along, because the reset below makes them equal for every slot.
    std::copy (receivers.begin() + slot + 1, receivers.begin() + numReceivers, receivers.begin() + slot);
    receivers[(size_t) --numReceivers] = nullptr;
    reset();
}

void SidechainBus::write (const float* left, const float* right, int n) noexcept
{
    if (n <= 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        // The position wraps per frame, so a block may straddle the end: 20 frames written from
        // 19990 fill the last 10 places and then 0 to 9.
        leftRing[writePosition] = left[i];

        if (right != nullptr)
            rightRing[writePosition] = right[i];

        if (++writePosition == capacity)
            writePosition = 0;
    }

    // One written block lengthens every receiver's queue. With 19980 frames queued, 64 more would
    // make 20044, so the fill is held at 20000 and the 44 oldest frames are lost to that receiver.
    for (int slot = 0; slot < numReceivers; ++slot)
    {
        auto& fill = fills[(size_t) slot];
        fill += (std::uint32_t) n;

        // A receiver that has fallen a whole ring behind reads the oldest frames next.
        if (fill >= capacity)
        {
            // In a full ring the next place to be written is also the oldest frame, so reading
            // resumes there.
            readPositions[(size_t) slot] = writePosition;
            fill = capacity;
        }
    }
}

bool SidechainBus::read (const Sidechain* module, float* left, float* right, int n) noexcept
{
    const int slot = slotOf (module);

    if (slot < 0)
        return false;

    // A negative count would turn into a huge unsigned value in the comparison below.
    n = std::max (n, 0);
    auto& fill = fills[(size_t) slot];

    // A short queue is not partly used. With 32 frames queued and 64 asked for, the block is zeros
    // and the 32 stay; after 64 more are written, 64 of the 96 are read and 32 remain. A receiver
    // that runs before its sender in a slice thus settles into a steady delay.
    if (fill < (std::uint32_t) n)
    {
        std::fill_n (left, n, 0.0f);

        if (right != nullptr)
            std::fill_n (right, n, 0.0f);

        // The result tells whether the module is a receiver here, not whether frames were
        // available, so the caller still sends these zeros on.
        return true;
    }

    if (hostBlockMark && fill > (std::uint32_t) hostBlockSize)
        hostBlockMark = false;

    auto& position = readPositions[(size_t) slot];

    for (int i = 0; i < n; ++i)
    {
        left[i] = leftRing[position];

        if (right != nullptr)
            right[i] = rightRing[position];

        if (++position == capacity)
            position = 0;
    }

    fill -= (std::uint32_t) n;
    return true;
}

void SidechainBus::startHostBlock (int numSamples) noexcept
{
    hostBlockMark = true;
    hostBlockSize = numSamples;
}

//==============================================================================
Sidechain::Sidechain (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    {
        const std::lock_guard<std::mutex> lock (busTableLock());
        auto& table = busTable();

        // The first module creates all the buses before it can look one up. The release store
        // pairs with the acquire load in SidechainBus::get(), so whoever sees a pointer also sees
        // the constructed bus.
        if (table.instances++ == 0)
        {
            for (size_t i = 0; i < (size_t) SidechainBus::numBuses; ++i)
            {
                table.owned[i] = std::make_unique<SidechainBus>();
                table.buses[i].store (table.owned[i].get(), std::memory_order_release);
            }
        }
    }

    setClassName ("Sidechain");
    static const char* const outputNames[] = {"Chain", "Signal", "Bypass"};
    static const char* const outputKeys[] = {"SidechainD", "SidechainE", "SidechainF"};

    // The width fixed here decides which pin array is filled; the other keeps null pointers, so
    // later code must choose by width before it uses an output.
    if (stereo)
    {
        auto* input = new InputPinS (this, "In", &Sidechain::inputStereo, false);
        addInputPinS (input);
        input->setHelpKey ("SidechainC");

        for (size_t i = 0; i < 3; ++i)
        {
            addOutputPinS (outputsS[i] = new OutputPinS (this, outputNames[i], false));
            outputsS[i]->setHelpKey (outputKeys[i]);
        }
    }
    else
    {
        auto* input = new InputPinM (this, "In", &Sidechain::inputMono, false);
        addInputPinM (input);
        input->setHelpKey ("SidechainC");

        for (size_t i = 0; i < 3; ++i)
        {
            addOutputPinM (outputsM[i] = new OutputPinM (this, outputNames[i], false));
            outputsM[i]->setHelpKey (outputKeys[i]);
        }
    }

    addParam (mode = new EnumParam (this, "Mode", modeNames, 2));
    mode->setHelpKey ("SidechainA");
    addParam (channel = new EnumParam (this, "Channel", channelNames, 6));
    channel->setHelpKey ("SidechainB");
    addParam (power = new EnumParam (this, "Power", switchNames, 2));
    addParam (directSc = new EnumParam (this, "Direct SC", switchNames, 2));

    setHelpKey ("Sidechain");
    // Joined last, because a tick applied at once reads the four parameters created above.
    joinParamClock (*this);
}

Sidechain::~Sidechain()
{
    leaveParamClock (*this);
    // Must come before the buses can be freed, and while other modules remain it keeps the bus
    // from holding a pointer to this one.
    leaveBus();

    const std::lock_guard<std::mutex> lock (busTableLock());
    auto& table = busTable();

    if (--table.instances == 0)
    {
        for (size_t i = 0; i < (size_t) SidechainBus::numBuses; ++i)
        {
            // The pointer is withdrawn before the bus is destroyed, so a later lookup yields null
            // and not a freed object.
            table.buses[i].store (nullptr, std::memory_order_release);
            table.owned[i].reset();
        }
    }
}

int Sidechain::getInstanceCount() noexcept
{
    const std::lock_guard<std::mutex> lock (busTableLock());
    return busTable().instances;
}

void Sidechain::clearAllBuses() noexcept
{
    // Affects every module on the buses, not just the caller: one module's sample rate change
    // empties the queues of all receivers.
    for (int i = 0; i < SidechainBus::numBuses; ++i)
        if (auto* bus = SidechainBus::get (i))
            bus->reset();
}

SidechainBus* Sidechain::bus() const noexcept
{
    return SidechainBus::get (busIndex);
}

bool Sidechain::isOnBus() const noexcept
{
    const auto* b = bus();
    return b != nullptr && (b->sender == this || b->slotOf (this) >= 0);
}

bool Sidechain::busIsLive() const noexcept
{
    const auto* b = bus();
    return b != nullptr && b->sender != nullptr && b->getNumReceivers() > 0;
}

bool Sidechain::isJoinedReceiver() const noexcept
{
    const auto* b = bus();
    return receiver && powerOn && b != nullptr && b->slotOf (this) >= 0;
}

//==============================================================================
void Sidechain::sampleRateChanged()
{
    clearAllBuses();
}

void Sidechain::paramClockTick (int numSamples)
{
    // The flag is set even for a slow tick, so both kinds of tick go through the same exchange.
    // Several ticks before the next block collapse into one application, which reads the latest
    // values.
    settingsPending.store (true, std::memory_order_release);

    if (numSamples > 0)
        applyPendingSettings();
}

void Sidechain::applyPendingSettings() noexcept
{
    if (settingsPending.exchange (false, std::memory_order_acquire))
        applySettings();
}

void Sidechain::applySettings() noexcept
{
    const bool powerNow = choiceIndex (*power) == 1;

    // Power is looked at only when "Direct SC" has not changed. If both are switched on in one
    // tick, this step is skipped and the next one turns Power off again, so "Direct SC" wins. If
    // Power goes on as "Direct SC" goes off, powerOn follows at the next application.
    if (const bool directNow = choiceIndex (*directSc) == 1; directNow == direct && powerNow != powerOn)
    {
        powerOn = powerNow;

        if (powerOn)
        {
            directSc->setIndex (0, ChangeCode::valueChanged);
            direct = false;
        }

        // Before a bus has been chosen there is nothing to join or leave; the channel step below
        // then requests the join, as the index changes from -1.
        if (busIndex >= 0)
        {
            if (powerOn)
            {
                joinPending = true;
            }
            else
            {
                leaveBus();
                joinPending = false;
            }
        }
    }

    // Read again: turning Power on has just turned Direct SC off.
    if (const bool directNowOn = choiceIndex (*directSc) == 1; directNowOn != direct)
    {
        direct = directNowOn;

        if (direct)
        {
            power->setIndex (0, ChangeCode::valueChanged);
            powerOn = false;
            leaveBus();
            joinPending = false;
        }
    }

    const int c = choiceIndex (*channel);
    const bool receiveNow = choiceIndex (*mode) == 1;

    if (c != busIndex || receiveNow != receiver)
    {
        // Leaving comes first because bus() looks up the old index; once busIndex is overwritten,
        // the old seat or slot could no longer be found.
        leaveBus();
        receiver = receiveNow;
        busIndex = c;

        if (powerOn)
            joinPending = true;
    }

    // The request stays set until a place is obtained, so a waiting module retries each time
    // settings are applied.
    if (joinPending)
    {
        if (auto* b = bus())
        {
            if (receiver)
            {
                // A seventh receiver is refused and tries again at the next tick.
                if (b->slotOf (this) >= 0 || b->addReceiver (this))
                    joinPending = false;
            }
            else if (b->sender == nullptr)
            {
                b->sender = this;
                // Drops what an earlier sender left in the queues, so receivers start with this
                // sender's audio.
                b->reset();
                joinPending = false;
            }
        }
    }

    // Runs even when no switch here has changed, since another module joining or leaving can make
    // the bus live or idle. That change reaches this module's outputs at its own next application.
    updateRouting();
}

void Sidechain::leaveBus() noexcept
{
    auto* b = bus();

    if (b == nullptr)
        return;

    // Both roles are tried without asking which one is held; removing a module that is not a
    // receiver does nothing.
    b->removeReceiver (this);

    if (b->sender == this)
    {
        b->sender = nullptr;
        b->reset();
    }
}

void Sidechain::updateRouting() noexcept
{
    if (busIndex < 0)
        return;

    const bool live = busIsLive();
    const bool joined = isJoinedReceiver();
    // A joined receiver on a live bus with a sounding input gives Chain and Signal 1 and Bypass 0;
    // a sender with such an input gives Bypass 1 and the others 0. Chain ignores the input's
    // silence, because its audio comes from elsewhere.
    const bool chain = direct || (live && joined);
    const bool bypass = !direct && !inputSilent && !(live && joined);
    const bool signal = !inputSilent && live && joined;

    auto set = [this] (int& state, int output, bool active)
    {
        // Only changes are announced. The initial -1 equals neither 0 nor 1, so each output gets a
        // first notice whatever its state.
        if (state == (int) active)
            return;

        state = (int) active;
        announce (output, !active);
    };

    set (chainState, chainOutput, chain);
    set (bypassState, bypassOutput, bypass);
    set (signalState, signalOutput, signal);
}

void Sidechain::announce (int output, bool silent) noexcept
{
    if (stereo)
        outputsS[(size_t) output]->setActive (silent);
    else
        outputsM[(size_t) output]->setActive (silent);
}

void Sidechain::setInputActive (ADspConnectable*, bool silent)
{
    inputSilent = silent;
    updateRouting();
}

//==============================================================================
void Sidechain::startHostBlock (int numSamples)
{
    applyPendingSettings();

    for (int i = 0; i < SidechainBus::numBuses; ++i)
        if (auto* b = SidechainBus::get (i))
            b->startHostBlock (numSamples);
}

int Sidechain::processMono (const float* samples, int n, int latency, bool silent)
{
    return toChain<1> ({samples}, n, latency, silent);
}

int Sidechain::processStereo (const float* left, const float* right, int n, int latency, bool silent)
{
    // A mono module keeps the left channel of a stereo side chain and drops the right; toChain()
    // does the reverse for a stereo module, sending a mono slice to both sides.
    if (!stereo)
        return toChain<1> ({left}, n, latency, silent);

    return toChain<2> ({left, right}, n, latency, silent);
}

template <int numChannels>
int Sidechain::toChain (const ChannelBlock<numChannels>& input, int n, int latency, bool silent) noexcept
{
    // Applied before the test below, so a pending change of "Direct SC" already counts for this
    // slice.
    applyPendingSettings();

    if (!direct)
        return latency;

    if constexpr (numChannels == 1)
    {
        if (stereo)
            return outputsS[chainOutput]->write (input[0], input[0], n, latency, silent);

        return outputsM[chainOutput]->write (input[0], n, latency, silent);
    }
    else
    {
        return outputsS[chainOutput]->write (input[0], input[1], n, latency, silent);
    }
}

int Sidechain::inputMono (const float* samples, int n, int latency, bool silent) noexcept
{
    return process<1> ({samples}, n, latency, silent);
}

int Sidechain::inputStereo (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, n, latency, silent);
}

template <int numChannels>
int Sidechain::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    applyPendingSettings();

    // The host's side chain feeds "Chain"; the graph's own input goes nowhere meanwhile.
    if (direct)
        return latency;

    jassert (numSamples <= maxBlock);
    // The assertion is absent from release builds, so the clamp is what bounds the frames copied
    // into the local buffers; frames beyond maxBlock are dropped.
    const int n = std::clamp (numSamples, 0, maxBlock);
    auto* b = bus();

    if (powerOn && b != nullptr && !joinPending && busIsLive())
    {
        if (receiver)
        {
            Buffers<numChannels> received;

            // The read stands first in the condition so that the queue drains even while Chain is
            // marked silent. The index numChannels - 1 keeps the mono instantiation from naming a
            // second channel that its buffers lack.
            if (b->read (this, received[0].data(), numChannels == 2 ? received[numChannels - 1].data() : nullptr, n) &&
                chainState == 1)
                Pins::write (*Pins::pick (outputsM[chainOutput], outputsS[chainOutput]),
                             blockOf<numChannels> (received), n, 0, silent);

            if (signalState == 1)
                return Pins::write (*Pins::pick (outputsM[signalOutput], outputsS[signalOutput]), input, n, latency,
                                    silent);

            return latency;
        }

        if (b->sender == this)
            b->write (input[0], numChannels == 2 ? input[numChannels - 1] : nullptr, n);
    }

    // Reached by senders after their write and by modules without a live bus. It follows the
    // announced state, so a block is not sent on an output last declared silent.
    if (bypassState == 1)
        return Pins::write (*Pins::pick (outputsM[bypassOutput], outputsS[bypassOutput]), input, n, latency, silent);

    return latency;
}

//==============================================================================
void registerSidechainModule (DspModuleFactory& factory)
{
    // The variant number passed on here selects the width, so one registered class serves both
    // mono and stereo.
    factory.registerClass (
        "Sidechain",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<Sidechain> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
}
