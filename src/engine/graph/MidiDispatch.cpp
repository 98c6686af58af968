#include "engine/graph/MidiDispatch.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/EngineRoot.h"
#include "engine/graph/MidiReceiver.h"
#include "engine/params/ADspParam.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr std::uint8_t noteOff = 0x80;
constexpr std::uint8_t noteOn = 0x90;
constexpr std::uint8_t controlChange = 0xB0;
constexpr std::uint8_t programChange = 0xC0;
constexpr std::uint8_t pitchBend = 0xE0;

/** The controllers of an NRPN sequence: number high and low byte, value high and low byte. */
constexpr std::uint8_t nrpnNumberMsb = 99;
constexpr std::uint8_t nrpnNumberLsb = 98;
constexpr std::uint8_t dataEntryMsb = 6;
constexpr std::uint8_t dataEntryLsb = 38;

/** A parameter's controller byte when nothing is assigned. */
constexpr std::uint8_t noController = 255;

/** A parameter's note level when no note holds it. */
constexpr float noNoteLevel = -1.0f;

std::uint8_t typeOf (const MidiEventRecord& event) noexcept
{
    return (std::uint8_t) (event.status & 0xF0);
}

/** The event's channel, 1..16. */
int channelOf (const MidiEventRecord& event) noexcept
{
    return (event.status & 0x0F) + 1;
}

bool isKept (const MidiEventRecord& event, const MidiChannelSettings& channels) noexcept
{
    return channels.keeps (channelOf (event));
}

bool isNote (const MidiEventRecord& event) noexcept
{
    return typeOf (event) == noteOff || typeOf (event) == noteOn;
}

/** A note on the bank channel: those go to the front of the queue. */
bool isBankNote (const MidiEventRecord& event, const MidiChannelSettings& channels) noexcept
{
    return isNote (event) && channelOf (event) == channels.bankChannel;
}

bool isController (const MidiEventRecord& event, std::uint8_t number) noexcept
{
    return typeOf (event) == controlChange && event.data1 == number;
}

/** Whether the parameter listens on the channel: its channel has the top bit set (any), or is that one. */
bool channelMatches (const ADspParam& param, int channel) noexcept
{
    const auto paramChannel = param.getMidiChannel();
    return (paramChannel & 0x80) != 0 || paramChannel == channel;
}

/** Shapes a normalised value by the parameter's curve: 1 cubic, 2 cube root, anything else linear. */
float applyCurve (float v, int curve) noexcept
{
    if (curve == 1)
        return v * v * v;

    if (curve == 2)
        return std::cbrt (v);

    return v;
}

/** Sets the parameter to the curved value v (0..1) of its range. */
void setFromNormalised (ADspParam& param, float v)
{
    const float lo = param.getMin();
    param.setValue (lo + (param.getMax() - lo) * applyCurve (v, param.getCurve()), ChangeCode::valueChanged);
}

/**
    Calls the receivers that want the event's kind, in list order, with pass 0. The list is read in
    place, by index with its size read anew: nothing on the audio thread changes it.
*/
template <typename Wants> void sendToReceivers (EngineRoot& root, const MidiEventRecord& event, Wants wants)
{
    const auto& receivers = root.getMidiReceivers();

    for (std::size_t i = 0; i < receivers.size(); ++i)
        if (wants (*receivers[i]))
            receivers[i]->handleMidi (event.status, event.data1, event.data2, event.samplePosition, false);
}
} // namespace

//==============================================================================
MidiDispatcher::MidiDispatcher (int queueCapacity) : queue ((std::size_t) std::max (minimumCapacity, queueCapacity)) {}

void MidiDispatcher::dispatch (EngineRoot& root, std::span<const MidiEventRecord> events,
                               const MidiChannelSettings& channels) noexcept
{
    for (std::size_t start = 0; start < events.size();)
    {
        const auto end = findWindowEnd (events, start, channels);
        dispatchQueue (root, fillQueue (events.subspan (start, end - start), channels));
        start = end;
    }
}

std::size_t MidiDispatcher::findWindowEnd (std::span<const MidiEventRecord> events, std::size_t start,
                                           const MidiChannelSettings& channels) const noexcept
{
    std::size_t end = start;

    for (std::size_t kept = 0; end < events.size() && kept < queue.size(); ++end)
        if (isKept (events[end], channels))
            ++kept;

    if (end == events.size())
        return end;

    // The window is full and more events follow. When its last queued events (the bank notes go
    // elsewhere) open an NRPN sequence that the next events may continue (99, or 99 98, or 99 98 6),
    // the window ends before it, so that the next window reads the whole sequence.
    std::array<std::size_t, 3> tail{};
    std::size_t tailSize = 0;

    for (std::size_t i = end; i > start && tailSize < tail.size();)
    {
        --i;

        if (isKept (events[i], channels) && !isBankNote (events[i], channels))
            tail[tail.size() - ++tailSize] = i;
    }

    static constexpr std::array<std::uint8_t, 3> openSequence{nrpnNumberMsb, nrpnNumberLsb, dataEntryMsb};

    for (std::size_t first = tail.size() - tailSize; first < tail.size(); ++first)
    {
        bool open = true;

        for (std::size_t k = first; k < tail.size() && open; ++k)
            open = isController (events[tail[k]], openSequence[k - first]);

        // Only when bank notes filled the rest of the window does the sequence start at its
        // beginning; it cannot wait then, or the window would be empty.
        if (open)
            return tail[first] > start ? tail[first] : end;
    }

    return end;
}

