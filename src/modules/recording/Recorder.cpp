/*
 * Records input blocks into a buffer in memory and plays them back forwards or backwards at a
 * variable speed. Changes of the control parameters arrive in update(), which mostly stores them
 * in atomics; the input callbacks lead to record() and tick() leads to play(), and both read those
 * atomics and move the same position. Their conditions exclude each other, so a slice is either
 * recorded or played. A new buffer is built outside the engine's busy flag and swapped in under
 * it, at once if the flag is free and otherwise in prepareBlock().
 */
#include "modules/recording/Recorder.h"

#include "engine/core/ChangeCodes.h"
#include "engine/core/ZarnLock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"
#include "modules/recording/RecordingSupport.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using namespace module_support;

TkTimeParam::TkTimeParam (ADspModule* ownerModule, const juce::String& paramName, float maximumSeconds)
    : ADspParam (ownerModule, paramName, 0.0f, maximumSeconds, 0.0f, false, true)
{
    setClassName ("TkTimeParam");
    setHelpKey ("TimeParam");
}

// Shows minutes, seconds and tenths: 75.5 gives t = 75, so 1 minute, 15 seconds and 5 tenths, "1 :
// 15 . 5". Tenths are cut and not rounded, so 59.96 shows "0 : 59 . 9" and no part ever carries
// into the next.
juce::String TkTimeParam::format (float value, bool raw)
{
    juce::ignoreUnused (raw);

    // Values outside what the whole-number parts can hold (and NaN) show as the nearest that fits.
    const float v = value >= 0.0f ? std::min (value, 1.0e9f) : 0.0f;
    const int t = (int) v;
    const int minutes = t / 60;
    const int secs = t % 60;
    const int tenths = (int) ((v - (float) (minutes * 60) - (float) secs) * 10.0f);
    return juce::String (minutes) + " : " + juce::String (secs) + " . " + juce::String (tenths);
}

//==============================================================================
Recorder::Recorder (int typeId, const juce::String& name, double rate, ADspModule* parentModule, bool isStereo)
    : ADspModule (typeId, name, rate, parentModule), stereo (isStereo)
{
    setClassName ("Recorder");

    // Only the pins of the chosen width are made. Code that touches a pin must therefore test
    // stereo first, as the output calls below do.
    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &Recorder::recordStereo, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &Recorder::recordMono, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    // Returns the pointer in its own type, so each member keeps its concrete class while being
    // added and observed in one step.
    auto add = [this] (auto* param)
    {
        addParam (param);
        param->addObserver (this);
        return param;
    };

    secondsParam = add (new IntegerParam (this, "Seconds", 0.0f, (float) maxSeconds, 1.0f, false));
    playParam = add (new IntegerParam (this, "Play", 0.0f, 1.0f, 0.0f, false));
    positionParam = add (new TkTimeParam (this, "Position", 600000.0f));
    speedParam = add (new ADspParam (this, "Speed", 0.5f, 2.0f, 1.0f, false, true));
    directionParam = add (new IntegerParam (this, "Direction", 0.0f, 1.0f, 0.0f, false));
    armParam = add (new IntegerParam (this, "Arm", 0.0f, 1.0f, 0.0f, false));
    recordParam = add (new IntegerParam (this, "Record", 0.0f, 1.0f, 0.0f, false));
    stopParam = add (new IntegerParam (this, "Stop", 0.0f, 1.0f, 0.0f, false));
    rewindParam = add (new IntegerParam (this, "Rewind", 0.0f, 1.0f, 0.0f, false));
}

Recorder::~Recorder()
{
    for (auto* param : getParams())
        param->removeObserver (this);
}

// Null without a take, and also for any channel but 0 in a mono recorder, whose take has no right
// side. The pointer holds only until the next take is swapped in.
const float* Recorder::getBuffer (int channel) const noexcept
{
    if (take == nullptr)
        return nullptr;

    return channel == 0 ? take->left.get() : take->right.get();
}

