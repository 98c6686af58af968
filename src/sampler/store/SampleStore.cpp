/*
 * Loads audio files into memory, fits velocity layers to each other and renders them with looping
 * and pan. A set maps a key to a LayeredSample, which owns one Sample for each layer, and a Sample
 * holds a counted reference on its file. Loading and deletion belong to the message thread,
 * render() to the audio thread. The two meet in the atomic holder count of a LayeredSample and in
 * a list of retired objects, which releaseFromAudioThread() fills and deleteRetired() empties.
 */
#include "sampler/store/SampleStore.h"

#include "engine/files/DiskImageStore.h"
#include "engine/files/FenwoldFileWrapper.h"
#include "engine/files/SampleFilePool.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "sampler/files/AudioFileHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** The wrapper a sample of the given kind reads, with one counted reference for the sample; null when none. */
FenwoldFileWrapper* openSampleFile (SampleFilePool* pool, const juce::String& path, int kind)
{
    if (kind == Sample::fromPool || kind == Sample::fromPoolAgain)
    {
        auto* pooled = pool != nullptr ? pool->find (path) : nullptr;

        // This reference balances the release in the destructor of the Sample.
        if (pooled != nullptr)
            pooled->retain();

        return pooled;
    }

    if (kind != Sample::fromPath && kind != Sample::fromImageStore)
        return nullptr;

    // The image store first, when it holds the file; otherwise the file on disk.
    juce::String storeError;

    if (auto* store = DiskImageStore::instance (storeError))
        if (auto fromStore = store->openFile (path))
            return fromStore.release();

    // Whether the file exists is checked later, by the Sample constructor.
    return new FenwoldFileWrapper (path);
}

/** The frames of the data, zeros where the source range leaves them. */
void copyFrames (const SampleData& data, int sourceStart, float* left, float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // The sum is taken in 64 bits, so a start near the largest int cannot overflow.
        const auto frame = (std::int64_t) sourceStart + i;
        const bool inside = frame >= 0 && frame < data.frames;
        left[i] = inside ? data.left[(size_t) frame] : 0.0f;
        right[i] = inside ? data.right[(size_t) frame] : 0.0f;
    }
}

// Head of a lock-free linked list, chained through nextRetired and shared by the layered samples
// of all sets.
std::atomic<LayeredSample*> retiredLayeredSamples{nullptr};
} // namespace

//==============================================================================
Sample::Sample (SampleFilePool* samplePool, const juce::String& samplePath, float gainDb, std::int16_t low,
                std::int16_t high, int kind, int first, int last)
    : velocityLow (low), velocityHigh (high), pool (samplePool), path (samplePath)
{
    // Converts dB to a linear gain, so -6 gives about 0.501. baseGain keeps this value, so that
    // later group gains scale from it and do not build up.
    baseGain = gain = (float) std::pow (10.0, (double) gainDb * 0.05);

    file = openSampleFile (pool, path, kind);

    if (file != nullptr)
    {
        file->setObjectName (path);
        data = std::make_unique<SampleData>();
        data->file = file;
        // SampleData starts with loaded true, so it is cleared until the frames have been read.
        data->loaded = false;

        if (file->isMemory() || file->exists())
        {
            file->open();
            AudioFileHandle handle;

            if (handle.openFile (file))
            {
                const auto& info = handle.getInformation();
                data->channels = info.channels;
                data->sampleRate = info.sampleRate;

                // Frame counts are held as int from here on, so a longer file is refused. loaded
                // stays false and the file is let go of below.
                if (info.frames > std::numeric_limits<int>::max())
                {
                    platform::log ("Sample file " + path + " refused: too long");
                }
                else
                {
                    // A negative first asks for the whole file. Otherwise last is held to the
                    // final frame: 60000 in a file of 48000 frames becomes 47999.
                    const auto to = first < 0 ? -1 : std::min<std::int64_t> (last, info.frames - 1);
                    data->frames = (int) handle.readAll (data->left, data->right, first, to);
                    data->loaded = true;
                }
            }

            // The audio is in memory by now, so rendering does not need the file open.
            file->close();
        }
        else
        {
            platform::log ("Sample file " + path + " cannot be opened");
        }

        if (!data->loaded)
        {
            // The data goes first because it points to the wrapper without counting a reference.
            data.reset();

            if (pool != nullptr)
                pool->release (file);
            else
                file->release();

            file = nullptr;
        }
        else if (pool != nullptr)
        {
            // Reached only after a successful load, so a failed file is not offered to the pool.
            pool->add (file);
        }
    }

    // A plain ramp from 0 to 127/128, which addLayer() replaces with a fitted curve.
    for (size_t k = 0; k < velocityCurve.size(); ++k)
        velocityCurve[k] = (float) k / 128.0f;

    playEnd = data != nullptr ? data->frames - 1 : -1;
}