std::size_t MidiDispatcher::fillQueue (std::span<const MidiEventRecord> window,
                                       const MidiChannelSettings& channels) noexcept
{
    // Two passes keep the order within each part: the bank notes first, then every other kept event.
    std::size_t count = 0;

    for (const auto& event : window)
        if (isKept (event, channels) && isBankNote (event, channels))
            queue[count++] = event;

    for (const auto& event : window)
        if (isKept (event, channels) && !isBankNote (event, channels))
            queue[count++] = event;

    jassert (count <= queue.size());
    return count;
}

void MidiDispatcher::dispatchQueue (EngineRoot& root, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& event = queue[i];

        switch (typeOf (event))
        {
            case controlChange:
                if (event.data1 == nrpnNumberMsb && i + 1 < count && isController (queue[i + 1], nrpnNumberLsb))
                    i = dispatchNrpn (root, i, count);
                else
                    dispatchController (root, event);
                break;

            case programChange:
                sendToReceivers (root, event, [] (MidiReceiver& r) { return r.wantsProgramChanges(); });
                break;

            case pitchBend:
                sendToReceivers (root, event, [] (MidiReceiver& r) { return r.wantsNotes(); });
                break;

            case noteOff:
            case noteOn:
                dispatchNote (root, event);
                break;

            default:
                // Aftertouch, system messages and the clock go nowhere.
                break;
        }
    }
}

std::size_t MidiDispatcher::dispatchNrpn (EngineRoot& root, std::size_t index, std::size_t count) noexcept
{
    // The sequence's controllers are taken in queue order whatever their channels; the parameters
    // are matched against the channel of the first.
    const int channel = channelOf (queue[index]);
    const int number = queue[index + 1].data2 + queue[index].data2 * 128;
    int value = 0;
    std::size_t last = index + 1;

    if (last + 1 < count && isController (queue[last + 1], dataEntryMsb))
        value = queue[++last].data2 * 128;

    if (last + 1 < count && isController (queue[last + 1], dataEntryLsb))
        value += queue[++last].data2;

    const EngineRoot::MidiParamsWalk walk (root.midiNrpnList());
    const auto& params = walk.get();

    for (std::size_t p = 0; p < params.size(); ++p)
        if (channelMatches (*params[p], channel) && params[p]->getNrpn() == number)
            setFromNormalised (*params[p], (float) value / 16384.0f);

    return last;
}

void MidiDispatcher::dispatchController (EngineRoot& root, const MidiEventRecord& event) noexcept
{
    sendToReceivers (root, event, [] (MidiReceiver& r) { return r.wantsControllers(); });

    const int channel = channelOf (event);
    const int cc = event.data1 & 0x7F;
    const EngineRoot::MidiParamsWalk walk (root.midiCcList());
    const auto& params = walk.get();

    for (std::size_t p = 0; p < params.size(); ++p)
        if (channelMatches (*params[p], channel) && params[p]->getMidiCc() == cc)
            setFromNormalised (*params[p], (float) (event.data2 & 0x7F) / 127.0f);
}

void MidiDispatcher::dispatchNote (EngineRoot& root, const MidiEventRecord& event) noexcept
{
    const int channel = channelOf (event);
    const int velocity = typeOf (event) == noteOff ? 0 : event.data2 & 0x7F;
    const int key = event.data1 | 0x80;
    const EngineRoot::MidiParamsWalk walk (root.midiCcList());
    const auto& params = walk.get();

    for (std::size_t p = 0; p < params.size(); ++p)
    {
        auto& param = *params[p];

        // Note 127 and "no controller" share the byte 255: it stands for no controller.
        if (param.getMidiCc() == noController || param.getMidiCc() != key || !channelMatches (param, channel))
            continue;

        const float lo = param.getMin();
        const float range = param.getMax() - lo;

        if (velocity == 0 && param.getNoteLevel() != noNoteLevel)
        {
            // The release: back to where the note found the parameter.
            param.setValue (lo + range * param.getNoteLevel(), ChangeCode::valueChanged);
            param.setNoteLevel (noNoteLevel);
            continue;
        }

        // Keep the level the note starts from, and raise the parameter from there towards its
        // maximum by the velocity. An empty range has no level to speak of: it stays at 0.
        const float level = range != 0.0f ? (param.getValue() - lo) / range : 0.0f;
        param.setNoteLevel (level);
        const float raise = applyCurve ((float) velocity * (1.0f - level) / 127.0f, param.getCurve());
        param.setValue (lo + range * (level + raise), ChangeCode::valueChanged);
    }

    // The receivers that want notes, until one uses it; when none did, all of them again in the
    // second pass, until one uses it.
    const auto& receivers = root.getMidiReceivers();

    for (bool pass : {false, true})
        for (std::size_t i = 0; i < receivers.size(); ++i)
            if (receivers[i]->wantsNotes() &&
                receivers[i]->handleMidi (event.status, event.data1, event.data2, event.samplePosition, pass))
                return;
}
