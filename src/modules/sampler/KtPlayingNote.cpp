/*
 * Plays one pad hit: start picks a layer and works out level, read step and envelope, and render
 * then fetches frames, resamples, shapes, filters and adds them to the caller's buffers. The
 * envelope's progress is kept in state; render sets it to finished, but the voice keeps its hold
 * on the layered sample until finish is called. Filter values wait in filterFrequency and filterQ
 * until a render finds filterPending set and tunes the filter. Voices are reused, so start resets
 * what the previous note left behind.
 */
#include "modules/sampler/KtPlayingNote.h"

#include "platform/Random.h"
#include "sampler/store/SampleStore.h"

#include <algorithm>
#include <cmath>

KtPlayingNote::KtPlayingNote (float rate)
    : sampleRate (rate), workLeft (new float[workFrames]()), workRight (new float[workFrames]())
{
    // The order matters: setFilter picks the filter at filterMode - 1.
    FiltBuilder::create (filters[0], FiltBuilder::chebyshevI, FiltBuilder::lowPass, 2, rate, 2);
    FiltBuilder::create (filters[1], FiltBuilder::chebyshevI, FiltBuilder::highPass, 2, rate, 2);
    FiltBuilder::create (filters[2], FiltBuilder::chebyshevI, FiltBuilder::bandPass, 2, rate, 2);
}

KtPlayingNote::~KtPlayingNote()
{
    // A voice still sounding at destruction lets go on the message thread.
    if (layeredSample != nullptr)
        std::exchange (layeredSample, nullptr)->releaseShared();
}

void KtPlayingNote::setFilterRate (float rate)
{
    for (auto& each : filters)
        each->setSampleRate (rate);
}

bool KtPlayingNote::start (LayeredSample* layered, const Settings& s) noexcept
{
    if (layered == nullptr)
        return false;

    // Taken before the layers are read; finish or the destructor gives this hold back.
    layered->acquire();
    layeredSample = layered;

    gain = savedGain = s.gain;
    startDelay = std::max (0, s.startDelay);
    padNumber = s.pad;
    channel = s.channel;
    velocity = 96;
    state = sustain;
    filterMode = s.filterMode;
    filterVelocityAmount = s.filterVelocity;
    sampleRate = s.sampleRate;
    // KtSampler picks buffers 2 * pair and 2 * pair + 1 with this index, so it is held to sixteen
    // pairs.
    outputPair = std::clamp (s.outputPair, 0, 15);
    attackLevel = 1.0f;
    releaseLevel = 1.0f;
    attackStep = 0.0f;
    releaseStep = 0.0f;
    position = 0.0;
    amplitude = 0.0f;
    sample = nullptr;
    playing = false;
    filter = nullptr;
    bandPass = false;
    filterFrequency = 0.0f;
    filterQ = 0.0f;
    filterPending = false;
    lastRipple = 0.0f;
    readStep = 1.0f;

    if (s.filterFrequency != 0.0f || s.filterQ != 0.0f)
    {
        filterFrequency = s.filterFrequency;
        filterQ = s.filterQ;
        filterPending = true;
    }

    libraryRate = std::max (1, s.libraryRate);
    pitchStep = (float) (44100.0 / (double) libraryRate) * (layered->getPitchFactor() * s.pitchFactor);

    // The first layer with data and a level above zero wins; the curve is read at 96, the velocity
    // set above.
    for (const auto& layer : layered->getLayers())
    {
        const float level = layer->velocityCurve[96] * layer->gain;

        if (layer->hasData() && level > 0.0f)
        {
            sample = layer.get();
            amplitude = level;
            break;
        }
    }

    if (sample == nullptr)
        return true; // ends at its first render

    // At 1 the level stays; lower values pull it toward the curve's maximum: a level of 0.5, a
    // maximum of 1 and an ampMod of 0.4 give 0.8.
    if (s.ampMod < 1.0f)
        amplitude = amplitude + (sample->curveMaximum - amplitude) * (1.0f - s.ampMod);

    // Whole-number division: 44100 gives 44, so an attack of 10 ms takes 440 samples.
    samplesPerMs = libraryRate / 1000;
    sample->loopCrossfadeCounter = 0;

    // A random start in the first half of the play range less the crossfade.
    const int r = platform::nextRandom();
    const double span = (double) sample->playEnd - (double) sample->playStart - (double) sample->loopCrossfadeLength;
    // The remainder counts hundredths of the span: a span of 10000 and a remainder of 20 start at
    // 2000. A negative result becomes 0.
    position = std::max (0.0, std::trunc ((double) (r % 50) * 0.01 * span));

    // A time shorter than one sample counts as one sample.
    if (s.attackMs > 0.0f)
    {
        attackLevel = 0.0f;
        state = attacking;
        attackStep = 1.0f / (float) std::max (1, (int) ((float) samplesPerMs * s.attackMs));
    }

    if (s.releaseMs > 0.0f)
    {
        releaseLevel = 1.0f;
        releaseStep = 1.0f / (float) std::max (1, (int) ((float) samplesPerMs * s.releaseMs));

        // An attack goes first and ends in sustain; without one the note starts to fade at once.
        if (state == sustain)
            state = releasing;
    }

    // Frames to move per output sample: 44100 Hz data at an engine rate of 88200 with a pitchStep
    // of 1 gives 0.5.
    readStep = (float) sample->getData()->sampleRate / sampleRate * pitchStep;

    if (!(readStep > 0.0f) || !std::isfinite (readStep))
        readStep = 1.0f;

    return true;
}

