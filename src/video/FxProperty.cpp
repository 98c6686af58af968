/*
 * Produces the current value of an animated number by adding a stored base, a share of one audio
 * band's level and a sample from a wave table, then limiting the sum. Base and trigger settings
 * are read from the owner's tree at the time of the call, while the oscillator plays from running
 * state kept in members. The setters for type, level, phase and speed therefore write the tree and
 * then call an apply method, and loadXml takes the same route; a direct write to the tree leaves
 * the running wave as it was. Per frame, update moves the read position by elapsed time, after
 * which readOscillator may replace it with one derived from the host's sample position.
 */
#include "video/FxProperty.h"

#include "engine/clock/GlobalClock.h"
#include "engine/osc/OscillatorSync.h"
#include "platform/GlobalStatics.h"
#include "platform/NumberText.h"
#include "video/FxEnvironment.h"

#include <cmath>

namespace
{
/** The note-length index a speed value stands for: limited to the table, 7 ("1 bar") for a value
    that is no finite number. */
int noteIndexFor (float speed) noexcept
{
    // Tested first because a NaN passes through jlimit unchanged, and converting it to int is
    // undefined.
    if (!std::isfinite (speed))
        return 7;

    // Limiting before the cast keeps the conversion in range: 3.9 gives 3, and -2 gives 0.
    return (int) std::trunc (juce::jlimit (0.0f, (float) (numNoteLengths - 1), speed));
}

std::optional<float> floatOf (const juce::String& text)
{
    return platform::parseFloat (text);
}
} // namespace

FxProperty::FxProperty (FxAudioTracker* ownerToUse, const juce::String& nameToShow, const juce::String& id,
                        float defaultValue, float minimumValue, float maximumValue)
    : owner (ownerToUse), displayName (nameToShow), minimum (minimumValue), maximum (maximumValue)
{
    jassert (owner != nullptr);
    ids[0] = juce::Identifier (id);

    // Slot 0 holds the plain id, so suffix k lands in slot k + 1. The order of subValueSuffixes
    // must match the SubValue enum, which indexes ids directly.
    for (size_t k = 0; k < subValueSuffixes.size(); ++k)
        ids[k + 1] = juce::Identifier (id + subValueSuffixes[k]);

    buildWaveTable();

    // Construction overwrites whatever the tree held under these nine ids, so saved values have to
    // be loaded afterwards. The writes bypass the apply methods: noteIndex stays -1 until a speed
    // is applied.
    auto& tree = owner->tree;
    tree.setProperty (ids[base], defaultValue, nullptr);
    tree.setProperty (ids[satype], 0, nullptr);
    tree.setProperty (ids[salevel], 0.5, nullptr);
    tree.setProperty (ids[sadir], 0, nullptr);
    tree.setProperty (ids[osctype], 0, nullptr);
    tree.setProperty (ids[osclevel], (double) 0.1f, nullptr);
    tree.setProperty (ids[oscphase], 0, nullptr);
    tree.setProperty (ids[oscspeed], 7, nullptr);
    tree.setProperty (ids[oscshape], 0.5, nullptr);
}

FxProperty::~FxProperty()
{
    // compare_exchange_strong needs an lvalue it can overwrite on failure, hence the local copy.
    // If another property is current, the exchange fails and that pointer stays.
    auto* self = this;
    fx::currentFxProperty.compare_exchange_strong (self, nullptr);
}

const juce::var& FxProperty::valueOf (SubValue which) const noexcept
{
    // The reference points into the tree's own storage, so use it at once and don't hold it across
    // a write to the same property.
    return owner->tree.getProperty (ids[(size_t) which]);
}

float FxProperty::numberOf (SubValue which, float fallback) const noexcept
{
    return (float) fx::readNumber (valueOf (which), (double) fallback);
}

//==============================================================================
float FxProperty::getValue() const noexcept
{
    const float range = maximum - minimum;
    const float baseValue = getBaseValue();

    float trigger = 0.0f;
    const int band = getTriggerBand();

    // A band outside 1 to 4, such as the default 0, means no sound trigger.
    if (band >= 1 && band <= 4)
    {
        // Scaled by the range so that a level means the same for any property: with limits 0 to
        // 10, level 0.5 and a band level of 0.8, the trigger is 4.
        trigger = getTriggerLevel() * range * owner->getBandLevel (band);

        if (fx::truncateToInt (getTriggerDirection()) != 0)
            trigger = -trigger;
    }

    float osc = 0.0f;

    // The table is centred on 0.5, so subtracting 0.5 swings the value both ways: with limits 0 to
    // 10 and a wave level of 0.5, osc runs from -2.5 to 2.5. The position is truncated to an
    // entry, without interpolation.
    if (getOscType() > 0)
        osc = range * (waveTable[(size_t) juce::jlimit (0, tableSize - 1, (int) readPosition)] - 0.5f);

    const float v = baseValue + trigger + osc;

    // Written as a negated comparison so that a NaN sum also ends at the minimum; v < minimum
    // would let it through.
    if (!(v >= minimum))
        return minimum;

    return juce::jmin (v, maximum);
}

