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
ZObject::ZObject() : objectName ("An object"), className ("ZObject") {}

ZObject::~ZObject() = default;

bool ZObject::release()
{
    if (--refCount > 0)
        return false;

    delete this;
    return true;
}