void KtPlayingNote::finish() noexcept
{
    // Clearing the pointer makes isFree true, and a second call finds nothing to release.
    if (layeredSample != nullptr)
        std::exchange (layeredSample, nullptr)->releaseFromAudioThread();

    sample = nullptr;
    filter = nullptr;
    state = finished;
}

int KtPlayingNote::render (int n, float* left, float* right) noexcept
{
    n = std::clamp (n, 0, 64);

    if (layeredSample == nullptr || layeredSample->getLayers().empty() || sample == nullptr ||
        sample->getData() == nullptr)
    {
        state = finished;
        return 0;
    }

    if (filterPending)
    {
        setFilter (filterFrequency, filterQ);
        filterPending = false;
    }

    int offset = 0;

    // With a delay of 100 and blocks of 64, the first block leaves 36 and the second starts at
    // offset 36 with 28 samples to fill.
    if (startDelay > 0)
    {
        if (startDelay >= n)
        {
            startDelay -= n;
            return n;
        }

        offset = startDelay;
        n -= startDelay;
        startDelay = 0;
    }

    // The four extra frames cover the fractional start and the right-hand neighbour of the last
    // interpolation: 64 samples at a step of 1.5 read 100 frames.
    const int toRead = readStep == 1.0f ? n : std::min (workFrames, (int) ((float) n * readStep) + 4);
    const double base = std::floor (position);
    const int got =
        sample->render ((int) std::clamp (base, 0.0, 2147483647.0), workLeft.get(), workRight.get(), toRead);

    if (got <= 0)
    {
        state = finished;
        return 0;
    }

    const auto& data = *sample->getData();
    const float baseLevel = amplitude * gain;
    playing = true;
    const double frameLimit = (double) data.frames - (double) sample->playStart;
    // Counted from playStart, like position: playStart 1000, loopStart 5000, loopEnd 9000 and a
    // crossfade of 500 turn at 7500 and go back to 4000.
    const double loopTurn = (double) data.loopEnd - (double) sample->loopCrossfadeLength - (double) sample->playStart;
    const double loopBack = std::max (0.0, (double) data.loopStart - (double) sample->playStart);

    std::array<float, 64> blockLeft{};
    std::array<float, 64> blockRight{};
    float level = baseLevel;
    // Index into the work buffers, whose first frame is base, so it starts with just the fraction.
    double h = position - base;
    int i = 0;

    for (; i < n && state != finished; ++i)
    {
        if (state == attacking)
        {
            attackLevel += attackStep;
            level = attackLevel * baseLevel;

            if (attackLevel >= 1.0f)
                state = sustain;
        }
        else if (state == releasing)
        {
            releaseLevel = std::max (0.0f, releaseLevel - releaseStep);
            level = releaseLevel * baseLevel;

            if (releaseLevel <= 0.0f)
                state = finished;
        }

        float l, r;

        if (readStep == 1.0f)
        {
            if (i >= got)
                break;

            l = workLeft[(size_t) i];
            r = workRight[(size_t) i];
        }
        else
        {
            // An h of 2.25 mixes frames 2 and 3 at 0.75 and 0.25; frames past got count as
            // silence.
            const int k = (int) h;
            const float f = (float) (h - std::floor (h));
            const float l0 = k < got ? workLeft[(size_t) k] : 0.0f;
            const float r0 = k < got ? workRight[(size_t) k] : 0.0f;
            const float l1 = k + 1 < got ? workLeft[(size_t) k + 1] : 0.0f;
            const float r1 = k + 1 < got ? workRight[(size_t) k + 1] : 0.0f;
            l = l0 * (1.0f - f) + l1 * f;
            r = r0 * (1.0f - f) + r1 * f;
            h += (double) readStep;
        }

        blockLeft[(size_t) i] = level * l;
        blockRight[(size_t) i] = level * r;

        position += (double) readStep;

        if (data.loops)
        {
            // h runs on through the frames already read; the new position counts from the next
            // render.
            if (position >= loopTurn)
                position = loopBack;
        }
        else if (position >= frameLimit)
        {
            state = finished;
        }
    }

    if (filter != nullptr)
        filter->processStereo (blockLeft.data(), blockRight.data(), i);

    for (int j = 0; j < i; ++j)
    {
        left[offset + j] += blockLeft[(size_t) j];
        right[offset + j] += blockRight[(size_t) j];
    }

    return 0;
}