float FxProperty::getBaseValue() const noexcept
{
    return numberOf (base, 0.0f);
}

void FxProperty::setBaseValue (float value)
{
    owner->tree.setProperty (ids[base], value, nullptr);
}

int FxProperty::getTriggerBand() const noexcept
{
    return fx::truncateToInt (fx::readNumber (valueOf (satype), 0.0));
}

float FxProperty::getTriggerLevel() const noexcept
{
    return numberOf (salevel, 0.0f);
}

float FxProperty::getTriggerDirection() const noexcept
{
    return numberOf (sadir, 0.0f);
}

int FxProperty::getOscType() const noexcept
{
    return fx::truncateToInt (fx::readNumber (valueOf (osctype), 0.0));
}

//==============================================================================
void FxProperty::setOscType (int type)
{
    owner->tree.setProperty (ids[osctype], type, nullptr);
    applyOscType (type);
}

void FxProperty::setOscLevel (float x)
{
    owner->tree.setProperty (ids[osclevel], x, nullptr);
    applyOscLevel (x);
}

void FxProperty::setOscPhase (float x)
{
    owner->tree.setProperty (ids[oscphase], x, nullptr);
    applyOscPhase (x);
}

void FxProperty::setOscSpeed (float x)
{
    owner->tree.setProperty (ids[oscspeed], x, nullptr);
    applyOscSpeed (x);
}

void FxProperty::setOscShape (float x)
{
    owner->tree.setProperty (ids[oscshape], x, nullptr);
}

void FxProperty::applyOscType (int type)
{
    // Stored types count from 1 and waveType from 0, so type 3 selects wave 2. Type 0 silences the
    // oscillator in getValue but keeps the table, and a type above 5 leaves the previous wave
    // playing.
    if (type > 0 && type <= 5 && type != waveType + 1)
    {
        waveType = type - 1;
        buildWaveTable();
    }
}

void FxProperty::applyOscLevel (float x)
{
    // A level that is no finite number would spread into the whole table, so the old one stays.
    // Skipping an equal level saves recomputing 8000 entries.
    if (!std::isfinite (x) || x == level)
        return;

    level = x;
    buildWaveTable();
}

void FxProperty::applyOscPhase (float x) noexcept
{
    const auto a = (float) fx::wrapUnit (std::abs ((double) x));

    if (a == phase)
        return;

    // Moves the position by the difference in phase instead of resetting it, so a running wave
    // keeps its progress. Going from phase 0 to 0.25 adds 0.25 * 7999 = 1999.75 entries. The old
    // phase is needed here, so it is replaced last.
    readPosition += (a - phase) * (float) (tableSize - 1);
    wrapReadPosition();
    phase = a;
}

void FxProperty::applyOscSpeed (float x) noexcept
{
    syncToTempo (noteIndexFor (x));
}

//==============================================================================
void FxProperty::syncToTempo (int index) noexcept
{
    index = juce::jlimit (0, numNoteLengths - 1, index);
    float tempo = fx::hostTempo.load (std::memory_order_relaxed);

    // Without a usable host tempo, the last good one carries on; it starts at 120.
    if (!(tempo > 0.0f) || !std::isfinite (tempo))
        tempo = lastTempo;

    if (tempo == lastTempo && index == noteIndex)
        return;

    noteIndex = index;
    lastTempo = tempo;

    const float length = noteLengthValues[(size_t) index];
    // The sample rate cancels out, leaving 4 * tempo / (60 * length) cycles per second. At tempo
    // 120, a length value of 16 gives 0.5, or one cycle in two seconds.
    const float newFrequency = 4.0f / (oscRate * 60.0f / tempo * length) * oscRate;

    // A zero or non-finite result keeps the old period, so later divisions by frequency stay
    // valid.
    if (newFrequency == frequency || !(newFrequency > 0.0f) || !std::isfinite (newFrequency))
        return;

    // These three change together: samplesPerCycle * step must equal tableSize. At 0.5 cycles per
    // second that is 88200 samples of about 0.0907 entries, making 8000.
    frequency = newFrequency;
    samplesPerCycle = oscRate / frequency;
    step = (float) tableSize / oscRate * frequency;
}

