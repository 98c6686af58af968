#include "engine/core/ZObject.h"

#include "engine/core/ZObjectWatcher.h"

namespace
{
// The library's watcher is made at load and destroyed at unload. It lives in this file so that it
// is linked in wherever the root class is.
ZObjectWatcher& watcherInstance()
{
    static ZObjectWatcher instance;
    return instance;
}

[[maybe_unused]] const ZObjectWatcher& loadTimeWatcher = watcherInstance();
} // namespace

ZObjectWatcher& ZObjectWatcher::getInstance()
{
    return watcherInstance();
}

//==============================================================================
namespace
{
// Every engine object starts with these texts; sharing one copy of each spares two allocations per
// object (a universe alone makes thousands of them).
const juce::String& zobjectDefaultName()
{
    static const juce::String text ("An object");
    return text;
}

const juce::String& zobjectDefaultClassName()
{
    static const juce::String text ("ZObject");
    return text;
}
} // namespace

ZObject::ZObject() : objectName (zobjectDefaultName()), className (zobjectDefaultClassName()) {}

ZObject::~ZObject() = default;

bool ZObject::release()
{
    if (--refCount > 0)
        return false;

    delete this;
    return true;
}