//==============================================================================
void Recorder::update (Observable* source, int code)
{
    if (code == ChangeCode::paramDestroyed)
        return;

    auto is = [source] (const ADspParam* param) { return source == static_cast<const Observable*> (param); };

    if (is (secondsParam))
    {
        // Held to 0..maxSeconds before the comparison, so two values beyond the limit count as the
        // same length and the second keeps the take.
        const int wanted = std::clamp (recording_support::wholeValue (*secondsParam), 0, maxSeconds);

        // Only a new value makes a new buffer: a rename or a flag change of "Seconds" keeps the take.
        if (secondsMade.exchange (wanted, std::memory_order_relaxed) == wanted)
            return;

        seconds.store (wanted, std::memory_order_relaxed);

        if (platform::isMessageThread())
        {
            // This value is newer than any request still waiting from another thread, so that
            // request is dropped. The call may not wait for the busy flag; if the flag is taken,
            // the new buffer is left for prepareBlock().
            takeRequested.store (false, std::memory_order_relaxed);
            replaceTake (wanted, false);
        }
        else
        {
            // The release store comes after seconds is written, so prepareBlock(), on seeing the
            // flag, also sees the length.
            takeRequested.store (true, std::memory_order_release);
        }
    }
    else if (is (playParam))
    {
        const int value = recording_support::wholeValue (*playParam);
        playing.store (value, std::memory_order_relaxed);
        // The output is active only while playing and not recording: Play 1 with Record 0 asks for
        // active, Play 1 with Record 1 for inactive.
        requestOutputInactive (!(value != 0 && recording.load (std::memory_order_relaxed) != 1));
    }
    else if (is (stopParam))
    {
        if (recording_support::wholeValue (*stopParam) != 1)
            return;

        // The atomics are stored directly, so the audio side stops at once; setting the parameters
        // then brings the displayed buttons into line.
        playing.store (0, std::memory_order_relaxed);
        playParam->setValue (0.0f, ChangeCode::valueChanged);
        recording.store (0, std::memory_order_relaxed);
        recordParam->setValue (0.0f, ChangeCode::valueChanged);
        requestOutputInactive (true);
    }
    else if (is (rewindParam))
    {
        if (recording_support::wholeValue (*rewindParam) != 1)
            return;

        // The position belongs to the processing calls, so it is not written here; takeRewind()
        // resets it at the next slice. The displayed time goes to 0 right away.
        rewindRequested.store (true, std::memory_order_release);
        positionParam->setValue (0.0f, ChangeCode::valueChanged);
    }
    else if (is (recordParam))
    {
        const int value = recording_support::wholeValue (*recordParam);
        // Stored before Play is set, so that the Play branch, when that change arrives, already
        // sees a recording and keeps the output inactive. Setting Record back to 0 leaves Play as
        // it is.
        recording.store (value, std::memory_order_relaxed);

        if (value == 1)
            playParam->setValue (1.0f, ChangeCode::valueChanged);
    }
    else if (is (directionParam))
    {
        // Only 1 means forwards; play() takes any other value as backwards.
        direction.store (recording_support::wholeValue (*directionParam), std::memory_order_relaxed);
    }
    else if (is (armParam))
    {
        armed.store (recording_support::wholeValue (*armParam), std::memory_order_relaxed);
    }

    // "Position" is the recorder's report; "Speed" is read by each slice, so that it follows a ramp.
}

void Recorder::requestOutputInactive (bool inactive) noexcept
{
    // Only the latest wish is kept. tick() reads it without clearing it and relies on
    // setOutputInactive() to ignore repeats.
    wantedInactive.store (inactive ? 1 : 0, std::memory_order_release);
}

void Recorder::setOutputInactive (bool inactive)
{
    // outputFlagSent lets the first call through even if the flag already has the wanted value, so
    // the pin is told at least once.
    if (outputFlagSent && outputInactive == inactive)
        return;

    outputInactive = inactive;
    outputFlagSent = true;

    if (stereo)
        outputS->setActive (inactive);
    else
        outputM->setActive (inactive);
}

void Recorder::setInputActive (ADspConnectable* input, bool silent)
{
    juce::ignoreUnused (input);
    requestOutputInactive (silent || playing.load (std::memory_order_relaxed) == 0 ||
                           recording.load (std::memory_order_relaxed) == 1);
}

void Recorder::sampleRateChanged()
{
    rewindRequested.store (true, std::memory_order_release);

    // The opposite first, then the flag again: everything downstream sees a change.
    const bool inactive = outputInactive;
    // Works from the local copy because this first call overwrites outputInactive.
    setOutputInactive (!inactive);
    setOutputInactive (inactive);
}