void FxProperty::readOscillator (bool force) noexcept
{
    // Until a note length is set, there is no tempo-based period to lock to, and the wave runs on
    // elapsed time alone.
    if (noteIndex == -1)
        return;

    if (!clockSync.load (std::memory_order_relaxed) && !force)
        return;

    syncToTempo (noteIndex);

    const double m = masterSpeed();
    // A higher master speed shortens the cycle and, below, enlarges the step by the same factor,
    // so a cycle still covers the table once. At speed 0 or below, t stays 0 and the wave rests at
    // its phase.
    const double cycle = m != 0.0 ? (double) samplesPerCycle / m : 0.0;
    const auto samples = (double) GlobalClock::instance().getSamplePosition();
    // The remainder is taken in double because a float can't hold large sample counts exactly. At
    // 88200 samples per cycle and speed 1, sample 132300 leaves 44100, which is entry 4000, half a
    // cycle.
    const double t = (cycle > 0.0 && std::isfinite (cycle)) ? std::fmod (samples, cycle) : 0.0;

    const double p = std::trunc (t) * (m * (double) step);
    readPosition = (float) ((double) (tableSize - 1) * (double) phase + p);
    wrapReadPosition();
}

void FxProperty::update (float ms) noexcept
{
    if (noteIndex != -1)
    {
        const float tempo = fx::hostTempo.load (std::memory_order_relaxed);

        // Follows a host tempo change before the step is used below. A tempo that is no number
        // also gets here, and syncToTempo falls back to the last good one.
        if (tempo != lastTempo)
            syncToTempo (noteIndex);
    }

    // Counts whole samples: 16.7 ms gives 736.47, cut to 736, which moves a wave of 0.5 cycles per
    // second by about 66.8 entries.
    const double samples = std::trunc ((double) ms * (double) oscRate * 0.001);

    if (std::isfinite (samples))
    {
        readPosition = (float) ((double) readPosition + samples * (double) masterSpeed() * (double) step);
        wrapReadPosition();
    }

    // Comes last so that, with clock sync on and a note length set, the position from the sample
    // clock replaces the one advanced above and timing errors don't add up.
    readOscillator (false);
}

void FxProperty::restart() noexcept
{
    // Forced so that the period is brought up to the host tempo even with clock sync off. The
    // position it computes is replaced by the next line.
    readOscillator (true);
    readPosition = (float) (tableSize - 1) * phase;
    wrapReadPosition();
}

void FxProperty::wrapReadPosition() noexcept
{
    const auto size = (float) tableSize;

    if (!std::isfinite (readPosition))
    {
        readPosition = 0.0f;
        return;
    }

    if (readPosition >= size || readPosition < 0.0f)
    {
        // fmod keeps the sign, so -1 stays -1 and needs the size added to become 7999.
        readPosition = std::fmod (readPosition, size);

        if (readPosition < 0.0f)
            readPosition += size;

        // Adding the size to a tiny negative value can round to exactly 8000 in float, which lies
        // past the last entry; it becomes 0.
        if (!(readPosition < size))
            readPosition = 0.0f;
    }
}

//==============================================================================
void FxProperty::buildWaveTable() noexcept
{
    // Every property starts with the same wave (a sine of level 0.5): it is computed once and copied.
    if (waveType == 0 && level == 0.5f && shape == 0.5f)
    {
        static const auto initialWave = []
        {
            FxProperty::WaveTable table{};
            computeWaveTable (table, 0, 0.5f, 0.5f);
            return table;
        }();

        waveTable = initialWave;
        return;
    }

    computeWaveTable (waveTable, waveType, level, shape);
}

