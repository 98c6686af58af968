#pragma once

#include "sampler/store/SampleStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class FenwoldFileWrapper;
class SampleFilePool;

/**
    The sample store of one sampler ("Kt Sample Library"): its sample sets, over the file pool of
    the compound that holds the sampler.

    Message thread only; the audio thread reads the layered samples it hands out.
*/
class SampleLibrary
{
public:
    /** An empty library over the pool (null: samples are not pooled). */
    explicit SampleLibrary (SampleFilePool* pool);

    /** Deletes every set and the layered samples the audio thread let go of. */
    virtual ~SampleLibrary();

    /**
        Adds a layer to the key's layered sample in the library's set (made when there is none).
        Its group flag is cleared and its pan centred. True when its file loaded.
    */
    bool addSample (int kind, int key, const juce::String& path, float gainDb, std::int16_t velocityLow,
                    std::int16_t velocityHigh, int first, int last);

    /** The set for the key: the first whose id or second key matches, else the last plain set; null when none. */
    SampleSet* findSampleSet (int key);

    /** The pooled wrapper of the path, or null. */
    static bool findPooledFile (SampleFilePool& pool, const juce::String& path, FenwoldFileWrapper*& wrapper);

    /** Pools the wrapper under its path, unless the path is pooled already. */
    static void addPooledFile (SampleFilePool& pool, FenwoldFileWrapper* wrapper);

    /** Lets go of a wrapper held through the pool (see SampleFilePool::release()). */
    static bool releasePooledFile (SampleFilePool& pool, FenwoldFileWrapper* wrapper);

    const std::vector<std::unique_ptr<SampleSet>>& getSets() const noexcept { return sets; }
    RandomSampleSet& getRandomSet() noexcept { return randomSet; }
    SampleFilePool* getPool() const noexcept { return pool; }
    const juce::String& getName() const noexcept { return name; }

    int currentId = 0;
    int sampleRate = 44100;

private:
    std::vector<std::unique_ptr<SampleSet>> sets;
    RandomSampleSet randomSet;
    juce::String name{"Kt Sample Library"};
    SampleFilePool* pool = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLibrary)
};
