#pragma once

#include "engine/core/ZObject.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class FenwoldFileWrapper;
class SampleFilePool;

/** The decoded audio of one sample: left and right buffers of equal length. */
class SampleData
{
public:
    virtual ~SampleData() = default;

    std::unique_ptr<float[]> left;
    std::unique_ptr<float[]> right;
    int frames = 0;
    bool loaded = true;
    bool loops = false;
    int loopStart = 0;
    int loopEnd = 0;
    int sampleRate = 44100;
    int channels = 0;
    FenwoldFileWrapper* file = nullptr; ///< the sample's wrapper; not counted
};

//==============================================================================
/**
    One loaded audio file with its velocity range and curve, gain, pan, play range and loop
    crossfade state.

    Built and destroyed on the message thread (it reads the file at construction); render() runs
    on the audio thread and allocates nothing.
*/
class Sample
{
public:
    /** Where construction takes the file from. */
    enum Kind
    {
        fromPath = 0,       ///< the disk-image store, else the file on disk; pooled after loading
        fromImageStore = 1, ///< the disk-image store, else the file on disk
        fromPool = 2,       ///< the pool's wrapper for the path
        fromPoolAgain = 3   ///< the pool's wrapper for the path
    };

    /**
        Loads frames first..last of the file at `path` (first = -1: the whole file), with the
        gain in dB and the velocity range. A file that cannot be opened or read leaves the sample
        without data (hasData() false). Message thread.
    */
    Sample (SampleFilePool* pool, const juce::String& path, float gainDb, std::int16_t velocityLow,
            std::int16_t velocityHigh, int kind, int first, int last);

    /** Releases its file (through the pool when it has one) and frees its data. */
    virtual ~Sample();

    /**
        Copies up to `count` frames from play position `position` (frames after the play start)
        into left and right, looping with a crossfade when the data loops, and applies the pan.
        Returns the frames given. Never reads or writes outside the buffers. Audio thread.
    */
    virtual int render (int position, float* left, float* right, int count) noexcept;

    /** True when the file loaded. */
    bool hasData() const noexcept { return data != nullptr && data->loaded; }

    SampleData* getData() const noexcept { return data.get(); }
    const juce::String& getPath() const noexcept { return path; }
    FenwoldFileWrapper* getFile() const noexcept { return file; }

    int loopCrossfadeLength = 0;
    int loopCrossfadeCounter = 0;
    float loopCrossfadeStep = 0.0f;
    float loopCrossfadeProgress = 0.0f;
    float incomingGain = 0.0f;
    float outgoingGain = 1.0f;
    std::int16_t velocityLow = 0;
    std::int16_t velocityHigh = 127;
    std::array<float, 128> velocityCurve{};
    float curveMinimum = 1.0f;
    float curveMaximum = 1.0f;
    bool groupFlag = false;
    float baseGain = 1.0f;
    float gain = 1.0f;
    bool reversed = false;
    int playStart = 0;
    int playEnd = -1;
    float pan = 0.0f;

private:
    std::unique_ptr<SampleData> data;
    FenwoldFileWrapper* file = nullptr; // one counted reference
    SampleFilePool* pool = nullptr;     // not owned
    juce::String path;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sample)
};

//==============================================================================
/**
    The velocity layers of one key and its pitch factor.

    Shared between the set that holds it and the voices that play it, with an atomic count of
    holders. The last holder to let go on the message thread deletes it; a holder letting go on the
    audio thread only hands it to the message thread, which deletes it at its next
    deleteRetired().
*/
class LayeredSample : public ZObject
{
public:
    /** An empty layered sample over the pool, with the caller's tag; one holder. Message thread. */
    LayeredSample (SampleFilePool* pool, std::uint8_t tag);

    ~LayeredSample() override;

    /**
        Loads a layer and fits its velocity curve against the layers there (crossfading
        overlapping ranges). Returns the new layer, or null when its file did not load. Message
        thread.
    */
    Sample* addLayer (int kind, const juce::String& path, int semitones, float gainDb, std::int16_t velocityLow,
                      std::int16_t velocityHigh, std::uint8_t groupByte, int first, int last);

    /** Adds a holder. Any thread. */
    void acquire() noexcept { holders.fetch_add (1, std::memory_order_relaxed); }

