#include "modules/analysis/PitchDetector.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace module_support;

namespace
{
namespace pitch_detail
{
const char* const noteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

/** The note names from A upward, as the table counts its semitones. */
const char* const namesFromA[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

/** Each table row: its distance in cents from the semitone, its tuner step, and whether it names the next note. */
struct RowKind
{
    int cents;
    int step;
    bool nextNote;
};

constexpr RowKind rowKinds[TunerTable::rowsPerNote] = {{0, 0, false},  {4, 1, false},  {6, 2, false},  {10, 3, false},
                                                       {15, 4, false}, {30, 5, false}, {70, -5, true}, {85, -4, true},
                                                       {90, -3, true}, {94, -2, true}, {96, -1, true}};

/** The lowest lag examined: the window's autocorrelation there is still 7 % of its peak. */
constexpr int longestLag = 1210;

/** The most a second window starts before the newest: a quarter of the longest lag, rounded. */
constexpr int longestShift = PitchDetector::historySize - PitchDetector::blockSize;
static_assert (longestShift == (longestLag + 2) / 4);

/** While the lags from 0 up to this one stay positive they are skipped before the peaks are sought. */
constexpr int firstLobeLimit = (PitchDetector::blockSize - 1) / 3;

/** The frequency of a period in samples; -1 at 40 Hz or less. */
float frequencyOf (float lag, float rate) noexcept
{
    const float f = rate / lag;
    return f > 40.0f ? f : -1.0f;
}

/** Detections after a miss before the tuner follows again, and of one note before it is named. */
constexpr int detectionsToRecover = 6;
constexpr int detectionsToName = 3;
} // namespace pitch_detail
} // namespace

//==============================================================================
TunerTable::TunerTable (float referenceA)
{
    using namespace pitch_detail;

    std::array<float, 101> centRatio{};
    centRatio[0] = 1.0f;

    for (size_t k = 1; k < centRatio.size(); ++k)
        centRatio[k] = (float) ((double) centRatio[k - 1] * 1.00057778954193);

    const auto rows = (size_t) (numNotes * rowsPerNote);
    frequencies.reserve (rows);
    texts.reserve (rows);
    messages.reserve (rows);
    notes.reserve (rows);

    float w = referenceA * 0.125f;

    for (int n = 0; n < numNotes; ++n)
    {
        for (const auto& kind : rowKinds)
        {
            const int name = (n + (kind.nextNote ? 1 : 0)) % 12;
            const juce::String text = "TUNER " + juce::String (kind.step) + " " + namesFromA[name];
            frequencies.push_back (w * centRatio[(size_t) kind.cents]);
            texts.push_back (text);
            messages.push_back ("Flash:" + text);
            notes.push_back ((std::int8_t) ((name + 9) % 12));
        }

        w = (float) ((double) w * 1.05946309445912);
    }
}

int TunerTable::rowAbove (float f) const noexcept
{
    const auto at = std::upper_bound (frequencies.begin(), frequencies.end(), f);
    return std::min ((int) (at - frequencies.begin()), size() - 1);
}

int TunerTable::snapRow (float f) const noexcept
{
    const int d = rowAbove (f);
    const int group = d / rowsPerNote + (d % rowsPerNote >= 6 ? 1 : 0);
    return std::min (group, numNotes - 1) * rowsPerNote;
}

//==============================================================================
PitchDetector::PitchDetector (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), weights ((size_t) blockSize), collection ((size_t) historySize),
      analysisBlock ((size_t) blockSize), spectrumIn ((size_t) fftSize), spectrumOut ((size_t) fftSize),
      lagScale ((size_t) blockSize), lags ((size_t) blockSize), normalised ((size_t) blockSize),
      peaks ((size_t) blockSize), refinedLag ((size_t) blockSize), refinedValue ((size_t) blockSize),
      freqBlock ((size_t) maxBlock)
{
    setClassName ("PitchDetector");

    addInputPinM (inPin = new InputPinM (this, "In", &PitchDetector::processBlock, false));
    addOutputPinM (freqOut = new OutputPinM (this, "Freq", false));
    addParam (pitchParam = new ADspParam (this, "Pitch", 0.0f, 20000.0f, 0.0f, false, false));
    addParam (noteParam = new EnumParam (this, "Note", pitch_detail::noteNames, 12));
    addParam (centsParam = new IntegerParam (this, "Cents", -50.0f, 50.0f, 0.0f, false));

    for (int i = 0; i < blockSize; ++i)
        weights[(size_t) i] = windowWeight (i);

    // The window's own autocorrelation, through the same transforms as the signal's, gives each
    // lag's scale: a lag's value divided by the window's, times the window's at lag 0.
    for (int i = 0; i < fftSize; ++i)
        spectrumIn[(size_t) i] = {i < blockSize ? (float) weights[(size_t) i] : 0.0f, 0.0f};

    fft.perform (spectrumIn.data(), spectrumOut.data(), false);

    for (int i = 0; i < fftSize; ++i)
        spectrumIn[(size_t) i] = {std::norm (spectrumOut[(size_t) i]), 0.0f};

    fft.perform (spectrumIn.data(), spectrumOut.data(), false);
    const float atZero = spectrumOut[0].real();

    for (int k = 0; k < blockSize; ++k)
    {
        const float own = spectrumOut[(size_t) k].real();
        lagScale[(size_t) k] = own > atZero * 1.0e-6f ? atZero / own : 0.0f;
    }

    sampleRateChanged();
    takeRate();
    joinParamClock (*this);
}

PitchDetector::~PitchDetector()
{
    leaveParamClock (*this);
}

double PitchDetector::windowWeight (int i) noexcept
{
    return 0.5 * (1.0 - std::cos ((double) i * 0.0030694603357008235));
}

void PitchDetector::sampleRateChanged()
{
    analyserRate.store ((float) (int) getSampleRate(), std::memory_order_relaxed);
}

void PitchDetector::takeRate() noexcept
{
    const float rate = analyserRate.load (std::memory_order_relaxed);

    if (rate == takenRate)
        return;

    takenRate = rate;
    smoothing = (float) std::exp (-19999.99970197678 / (double) rate);
    maxLag = std::clamp ((int) (rate / 40.0f) + 2, 3, pitch_detail::longestLag);
}

void PitchDetector::setInputActive (ADspConnectable* input, bool silent)
{
    if (!silent && input == static_cast<ADspConnectable*> (inPin))
        requestMessage (timeoutMessage);
}

void PitchDetector::requestMessage (int which) noexcept
{
    pendingMessage.store (which, std::memory_order_release);
}

void PitchDetector::prepareBlock()
{
    const int which = pendingMessage.exchange (noMessage, std::memory_order_acquire);

    if (which == noMessage)
        return;

    const auto& text = which == missMessage      ? missText
                       : which == timeoutMessage ? timeoutText
                                                 : table.message (std::clamp (which, 0, table.size() - 1));
    lastMessage = text;

    if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
        if (auto* message = root->getMessageParam())
            message->setText (text, false);
}

//==============================================================================
int PitchDetector::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples <= 0)
    {
        writeProbe<1> (*freqOut, latency, silent);
        return latency;
    }

    takeRate();

    // The newest block fills the end of the collection; the samples before it are the end of the
    // block before, kept for the second window.
    for (int i = 0; i < numSamples; ++i)
    {
        if (fillCount == historySize)
        {
            const float f = analyseHistory (collection.data(), historySize, takenRate);
            std::copy (collection.end() - pitch_detail::longestShift, collection.end(), collection.begin());
            fillCount = pitch_detail::longestShift;
            tunerStep (f);
        }

        collection[(size_t) fillCount++] = samples[i];
    }

    const int n = std::min (numSamples, maxBlock);
    std::fill_n (freqBlock.begin(), n, smoothed.load (std::memory_order_relaxed));
    freqOut->write (freqBlock.data(), n, latency, silent);
    return latency;
}

