/*
 * Shows a value from one range as text in another and sends the value itself to an output pin. A
 * change in a watched parameter or in the host tempo enters through update(), which copies the
 * settings into the text parameter and the cached fields, snaps a synced time to a note length and
 * stores the result with a pending flag. The next tick() takes the flag and writes the block. The
 * text functions work apart from that path, from the range and kind last copied into the
 * parameter. The host-sync switch is shared by the whole process, so flipping it in one module
 * also refreshes others.
 */
#include "modules/modulation/RangeDisplay.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/EnumParam.h"
#include "modules/modulation/ModulationSupport.h"
#include "platform/Log.h"
#include "platform/NumberText.h"

#include <cmath>
#include <optional>

using namespace modulation;

namespace
{
const char* const displayUnitNames[] = {"Float", "Int", "Time", "Decibels", "Percent", "Hertz"};
const char* const hostSyncNames[] = {"Off", "On"};

/** The note lengths the host-synced Time kind snaps to: name and length in beats. */
struct NoteLength
{
    const char* name;
    // One beat is a quarter note, so a 4/4 bar is 4. A "t" row is a triplet, two thirds of the
    // plain length: 1/16 t = 0.25 × 2/3 = 1/6.
    float beats;
};

// Rows must stay in ascending length, because hostSyncValue() takes the gap between neighbouring
// rows that holds the time.
const NoteLength noteLengths[] = {
    {"1/32", 0.125f},       {"1/16 t", 1.0f / 6.0f}, {"3/64", 0.1875f},      {"1/16", 0.25f},
    {"1/8 t", 1.0f / 3.0f}, {"3/32", 0.375f},        {"1/8", 0.5f},          {"1/4 t", 2.0f / 3.0f},
    {"3/16", 0.75f},        {"1/4", 1.0f},           {"1/2 t", 4.0f / 3.0f}, {"3/8", 1.5f},
    {"1/2", 2.0f},          {"1/1 t", 8.0f / 3.0f},  {"3/4", 3.0f},          {"1 bar", 4.0f},
};

constexpr int numNoteLengths = (int) std::size (noteLengths);
// The bar has to remain the last row: it is the fallback of every snap that finds no gap.
constexpr int barIndex = numNoteLengths - 1;
} // namespace

//==============================================================================
RangeDisplayParam::RangeDisplayParam (ADspModule* owner, const juce::String& name)
    : ADspParam (owner, name, -unbounded, unbounded, 0.0f, false, true)
{
    setClassName ("RangeDisplayParam");
}

juce::String RangeDisplayParam::getNoteText() const
{
    const int index = getNoteIndex();
    return index >= 0 && index < numNoteLengths ? juce::String (noteLengths[index].name) : juce::String();
}

float RangeDisplayParam::parse (const juce::String& text)
{
    const int kind = getDisplayKind();
    const float lo = getMin(), hi = getMax();

    // A kind outside the enum gives 0, not the current value as unreadable text does.
    if (kind < floatKind || kind > hertzKind)
        return 0.0f;

    std::optional<double> number;

    if (kind == intKind)
    {
        if (const auto whole = platform::parseInt (text))
            number = (double) *whole;
    }
    else
    {
        number = platform::parseDouble (text);
    }

    if (!number.has_value())
    {
        platform::log ("Range display \"" + getName() + "\": \"" + text + "\" holds no number; the value stays.");
        return getValue();
    }

    // Percent refers to the output range alone, so it is handled before the display range is
    // looked at and works even when that is empty. With an output range of 0..200, "25" gives 200
    // × 25 × 0.01 + 0 = 50.
    if (kind == percentKind)
        return (float) ((double) (hi - lo) * *number * 0.01 + (double) lo);

    const float dmin = getDisplayMin(), dmax = getDisplayMax();

    // Equal display ends would make the division below a division by zero.
    if (dmax == dmin)
    {
        platform::log ("Range display \"" + getName() + "\": the display range is empty; the value stays.");
        return getValue();
    }

    // Linear map from display to output range: with display 0..1 and output 0..100, "0.25" gives
    // 25. Nothing is clamped here, so "2" gives 200.
    return ((float) *number - dmin) / (dmax - dmin) * (hi - lo) + lo;
}