    /** Drops a holder; the last one deletes the object. Message thread. Returns true when deleted. */
    bool releaseShared();

    /** Drops a holder without ever deleting: the last one hands the object to the message thread. Audio thread. */
    void releaseFromAudioThread() noexcept;

    /** Deletes the layered samples that the audio thread let go of. Message thread. */
    static void deleteRetired();

    /** The plain count of the root class is not used: holders go through the calls above. */
    void retain() noexcept = delete;
    bool release() = delete;

    int getHolderCount() const noexcept { return holders.load(); }
    const std::vector<std::unique_ptr<Sample>>& getLayers() const noexcept { return layers; }
    float getPitchFactor() const noexcept { return pitchFactor; }
    std::uint8_t getTag() const noexcept { return tag; }
    std::uint8_t getGroupByte() const noexcept { return groupByte; }

private:
    std::vector<std::unique_ptr<Sample>> layers;
    float pitchFactor = 1.0f;
    SampleFilePool* pool = nullptr;
    std::uint8_t tag = 0;
    std::uint8_t groupByte = 0;
    std::atomic<int> holders{1};
    LayeredSample* nextRetired = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayeredSample)
};

//==============================================================================
/** A map from key (pad number) to the layered sample of that key. Message thread. */
class SampleSet
{
public:
    explicit SampleSet (SampleFilePool* pool);

    /** As clear(). */
    virtual ~SampleSet();

    /** The number of keys. */
    virtual int size() const;

    /**
        Adds a layer to the key's layered sample (made with the tag when missing); the new
        layer's group flag is set and its pan p in -1..1 shaped (2p - p² from 0 up, p² + 2p
        below). True when the layer loaded.
    */
    virtual bool addSample (int kind, bool groupFlag, int key, const juce::String& path, std::uint8_t tag,
                            int semitones, float gainDb, std::int16_t velocityLow, std::int16_t velocityHigh,
                            std::uint8_t groupByte, float pan, int first, int last);

    /** The key's layered sample, or null; looking up never adds a key. */
    virtual LayeredSample* getLayeredSample (int key);

    /** Gain = x × base gain for every layer whose group flag is clear. */
    virtual void setGainOfGroup0 (float x);

    /** Gain = x × base gain for every layer whose group flag is set. */
    virtual void setGainOfGroup1 (float x);

    /** Pan of every layer whose group flag is clear, shaped as in addSample(). */
    virtual void setPan (float x);

    /** Lets go of every key's layered sample and empties the map. */
    virtual void clear();

    /** Removes one key, letting go of its layered sample. False when the key has none. */
    bool removeKey (int key);

    int id = 0;
    int secondKey = 0;

protected:
    SampleFilePool* pool = nullptr;
    std::map<int, LayeredSample*> notes; // one holder each

private:
    void setGainOfGroup (bool group, float x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSet)
};

/** The shaped pan of a position p in -1..1: 2p - p² from 0 up, p² + 2p below. */
float shapedPan (float p) noexcept;

//==============================================================================
/** A list of layered samples from which getLayeredSample() hands out one at random. Message thread. */
class RandomSampleSet : public SampleSet
{
public:
    RandomSampleSet();
    ~RandomSampleSet() override;

    int size() const override;
    LayeredSample* getLayeredSample (int key) override;
    void clear() override;

    /** Appends a layered sample with one layer over the whole file. True when it loaded. */
    bool addRandomSample (int kind, const juce::String& path, float gainDb, std::int16_t velocityLow,
                          std::int16_t velocityHigh, std::uint8_t groupByte);

private:
    std::vector<LayeredSample*> list; // one holder each
};

//==============================================================================
/** The sampler's record of pad note events, grouped by sample offset. */
class PadNoteEventContainer
{
public:
    struct Event
    {
        int pad = 0;
        int off = 0;
        int sampleOffset = 0;

        bool operator== (const Event&) const = default;
    };

    struct Group
    {
        int key = 0;
        std::vector<Event> events;
    };

    virtual ~PadNoteEventContainer() = default;

    /** Adds the event to every group of its sample offset (once), or to a new group. */
    virtual void add (const Event& event);

    const std::vector<Group>& getGroups() const noexcept { return groups; }

private:
    std::vector<Group> groups;
};