float PitchDetector::analyse (const float* block, float rate) noexcept
{
    analyses.fetch_add (1, std::memory_order_relaxed);
    autocorrelate (block, false);
    const float lag = period();
    return lag > 0.0f ? pitch_detail::frequencyOf (lag, rate) : -1.0f;
}

float PitchDetector::analyseHistory (const float* samples, int numSamples, float rate) noexcept
{
    analyses.fetch_add (1, std::memory_order_relaxed);

    if (numSamples < blockSize)
        return -1.0f;

    const float* newest = samples + numSamples - blockSize;
    windowInto (newest);
    autocorrelate (analysisBlock.data(), false);
    const float first = period();

    if (!(first > 0.0f))
        return -1.0f;

    // A tone's autocorrelation holds, besides the cosine of its period, a term that turns with
    // twice its phase; at low notes it moves the peak by a few cents. The block a quarter of the
    // period earlier has that term reversed, so the two autocorrelations summed hold the cosine
    // alone.
    const int shift = std::min ((int) std::lround (first * 0.25f), numSamples - blockSize);

    if (shift > 0)
    {
        windowInto (newest - shift);
        autocorrelate (analysisBlock.data(), true);
        const float both = period();

        if (both > 0.0f)
            return pitch_detail::frequencyOf (both, rate);
    }

    return pitch_detail::frequencyOf (first, rate);
}

void PitchDetector::windowInto (const float* samples) noexcept
{
    for (int k = 0; k < blockSize; ++k)
        analysisBlock[(size_t) k] = (float) ((double) samples[k] * weights[(size_t) k]);
}

