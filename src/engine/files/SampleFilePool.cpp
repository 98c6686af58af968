/*
 * Maps paths to reference-counted wrappers: add() takes one reference for the entry, release()
 * drops one per call, and the destructor drops those of the entries left.
 */
#include "engine/files/SampleFilePool.h"

#include "engine/files/FenwoldFileWrapper.h"

SampleFilePool::~SampleFilePool()
{
    for (auto& [path, wrapper] : files)
        wrapper->release();
}

FenwoldFileWrapper* SampleFilePool::find (const juce::String& path) const
{
    const auto entry = files.find (path);
    return entry != files.end() ? entry->second : nullptr;
}

void SampleFilePool::add (FenwoldFileWrapper* wrapper)
{
    if (wrapper == nullptr || files.count (wrapper->getPath()) != 0)
        return;

    wrapper->retain();
    files.emplace (wrapper->getPath(), wrapper);
}

bool SampleFilePool::release (FenwoldFileWrapper* wrapper)
{
    if (wrapper == nullptr)
        return false;

    const auto entry = files.find (wrapper->getPath());

    if (entry == files.end() || entry->second != wrapper)
    {
        wrapper->release();
        return false;
    }

    // A count of 1 means the release below drops the last reference, so the entry goes first,
    // while its wrapper still exists.
    if (wrapper->getRefCount() <= 1)
        files.erase (entry);

    wrapper->release();
    return true;
}