Sample::~Sample()
{
    data.reset();

    if (file != nullptr)
    {
        if (pool != nullptr)
            pool->release (file);
        else
            file->release();
    }
}

int Sample::render (int position, float* left, float* right, int count) noexcept
{
    if (data == nullptr || data->left == nullptr || left == nullptr || right == nullptr || count <= 0)
        return 0;

    const auto& d = *data;
    const auto start = (std::int64_t) playStart + position;
    auto n = (std::int64_t) count;

    // Shortens the block near the play end. With playEnd 999, start 900 and count 128, n becomes
    // 98. Past the end it turns negative, which the next test and the clamp deal with.
    if (start + count >= playEnd)
        n = (std::int64_t) playEnd - start - 1;

    if (!d.loops && n < 1)
        return 0;

    // The block reaches the crossfade zone before the loop end, so the fade is armed and the loop
    // turns inside this block. With loopEnd 1000, a crossfade of 100, start 850 and count 128, n
    // becomes 49 and the other 79 frames come from loopStart.
    if (d.loops && start + n >= (std::int64_t) d.loopEnd - loopCrossfadeLength)
    {
        loopCrossfadeCounter = loopCrossfadeLength;
        loopCrossfadeProgress = 0.0f;
        incomingGain = 0.0f;
        outgoingGain = 1.0f;
        n = (std::int64_t) d.loopEnd - loopCrossfadeLength - start - 1;
    }

    // Loop points that do not fit the sample give no frames before the loop turns.
    n = std::clamp<std::int64_t> (n, 0, count);
    copyFrames (
        d, (int) std::clamp<std::int64_t> (start, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
        left, right, (int) n);

    auto playPosition = start - playStart;

    if (d.loops && n < count)
    {
        copyFrames (d, d.loopStart, left + n, right + n, (int) (count - n));
        n = count;
        // Moves the position back by one loop turn, the loop length less the crossfade, to match
        // the jump to loopStart.
        playPosition += (std::int64_t) d.loopStart - d.loopEnd + loopCrossfadeLength;
    }

    if (loopCrossfadeCounter > 0)
    {
        // Adds the loop turn back to find where the outgoing audio continues. In the block that
        // turns the loop this works out to start, so the old audio runs on without a jump while
        // outgoingGain is still 1 and incomingGain 0.
        const auto k = (std::int64_t) d.loopEnd - d.loopStart - loopCrossfadeLength + playStart + playPosition;

        for (std::int64_t i = 0; i < n; ++i)
        {
            const auto frame = k + i;
            const bool inside = frame >= 0 && frame < d.frames;
            left[i] = incomingGain * left[i] + outgoingGain * (inside ? d.left[(size_t) frame] : 0.0f);
            right[i] = incomingGain * right[i] + outgoingGain * (inside ? d.right[(size_t) frame] : 0.0f);
        }

        loopCrossfadeCounter = std::max (0, loopCrossfadeCounter - (int) n);
        loopCrossfadeProgress += (float) n * loopCrossfadeStep;
        // Both gains hold for a whole block and move only between blocks. At progress 0 they are 1
        // and 0, at 0.5 both are about 0.74, at 1 they are 0 and 1. The floor keeps the logarithm
        // finite if progress overshoots.
        outgoingGain = std::log10 (std::max (1.0e-6f, 1.0f - 0.9f * loopCrossfadeProgress)) + 1.0f;
        incomingGain = std::log10 (0.9f * loopCrossfadeProgress + 0.1f) + 1.0f;
    }

    // Pan works as a balance that only weakens the opposite side: 0.75 leaves the left at a
    // quarter and the right untouched. The sample's gain and velocity curve are not applied in
    // this method.
    if (pan >= 0.0f)
        for (std::int64_t i = 0; i < n; ++i)
            left[i] *= 1.0f - pan;
    else
        for (std::int64_t i = 0; i < n; ++i)
            right[i] *= 1.0f + pan;

    return (int) n;
}

//==============================================================================
LayeredSample::LayeredSample (SampleFilePool* samplePool, std::uint8_t newTag) : pool (samplePool), tag (newTag)
{
    setClassName ("LayeredSample");
}

LayeredSample::~LayeredSample() = default;

bool LayeredSample::releaseShared()
{
    // This object cannot be in the retired list yet, as the caller still counts as a holder.
    deleteRetired();

    // fetch_sub returns the count before the drop, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' work visible before the delete.
    if (holders.fetch_sub (1, std::memory_order_acq_rel) != 1)
        return false;

    delete this;
    return true;
}

void LayeredSample::releaseFromAudioThread() noexcept
{
    if (holders.fetch_sub (1, std::memory_order_acq_rel) != 1)
        return;

    // The last holder: hand it to the message thread without allocating.
    auto* head = retiredLayeredSamples.load (std::memory_order_relaxed);

    // A failed exchange reloads head, so the link must be set again on each try. The release order
    // publishes nextRetired to the thread that takes the list.
    do
        nextRetired = head;
    while (!retiredLayeredSamples.compare_exchange_weak (head, this, std::memory_order_release,
                                                         std::memory_order_relaxed));
}

void LayeredSample::deleteRetired()
{
    // Takes the whole list in one step, so objects retired meanwhile start a new list for the next
    // call.
    auto* retired = retiredLayeredSamples.exchange (nullptr, std::memory_order_acquire);

    // The next link is read before the object that holds it is deleted.
    while (retired != nullptr)
        delete std::exchange (retired, retired->nextRetired);
}

Sample* LayeredSample::addLayer (int kind, const juce::String& path, int semitones, float gainDb, std::int16_t low,
                                 std::int16_t high, std::uint8_t newGroupByte, int first, int last)
{
    // Applies to the whole key, so the latest call decides, even when its file does not load.
    groupByte = newGroupByte;

    auto sample = std::make_unique<Sample> (pool, path, gainDb, low, high, kind, first, last);

    if (!sample->hasData())
        return nullptr;

    const auto lo = (float) low / 127.0f;
    const auto hi = (float) high / 127.0f;
    // Starts inverted so that the first entry sets both. The two describe the curve before any
    // crossfade below.
    sample->curveMinimum = 1.0f;
    sample->curveMaximum = 0.0f;

    for (int v = 0; v < 128; ++v)
    {
        float entry = 0.0f;

        if (low <= v && v <= high)
        {
            // A single-velocity layer takes the bottom of its curve.
            const auto t = high > low ? (float) (v - low) / (float) (high - low) : 0.0f;
            // A cubic rise from lo + 0.1. For the range 0..127 it runs from 0.1 to 1.0, with about
            // 0.215 at velocity 64. Velocities outside the range stay 0.
            entry = (hi - lo) * t * t * t * 0.9f + (lo + 0.1f);
        }

        sample->velocityCurve[(size_t) v] = entry;
        sample->curveMinimum = std::min (sample->curveMinimum, entry);
        sample->curveMaximum = std::max (sample->curveMaximum, entry);
    }

    Sample* same = nullptr;
    Sample* below = nullptr;
    Sample* above = nullptr;

    for (auto& layer : layers)
    {
        if (layer->velocityLow == low && layer->velocityHigh == high)
            same = layer.get();

        // Overlaps the new range from below. The strict comparisons mean that layers sharing just
        // one velocity are not crossfaded, and they keep the divisor of the fade step above 0.
        if (layer->velocityLow < low && layer->velocityHigh > low)
            below = layer.get();

        if (layer->velocityHigh > high && layer->velocityLow < high)
            above = layer.get();
    }

    // A layer with the same range hands on its curve, including crossfades already worked into it.
    if (same != nullptr)
        sample->velocityCurve = same->velocityCurve;

    auto entryIndex = [] (int v) { return (size_t) std::clamp (v, 0, 127); };

    if (below != nullptr)
    {
        float g = 1.0f;
        const auto step = 1.0f / (float) (below->velocityHigh - low);

        // Linear crossfade over the overlap. With 0..80 below a new 64..127 the step is 1/16: at
        // 64 the lower layer keeps everything, at 72 both are halved.
        for (int v = low; v < below->velocityHigh; ++v, g -= step)
        {
            below->velocityCurve[entryIndex (v)] *= g;
            sample->velocityCurve[entryIndex (v)] *= 1.0f - g;
        }

        if (above != nullptr && high > above->velocityLow)
        {
            // The new layer is now the one that fades out. With a new 60..110 under 100..127 the
            // step is 1/10 and both are halved at 105.
            g = 1.0f;
            const auto aboveStep = 1.0f / (float) (high - above->velocityLow);

            for (int v = above->velocityLow; v < high; ++v, g -= aboveStep)
            {
                sample->velocityCurve[entryIndex (v)] *= g;
                above->velocityCurve[entryIndex (v)] *= 1.0f - g;
            }
        }
    }

    // Equal-tempered ratio, so 12 semitones give about 2 and -12 about 0.5. It belongs to the
    // whole key, and the last layer that loaded sets it.
    pitchFactor = (float) std::exp ((double) (float) semitones * 0.057762267136);

    layers.push_back (std::move (sample));
    return layers.back().get();
}

//==============================================================================
float shapedPan (float p) noexcept
{
    // Bends the position outwards but keeps the ends and the centre: 0.5 gives 0.75, -0.5 gives
    // -0.75, and 1 stays 1.
    return p >= 0.0f ? 2.0f * p - p * p : p * p + 2.0f * p;
}

SampleSet::SampleSet (SampleFilePool* samplePool) : pool (samplePool) {}

SampleSet::~SampleSet()
{
    SampleSet::clear();
}

int SampleSet::size() const
{
    return (int) notes.size();
}

bool SampleSet::addSample (int kind, bool group, int key, const juce::String& path, std::uint8_t tag, int semitones,
                           float gainDb, std::int16_t low, std::int16_t high, std::uint8_t groupByte, float newPan,
                           int first, int last)
{
    // Creates a null entry for a new key, filled at once below. The key stays even when its file
    // fails to load, and a tag given for an existing key has no effect.
    auto& layered = notes[key];

    if (layered == nullptr)
        layered = new LayeredSample (pool, tag);

    auto* sample = layered->addLayer (kind, path, semitones, gainDb, low, high, groupByte, first, last);

    if (sample == nullptr)
        return false;

    sample->groupFlag = group;
    sample->pan = shapedPan (newPan);
    return true;
}

LayeredSample* SampleSet::getLayeredSample (int key)
{
    const auto entry = notes.find (key);
    return entry != notes.end() ? entry->second : nullptr;
}

void SampleSet::setGainOfGroup (bool group, float x)
{
    // Scaling from baseGain keeps repeated calls from compounding: 0.5 set twice is still half.
    for (auto& [key, layered] : notes)
        if (layered != nullptr)
            for (auto& sample : layered->getLayers())
                if (sample->groupFlag == group)
                    sample->gain = x * sample->baseGain;
}

void SampleSet::setGainOfGroup0 (float x)
{
    setGainOfGroup (false, x);
}

void SampleSet::setGainOfGroup1 (float x)
{
    setGainOfGroup (true, x);
}

void SampleSet::setPan (float x)
{
    for (auto& [key, layered] : notes)
        if (layered != nullptr)
            for (auto& sample : layered->getLayers())
                if (!sample->groupFlag)
                    sample->pan = shapedPan (x);
}

void SampleSet::clear()
{
    // Only the set's own hold is dropped, so a layered sample that a voice still plays lives on
    // until that voice lets go.
    for (auto& [key, layered] : notes)
        if (layered != nullptr)
            layered->releaseShared();

    notes.clear();
}

bool SampleSet::removeKey (int key)
{
    const auto entry = notes.find (key);

    if (entry == notes.end())
        return false;

    auto* layered = entry->second;
    notes.erase (entry);

    if (layered != nullptr)
        layered->releaseShared();

    return true;
}

//==============================================================================
RandomSampleSet::RandomSampleSet() : SampleSet (nullptr) {}

RandomSampleSet::~RandomSampleSet()
{
    // The base destructor clears only the map, so the list has to be released here.
    RandomSampleSet::clear();
}

int RandomSampleSet::size() const
{
    return (int) list.size();
}

LayeredSample* RandomSampleSet::getLayeredSample (int)
{
    if (list.empty())
        return nullptr;

    // The cast comes before the modulo, so a negative random number cannot give a negative index.
    // The empty test above rules out a modulo by zero.
    return list[(size_t) platform::nextRandom() % list.size()];
}

void RandomSampleSet::clear()
{
    for (auto* layered : list)
        layered->releaseShared();

    list.clear();
}

bool RandomSampleSet::addRandomSample (int kind, const juce::String& path, float gainDb, std::int16_t low,
                                       std::int16_t high, std::uint8_t groupByte)
{
    // The pool is null in this set, so the two pool kinds find no file, and other files are
    // released directly.
    auto* layered = new LayeredSample (pool, 0);
    list.push_back (layered);
    return layered->addLayer (kind, path, 0, gainDb, low, high, groupByte, -1, -1) != nullptr;
}

//==============================================================================
void PadNoteEventContainer::add (const Event& event)
{
    bool grouped = false;

    for (auto& group : groups)
    {
        if (group.key != event.sampleOffset)
            continue;

        grouped = true;

        // Events are equal only when all three fields match, so two pads at one offset are both
        // kept.
        if (std::find (group.events.begin(), group.events.end(), event) == group.events.end())
            group.events.push_back (event);
    }

    // Groups are made only for an offset not seen before, so each offset has one group.
    if (!grouped)
        groups.push_back ({event.sampleOffset, {event}});
}
