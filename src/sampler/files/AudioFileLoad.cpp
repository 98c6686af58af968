// Opening a sample file by its path: kept apart from the reader, which reads any wrapper it is
// given, so that the reader builds without the disk-image store (the fuzz target does).

#include "sampler/files/AudioFileHandle.h"

#include "engine/files/DiskImageStore.h"
#include "engine/files/FenwoldFileWrapper.h"
#include "platform/Log.h"

bool AudioFileHandle::load (const juce::String& path)
{
    wav = aiff = false;
    message.clear();

    juce::String storeError;
    std::unique_ptr<FenwoldFileWrapper> wrapper;

    if (auto* store = DiskImageStore::instance (storeError))
        wrapper = store->openFile (path);

    if (wrapper == nullptr)
    {
        auto fromDisk = std::make_unique<FenwoldFileWrapper> (path);

        if (fromDisk->exists())
            wrapper = std::move (fromDisk);
    }

    if (wrapper == nullptr)
    {
        message << "This file is not supported.";
        platform::log ("Sample file " + path + ": cannot be opened");
        return false;
    }

    // The handle takes its own counted reference; the creator's goes with the unique pointer's
    // release() below.
    auto* shared = wrapper.release();
    const bool opened = openFile (shared);
    shared->release();
    return opened;
}