//==============================================================================
std::unique_ptr<Recorder::Take> Recorder::makeTake (int secs) const
{
    // Fractions of a hertz are dropped: 44100.5 Hz and 10 seconds give 441000 samples. The product
    // is formed in 64 bits, so it cannot wrap before it is compared with the 32-bit limit below;
    // at 48000 Hz, 89478 seconds still fit and 89479 do not.
    const auto wholeRate = (std::uint64_t) std::max (0.0, std::floor (getSampleRate()));
    const auto samples = wholeRate * (std::uint64_t) std::max (0, secs);

    auto refuse = [this, secs, samples]
    {
        platform::log ("Recorder \"" + getModuleName() + "\": no memory for " + juce::String (secs) + " seconds (" +
                       juce::String ((juce::int64) samples) + " samples per channel); it has no buffer now");
        return std::unique_ptr<Take>();
    };

    if (samples > std::numeric_limits<std::uint32_t>::max())
        return refuse();

    auto made = std::make_unique<Take>();
    made->length = (std::uint32_t) samples;

    auto allocate = [length = (size_t) samples]
    {
        // At least one element is requested, so a length of 0 still gives a pointer and null
        // always means that memory ran out. The nothrow form turns that failure into a null which
        // can be logged.
        std::unique_ptr<float[]> buffer (new (std::nothrow) float[std::max<size_t> (length, 1)]);

        if (buffer != nullptr)
            std::fill_n (buffer.get(), length, 0.0f);

        return buffer;
    };

    made->left = allocate();

    if (made->left == nullptr)
        return refuse();

    if (stereo)
    {
        made->right = allocate();

        // Returning here also frees the left side, which made still owns: a stereo take has both
        // sides or does not exist.
        if (made->right == nullptr)
            return refuse();
    }

    return made;
}

// Exchanges the current take with the caller's, which may be null. On success the old take comes
// back in other, so its memory is freed by the caller after the busy flag is released. False is
// possible only when mayWait is false, and then neither take has moved.
bool Recorder::installTake (std::unique_ptr<Take>& other, bool mayWait)
{
    auto swapIn = [this, &other]
    {
        std::swap (take, other);
        // The old position may lie beyond the end of the new take. A rewind still waiting is
        // fulfilled by this as well.
        position = 0.0;
        rewindRequested.store (false, std::memory_order_relaxed);
    };

    auto* root = dynamic_cast<CompoundModule*> (getRoot());

    // Without a compound root there is no busy flag to take, so the swap is made directly.
    if (root == nullptr)
    {
        swapIn();
        return true;
    }

    if (mayWait)
    {
        ZarnLock lock (root->getBusyFlag());
        swapIn();
        return true;
    }

    ZarnLock lock (root->getBusyFlag(), std::try_to_lock);

    if (!lock.isHeld())
        return false;

    swapIn();
    return true;
}

void Recorder::replaceTake (int secs, bool mayWait)
{
    // A take still waiting was made for an older length and must not be installed after this one.
    waitingTake.reset();
    takeWaiting = false;

    // The old buffer goes before the new one is made, so that both are never held at once (when
    // the busy flag can be had now).
    {
        std::unique_ptr<Take> none;
        installTake (none, mayWait);
    }

    // A failed allocation gives null, which is installed like any other take; record() and tick()
    // then return early.
    auto fresh = makeTake (secs);

    if (fresh == nullptr)
        secondsMade.store (-1, std::memory_order_relaxed); // the same value may be tried again

    if (!installTake (fresh, mayWait))
    {
        waitingTake = std::move (fresh);
        // A separate flag is needed because waitingTake may rightly be null: after a failed
        // allocation the old take still has to be removed.
        takeWaiting = true;
    }
}

void Recorder::prepareBlock()
{
    if (takeRequested.exchange (false, std::memory_order_acquire))
        replaceTake (seconds.load (std::memory_order_relaxed), true);

    if (takeWaiting)
    {
        // With waiting allowed the swap always succeeds. Afterwards waitingTake holds the old
        // take, and the reset frees it outside the lock.
        installTake (waitingTake, true);
        waitingTake.reset();
        takeWaiting = false;
    }
}

//==============================================================================
void Recorder::takeRewind() noexcept
{
    // The plain load comes first, so the exchange, which writes, runs only when a rewind is
    // pending.
    if (rewindRequested.load (std::memory_order_relaxed) && rewindRequested.exchange (false, std::memory_order_acquire))
        position = 0.0;
}

int Recorder::recordMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (latency, silent);
    record (samples, nullptr, numSamples);
    return 0;
}

int Recorder::recordStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (latency, silent);
    record (left, right, numSamples);
    return 0;
}

void Recorder::record (const float* left, const float* right, int numSamples) noexcept
{
    takeRewind();
    auto* t = take.get();

    // In a stereo recorder both sides must exist, since the copy below writes to both.
    if (t == nullptr || numSamples <= 0 || (stereo && t->right == nullptr))
        return;

    if (playing.load (std::memory_order_relaxed) == 0 || recording.load (std::memory_order_relaxed) != 1 ||
        armed.load (std::memory_order_relaxed) != 1)
        return;

    // A block that no longer fits is dropped whole.
    if (position + numSamples > (double) t->length)
        return;

    // Playing at another speed can leave a fraction: from 10.5 the block is written at sample 10,
    // and the position keeps its half.
    const auto at = (size_t) position;
    std::copy_n (left, numSamples, t->left.get() + at);

    if (stereo)
        std::copy_n (right, numSamples, t->right.get() + at);

    position += numSamples;
    positionParam->setValue ((float) (position / getSampleRate()), ChangeCode::valueChanged);
}