void KtPlayingNote::setFilter (float frequency, float q) noexcept
{
    // Opens the filter toward 20000: a frequency of 1000 at velocity 96 and an amount of 1 becomes
    // 15250.
    if (filterMode > 0 && filterVelocityAmount > 0.0f)
        frequency = frequency + (20000.0f - frequency) * (float) velocity * (1.0f / 128.0f) * filterVelocityAmount;

    FiltBuilder* chosen = nullptr;
    float low = frequency;
    float high = frequency;
    float ripple = q;

    if (filterMode == 1 || filterMode == 2)
    {
        chosen = filters[(size_t) filterMode - 1].get();
    }
    else if (filterMode == 3)
    {
        low = std::max (frequency, 50.0f);
        // The band is at least 500 wide: 100 gives 100 to 600, and 1000 gives 1000 to 2000.
        high = low + std::max (low, 500.0f);
        ripple = q / 2.0f;
        chosen = filters[2].get();
        bandPass = true;
    }

    if (chosen == nullptr)
    {
        filter = nullptr;
        return;
    }

    // start and finish clear filter, so a new note resets its filter, while a retune of a sounding
    // one leaves it running.
    if (filter != chosen)
    {
        chosen->reset();
        lastRipple = 0.0f;
    }

    chosen->setBand (low, high);

    if (ripple > 0.0f && ripple != lastRipple)
    {
        chosen->setRippleDb (-ripple);
        lastRipple = ripple;
    }

    filter = chosen;
}

void KtPlayingNote::release (float milliseconds) noexcept
{
    const auto ms = (std::uint32_t) std::max (0.0f, milliseconds);
    const auto rate = (std::uint32_t) libraryRate;
    // 50 ms at 44100 gives 2205 steps; the minimum of 1 keeps the divisions below defined.
    const auto steps = std::max<std::uint32_t> (1u, (ms * rate) / 1000u);

    if (state == attacking)
    {
        // Falls from the level the attack has reached, which avoids a jump up to full level.
        releaseLevel = attackLevel;
        releaseStep = attackLevel / (float) steps;
    }
    else
    {
        // KtSampler::handleMidi skips voices already releasing, because this would put them back
        // to full level.
        releaseLevel = 1.0f;
        releaseStep = 1.0f / (float) steps;
    }

    state = releasing;
}