juce::String RangeDisplayParam::format (float x, bool raw)
{
    juce::ignoreUnused (raw);

    const float lo = getMin(), hi = getMax();
    // Position within the output range, 0 at its start and 1 at its end. It is then spread over
    // the display range: 25 in 0..100 is 0.25, which on a display range of 0..20 reads as 5.
    const float d = (x - lo) / (hi - lo);
    const float dmin = getDisplayMin(), dmax = getDisplayMax();
    const float v = dmin + (dmax - dmin) * d;

    switch (getDisplayKind())
    {
        case floatKind:
            // Fewer decimals as the number grows: 0.5 has three, 2.5 two, 12.5 one. Negative
            // values count as below 1 and get three.
            return platform::formatFixed (v, v < 1.0f ? 3 : (v < 10.0f ? 2 : 1));

        case intKind:
            return platform::formatInt (truncateToInt (v));

        case timeKind:
            // The name comes from the row recorded by the last snap; x plays no part in it.
            if (RangeDisplay::hostSyncSwitch().load (std::memory_order_relaxed))
                return getNoteText();

            if (v < 1000.0f)
                return platform::formatInt (truncateToInt (v)) + "ms";

            // From 1000 ms up the text is in seconds: 1500 reads "1.50s", and from 10000 one
            // decimal is left.
            return platform::formatFixed (v * 0.001f, v >= 10000.0f ? 1 : 2) + "s";

        case decibelKind:
            return platform::formatFixed (v, 1) + " dB";

        case percentKind:
        {
            float shaped = d;

            // The curve bends only the text, not the value: at d = 0.8 curve 2 shows 51%, at d =
            // 0.1 curve 1 shows 46%. The display range is not used for this kind.
            if (getCurve() == 2)
                shaped = d * d * d;
            else if (getCurve() == 1)
                shaped = std::pow (d, 0.33333334f);

            return platform::formatFixed (shaped * 100.0f, 0) + "%";
        }

        case hertzKind:
            if (v < 1000.0f)
                return platform::formatInt (truncateToInt (v)) + " Hz";

            return platform::formatFixed (v * 0.001f, v >= 9999.0f ? 1 : 2) + " kHz";

        default:
            break;
    }

    return "---";
}

//==============================================================================
RangeDisplay::RangeDisplay (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("RangeDisplay");

    addOutputPinM (output = new OutputPinM (this, "out", false));
    addParam (unitsParam = new EnumParam (this, "Units", displayUnitNames, 6));
    addParam (dispMinParam = new ADspParam (this, "Disp Min", -unbounded, unbounded, 0.0f, false, true));
    addParam (dispMaxParam = new ADspParam (this, "Disp Max", -unbounded, unbounded, 1.0f, false, true));
    addParam (outMinParam = new ADspParam (this, "Out Min", -unbounded, unbounded, 0.0f, false, true));
    addParam (outMaxParam = new ADspParam (this, "Out Max", -unbounded, unbounded, 100.0f, false, true));
    addParam (valueParam = new RangeDisplayParam (this, "Value"));
    addParam (hostSyncParam = new EnumParam (this, "HostSync", hostSyncNames, 2));

    // Observed only once all parameters exist, since update() compares its source with each of
    // their pointers.
    for (auto* param : getParams())
        param->addObserver (this);

    // Without a host tempo at construction the pointer stays null, and snapping keeps to the
    // initial 120 beats per minute.
    if (auto* host = hostInfoOf (*this); host != nullptr && host->getTempo() > 0.0)
    {
        // Held, so that the record outlives this module whatever order the root tears down in.
        hostInfo = host;
        hostInfo->retain();
        hostInfo->addObserver (this);
    }
}

RangeDisplay::~RangeDisplay()
{
    // The observer goes first, because release() may give up the last hold on the record.
    if (hostInfo != nullptr)
    {
        hostInfo->removeObserver (this);
        hostInfo->release();
    }

    for (auto* param : getParams())
        param->removeObserver (this);
}

std::atomic<bool>& RangeDisplay::hostSyncSwitch() noexcept
{
    // A function-local static is created on the first call, so its use does not depend on the
    // initialisation order of other files.
    static std::atomic<bool> hostSync{false};
    return hostSync;
}

float RangeDisplay::hostSyncValue (float x) noexcept
{
    const float beat = 60000.0f / cachedTempo.load (std::memory_order_relaxed);
    float previous = 0.0f;

    for (int i = 0; i < numNoteLengths; ++i)
    {
        const float length = beat * noteLengths[i].beats;

        // At 120 beats per minute a beat is 500 ms, so 300 lies between 1/8 (250) and 1/4 t
        // (333.3) and returns 333.3. Both comparisons are strict: 250 itself fits no gap and falls
        // through to the bar, 2000 ms.
        if (previous < x && x < length)
        {
            valueParam->setNoteIndex (i);
            return length;
        }

        previous = length;
    }

    valueParam->setNoteIndex (barIndex);
    return beat * noteLengths[barIndex].beats;
}

