/*
 * Keeps a sampler's sample sets and finds the one that serves a key. Samples added here go to a
 * plain set, one whose id and second key are both 0, which also serves as the fallback in lookups.
 * The static calls pass straight through to the given file pool.
 */
#include "sampler/store/SampleLibrary.h"

#include "engine/files/SampleFilePool.h"

SampleLibrary::SampleLibrary (SampleFilePool* filePool) : pool (filePool) {}

SampleLibrary::~SampleLibrary()
{
    // The pool must still be alive here, because deleted samples release their files through it.
    sets.clear();
    randomSet.clear();
    LayeredSample::deleteRetired();
}

bool SampleLibrary::addSample (int kind, int key, const juce::String& path, float gainDb, std::int16_t low,
                               std::int16_t high, int first, int last)
{
    LayeredSample::deleteRetired();

    SampleSet* set = nullptr;

    for (auto& candidate : sets)
        if (candidate->id == 0 && candidate->secondKey == 0)
        {
            set = candidate.get();
            break;
        }

    if (set == nullptr)
        set = sets.emplace_back (std::make_unique<SampleSet> (pool)).get();

    return set->addSample (kind, false, key, path, 0, 0, gainDb, low, high, 0, 0.0f, first, last);
}

SampleSet* SampleLibrary::findSampleSet (int key)
{
    SampleSet* plain = nullptr;

    for (auto& set : sets)
    {
        // A zero currentId or key means unset and matches nothing, so plain sets are not taken
        // here by accident.
        if ((currentId != 0 && set->id == currentId) || (key != 0 && set->secondKey == key))
            return set.get();

        // The search goes on, as a later set may still match exactly.
        if (set->id == 0 && set->secondKey == 0)
            plain = set.get();
    }

    return plain;
}

bool SampleLibrary::findPooledFile (SampleFilePool& filePool, const juce::String& path, FenwoldFileWrapper*& wrapper)
{
    wrapper = filePool.find (path);
    return wrapper != nullptr;
}

void SampleLibrary::addPooledFile (SampleFilePool& filePool, FenwoldFileWrapper* wrapper)
{
    filePool.add (wrapper);
}

bool SampleLibrary::releasePooledFile (SampleFilePool& filePool, FenwoldFileWrapper* wrapper)
{
    return filePool.release (wrapper);
}
