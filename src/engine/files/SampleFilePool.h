#pragma once

#include <juce_core/juce_core.h>

#include <map>

class FenwoldFileWrapper;

/**
    The sample files a compound has opened, by path, so that samples loaded from one file share
    one wrapper. Each entry holds one counted reference on its wrapper; the pool releases what is
    left when it goes.

    Message thread only (loading and unloading samples), never the audio thread.
*/
class SampleFilePool
{
public:
    SampleFilePool() = default;

    /** Releases the pool's reference on every wrapper left in it. */
    ~SampleFilePool();

    /** The wrapper pooled under the path, or null. The pool keeps its reference. */
    FenwoldFileWrapper* find (const juce::String& path) const;

    /** Adds the wrapper under its path, taking a counted reference, unless the path is pooled. */
    void add (FenwoldFileWrapper* wrapper);

    /**
        Drops one reference on the wrapper for a holder that let it go. When it is the wrapper
        pooled under its path and that was the last reference, the entry goes with it. Returns
        whether the wrapper was the pooled one; another wrapper of the same path (a sample that
        opened its own) is released all the same.
    */
    bool release (FenwoldFileWrapper* wrapper);

    /** The number of pooled paths. */
    size_t size() const noexcept { return files.size(); }

private:
    std::map<juce::String, FenwoldFileWrapper*> files;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFilePool)
};