void FxProperty::computeWaveTable (WaveTable& table, int kind, float waveLevel, float waveShape) noexcept
{
    constexpr int n = tableSize;
    const double l = waveLevel;
    const double s = waveShape;
    // Lowest value of the wave, chosen to centre it on 0.5: level 0.5 gives 0.25, so the table
    // spans 0.25 to 0.75.
    const double o = 0.5 - l / 2.0;
    const double pi = juce::MathConstants<double>::pi;

    // A negative base with a fractional exponent gives NaN, so rounding below 0 is cut off.
    const auto powCurve = [] (double x, double e) { return std::pow (juce::jmax (0.0, x), e); };
    // Shape 0.5 gives exponent 1, a straight line; 0.25 gives 4, and either end gives 7. Below 0.5
    // the curve sags, above it the mirrored formula makes it bulge.
    const double e = s < 0.5 ? (0.5 - s) * 12.0 + 1.0 : (s - 0.5) * 12.0 + 1.0;

    switch (kind)
    {
        case 0:
        {
            // The sine starts at its top, falls over the first k entries and climbs back over the
            // rest; shape 0.25 puts the low point at entry 2000. At shape 0 or 1 one step divides
            // by zero, but its loop then has no entries.
            const int k = (int) (waveShape * (float) n);
            const float riseStep = juce::MathConstants<float>::pi / (waveShape * (float) n);
            const float fallStep = juce::MathConstants<float>::pi / ((1.0f - waveShape) * (float) n);

            for (int i = 0; i < k; ++i)
                table[(size_t) i] =
                    (float) ((std::sin ((double) ((float) i * riseStep) + pi / 2.0) + 1.0) * 0.5 * l + o);

            for (int j = 0; j < n - k; ++j)
                table[(size_t) (k + j)] =
                    (float) ((std::sin ((double) ((float) j * fallStep) + 3.0 * pi / 2.0) + 1.0) * 0.5 * l + o);
            break;
        }

        case 1:
        {
            // Pulse wave: the shape is the share of the cycle spent high, so 0.5 gives 4000 high
            // entries.
            const int k = (int) (waveShape * (float) n);

            for (int i = 0; i < n; ++i)
                table[(size_t) i] = (float) (i < k ? o + l : o);
            break;
        }

        case 2:
        {
            // Triangle: x climbs from 0 to 3999/4000, then q counts down through the same values
            // to 0, so both halves mirror each other.
            const int h = n / 2;
            const int m = n - h;

            for (int i = 0; i < h; ++i)
            {
                const double x = (double) i / h;
                table[(size_t) i] = (float) ((s < 0.5 ? powCurve (x, e) : 1.0 - powCurve (1.0 - x, e)) * l + o);
            }

            for (int q = m - 1, i = h; q >= 0; --q, ++i)
            {
                const double x = (double) q / m;
                table[(size_t) i] = (float) ((s < 0.5 ? powCurve (x, e) : 1.0 - powCurve (1.0 - x, e)) * l + o);
            }
            break;
        }

        case 3:
        case 4:
        default:
        {
            for (int i = 0; i < n; ++i)
            {
                // Kind 4 is the falling ramp, from 7999/8000 down to 0; other kinds that get here
                // rise from 0.
                const double x = kind == 4 ? (double) (n - 1 - i) / n : (double) i / n;
                table[(size_t) i] = (float) ((s < 0.5 ? powCurve (x, e) : 1.0 - powCurve (1.0 - x, e)) * l + o);
            }
            break;
        }
    }
}

//==============================================================================
void FxProperty::loadXml (const juce::XmlElement& element)
{
    auto& tree = owner->tree;

    const auto textOf = [&element, this] (SubValue which) -> juce::String
    { return element.getStringAttribute (ids[(size_t) which].toString()); };

    // These four have no running copy: getValue reads them from the tree, so storing the text is
    // enough.
    for (auto which : {base, satype, sadir, salevel})
    {
        const auto text = textOf (which);

        if (text.isNotEmpty())
            tree.setProperty (ids[(size_t) which], text, nullptr);
    }

    if (const auto text = textOf (osctype); text.isNotEmpty())
    {
        tree.setProperty (ids[osctype], text, nullptr);
        // Text without a number counts as 0, which leaves the running wave unchanged.
        applyOscType (fx::truncateToInt (fx::readNumber (text, 0.0)));
    }

    if (const auto text = textOf (osclevel); text.isNotEmpty())
    {
        tree.setProperty (ids[osclevel], text, nullptr);

        // Unreadable text is still stored, but the running level stays as it was.
        if (const auto x = floatOf (text))
            applyOscLevel (*x);
    }

    if (const auto text = textOf (oscphase); text.isNotEmpty())
    {
        tree.setProperty (ids[oscphase], text, nullptr);

        if (const auto x = floatOf (text))
            applyOscPhase (*x);
    }

    if (const auto text = textOf (oscspeed); text.isNotEmpty())
    {
        tree.setProperty (ids[oscspeed], text, nullptr);
        const auto x = floatOf (text);
        // Unlike level and phase, an unreadable speed does take effect: the NaN makes noteIndexFor
        // choose index 7.
        applyOscSpeed (x.has_value() ? *x : std::numeric_limits<float>::quiet_NaN());
    }

    if (const auto text = textOf (oscshape); text.isNotEmpty())
        tree.setProperty (ids[oscshape], text, nullptr);
}