void PitchDetector::autocorrelate (const float* block, bool addToLags) noexcept
{
    // The linear autocorrelation: the block padded with zeros to twice its length, its power
    // spectrum, and that transformed again (4096 × the sum of x[i] x[i + k]).
    for (int i = 0; i < fftSize; ++i)
        spectrumIn[(size_t) i] = {i < blockSize ? block[i] : 0.0f, 0.0f};

    fft.perform (spectrumIn.data(), spectrumOut.data(), false);

    for (int i = 0; i < fftSize; ++i)
        spectrumIn[(size_t) i] = {std::norm (spectrumOut[(size_t) i]), 0.0f};

    fft.perform (spectrumIn.data(), spectrumOut.data(), false);

    for (int k = 0; k < blockSize; ++k)
        lags[(size_t) k] = (addToLags ? lags[(size_t) k] : 0.0f) + spectrumOut[(size_t) k].real();
}

float PitchDetector::period() noexcept
{
    using namespace pitch_detail;
    const float energy = lags[0];

    if (!(energy > 0.0f) || !std::isfinite (energy))
        return -1.0f;

    const int limit = std::clamp (maxLag, 3, blockSize - 2);

    for (int k = 0; k <= limit; ++k)
        normalised[(size_t) k] = lags[(size_t) k] * lagScale[(size_t) k] / energy;

    const auto& r = normalised;

    // Past the first lobe, then past the non-positive lags that follow it.
    int k = 0;

    while (k < firstLobeLimit && k < limit && r[(size_t) k] > 0.0f)
        ++k;

    while (k < limit && r[(size_t) k] <= 0.0f)
        ++k;

    // The highest local maximum of each positive stretch.
    int numPeaks = 0;
    int best = -1;

    for (int j = std::max (k, 1); j < limit; ++j)
    {
        const float v = r[(size_t) j];

        if (v > r[(size_t) j - 1] && v >= r[(size_t) j + 1] && (best < 0 || v > r[(size_t) best]))
            best = j;

        if (r[(size_t) j + 1] <= 0.0f)
        {
            if (best >= 0)
                peaks[(size_t) numPeaks++] = best;

            best = -1;

            while (j + 1 < limit && r[(size_t) j + 1] <= 0.0f)
                ++j;
        }
    }

    if (best >= 0)
        peaks[(size_t) numPeaks++] = best;

    // Each peak above the gate refined by a parabola through it and its neighbours.
    float highest = std::numeric_limits<float>::lowest();
    int numRefined = 0;

    for (int i = 0; i < numPeaks; ++i)
    {
        const int p = peaks[(size_t) i];
        const float y0 = r[(size_t) p];
        highest = std::max (highest, y0);

        if (!(y0 > peakGate))
            continue;

        const float a = r[(size_t) p - 1], b = r[(size_t) p + 1];
        const float s = a + b - 2.0f * y0;
        float x = (float) p, y = y0;

        if (s != 0.0f)
        {
            x = (float) p + 0.5f * (a - b) / s;
            y = y0 - (a - b) * (a - b) * 0.125f / s;
        }

        refinedLag[(size_t) numRefined] = x;
        refinedValue[(size_t) numRefined++] = y;
        highest = std::max (highest, y);
    }

    for (int i = 0; i < numRefined; ++i)
    {
        if ((double) refinedValue[(size_t) i] >= (double) highest * 0.93)
        {
            const float x = refinedLag[(size_t) i];
            return x > 0.0f ? x : -1.0f;
        }
    }

    return -1.0f;
}

void PitchDetector::tunerStep (float f) noexcept
{
    using namespace pitch_detail;

    if (f < 0.0f)
    {
        requestMessage (missMessage);
        recovering = true;
        recoveryCount = 0;
        return;
    }

    float current = smoothed.load (std::memory_order_relaxed);

    if (recovering)
    {
        if (++recoveryCount < detectionsToRecover)
            return;

        recovering = false;
        current = table.frequency (table.snapRow (f));
    }

    current = (1.0f - smoothing) * f + smoothing * current;
    smoothed.store (current, std::memory_order_relaxed);
    pitchParam->setValue (current, ChangeCode::valueChanged);

    const int row = table.rowAbove (current);
    const int note = table.noteIndex (row);

    if (note != lastNote)
    {
        lastNote = note;
        sameNoteCount = 0;
        return;
    }

    if (++sameNoteCount < detectionsToName)
        return;

    noteParam->setIndex (note, ChangeCode::valueChanged);
    requestMessage (row);
}

//==============================================================================
void registerPitchDetector (DspModuleFactory& factory)
{
    factory.registerClass (
        "PitchDetector",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<PitchDetector> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