void RangeDisplay::update (Observable* source, int code)
{
    juce::ignoreUnused (code);

    auto& hostSync = hostSyncSwitch();

    if (hostInfo != nullptr && source == static_cast<Observable*> (hostInfo))
    {
        const auto tempo = (float) hostInfo->getTempo();
        const float oldTempo = cachedTempo.load (std::memory_order_relaxed);

        // A tempo of 0 is ignored, as it would be the divisor of the scale here and of the beat
        // length in the snap.
        if (tempo != oldTempo && tempo > 0.0f)
        {
            // A synced time keeps its note length at the new tempo.
            const float scale = oldTempo / tempo;
            // Stored before the value is rescaled, so that the snap below, and one from a
            // notification that setValue() may cause, already uses the new tempo.
            cachedTempo.store (tempo, std::memory_order_relaxed);

            if (hostSync.load (std::memory_order_relaxed) && cachedKind.load (std::memory_order_relaxed) == 2)
            {
                // From 120 to 60 the scale is 2: 300 becomes 600, the beat 1000 ms, and the snap
                // still lands on 1/4 t, now 666.7 ms.
                valueParam->setValue (valueParam->getValueAt (0) * scale, ChangeCode::valueChanged);
                cachedValue.store (valueParam->getValue(), std::memory_order_relaxed);
            }
        }
    }

    if (source == static_cast<Observable*> (hostSyncParam))
    {
        const bool on = hostSyncParam->getIndex (true, false) != 0;

        if (on != hostSync.load (std::memory_order_relaxed))
        {
            // The switch must be set before the refreshes, which read it. They pass a null source,
            // which never matches hostSyncParam, so they do not come back into this branch.
            hostSync.store (on, std::memory_order_relaxed);

            if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
            {
                for (auto* child : root->getChildren())
                    if (auto* display = dynamic_cast<RangeDisplay*> (child))
                        display->refreshParams();
            }
            else
            {
                refreshParams();
            }
        }
    }

    const bool all = source == nullptr;

    if (all || source == static_cast<Observable*> (unitsParam))
    {
        // The clamp keeps the kind within the six that format() and parse() handle.
        const int kind = std::clamp (unitsParam->getIndex (true, false), 0, 5);
        cachedKind.store (kind, std::memory_order_relaxed);
        valueParam->setDisplayKind (kind);
    }

    if (all || source == static_cast<Observable*> (dispMinParam))
        valueParam->setDisplayMin (dispMinParam->getValueAt (0));

    if (all || source == static_cast<Observable*> (dispMaxParam))
        valueParam->setDisplayMax (dispMaxParam->getValueAt (0));

    if (all || source == static_cast<Observable*> (outMinParam))
        valueParam->setMin (outMinParam->getValueAt (0));

    if (all || source == static_cast<Observable*> (outMaxParam))
        valueParam->setMax (outMaxParam->getValueAt (0));

    // In a full refresh this comes after the limits are set, so that whatever they do to the value
    // is included.
    if (all || source == static_cast<Observable*> (valueParam))
        cachedValue.store (valueParam->getValueAt (0), std::memory_order_relaxed);

    float f = cachedValue.load (std::memory_order_relaxed);

    // Only the output is snapped; the parameter keeps the time as set. Writing the snapped time
    // back would put it exactly on a length, and the next snap would return a bar.
    if (hostSync.load (std::memory_order_relaxed) && cachedKind.load (std::memory_order_relaxed) == 2)
        f = hostSyncValue (f);

    outputValue.store (f, std::memory_order_relaxed);
    // Set after the value, with release order, so that a tick that sees the flag also sees the
    // value. Several updates before one tick merge into the last.
    outputPending.store (true, std::memory_order_release);
}

void RangeDisplay::tick (int numSamples)
{
    // The exchange takes and clears the flag in one step, so an update arriving afterwards sets it
    // again for the next tick.
    if (outputPending.exchange (false, std::memory_order_acquire))
        writeConstant (*output, outputValue.load (std::memory_order_relaxed), numSamples);
}

void registerRangeDisplay (DspModuleFactory& factory)
{
    registerRateParent<RangeDisplay> (factory, "RangeDisplay");
}