void Recorder::tick (int numSamples)
{
    takeRewind();

    // A negative value means that nothing has been asked for yet. This runs before the early
    // returns, so the flag is also passed on while stopped.
    if (const int wanted = wantedInactive.load (std::memory_order_acquire); wanted >= 0)
        setOutputInactive (wanted == 1);

    if (take == nullptr || numSamples <= 0 || playing.load (std::memory_order_relaxed) == 0)
        return;

    // A recorder that records does not play.
    if (recording.load (std::memory_order_relaxed) == 1 && armed.load (std::memory_order_relaxed) == 1)
        return;

    play (std::min (numSamples, maxBlock));
}

void Recorder::play (int n) noexcept
{
    const Take& t = *take;
    const double length = (double) t.length;
    const bool forwards = direction.load (std::memory_order_relaxed) == 1;
    // Read once, so the speed is constant within a slice and a ramp moves in steps from slice to
    // slice.
    const float speed = speedParam->getValueAt (0);

    // Backwards, the first sample read is the last one at most.
    if (!forwards && t.length > 0 && position > length - 1.0)
        position = length - 1.0;

    // The end test counts the samples the slice moves over, so that none outside the take is read.
    const double travel = speed == 1.0f ? (double) n : (double) n * (double) speed;

    // A slice that does not fit whole is not played in part: at 900 of 1000 with 128 samples, 1028
    // is past the end; backwards from 100, -28 is before the start. Either way playing stops and
    // nothing is written. An empty take always ends here.
    if (forwards ? position + travel > length : position - travel < 0.0)
    {
        playParam->setValue (0.0f, ChangeCode::valueChanged);
        // The request keeps wantedInactive in step with the flag sent directly below; an older
        // wish left there would undo it at the next tick().
        requestOutputInactive (true);
        setOutputInactive (true);
        return;
    }

    Buffers<2> out;
    const float* blockLeft = out[0].data();
    const float* blockRight = out[1].data();
    const float* left = t.left.get();
    const float* right = stereo ? t.right.get() : nullptr;

    if (speed == 1.0f && forwards)
    {
        // At normal speed forwards the output reads straight from the take, without a copy. This
        // relies on the end test above, as all n samples from here must exist.
        const auto at = (size_t) position;
        blockLeft = left + at;
        blockRight = right != nullptr ? right + at : nullptr;
        position += n;
    }
    else if (speed == 1.0f)
    {
        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) position;
            out[0][(size_t) k] = left[i];

            if (right != nullptr)
                out[1][(size_t) k] = right[i];

            position -= 1.0;
        }
    }
    else
    {
        // Cannot wrap below zero, because an empty take has already failed the end test.
        const std::uint32_t last = t.length - 1;
        const double step = forwards ? (double) speed : -(double) speed;

        for (int k = 0; k < n; ++k)
        {
            // Linear interpolation: position 10.25 gives i = 10 and f = 0.25, so 0.75 of sample 10
            // plus 0.25 of sample 11. The limit guards against rounding built up over the steps,
            // and on the last sample j falls back to i, so nothing past the end is read.
            const auto i = std::min ((std::uint32_t) std::floor (position), last);
            const auto f = (float) (position - (double) i);
            const auto j = i + 1 < t.length ? i + 1 : i;
            out[0][(size_t) k] = (1.0f - f) * left[i] + f * left[j];

            if (right != nullptr)
                out[1][(size_t) k] = (1.0f - f) * right[i] + f * right[j];

            position += step;
        }
    }

    // Reported once per slice, in seconds, with the position already moved past the samples about
    // to be written.
    positionParam->setValue ((float) (position / getSampleRate()), ChangeCode::valueChanged);

    if (stereo)
        outputS->write (blockLeft, blockRight, n, 0, false);
    else
        outputM->write (blockLeft, n, 0, false);
}

//==============================================================================
void registerRecorderModules (DspModuleFactory& factory)
{
    // One class name serves both widths: variant 0 makes a mono recorder, any other value a stereo
    // one.
    factory.registerClass ("Recorder",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<Recorder> (args.typeId(), args.displayName(), args.rate(),
                                                                  args.parent, args.variant() != 0);
                           });
}
