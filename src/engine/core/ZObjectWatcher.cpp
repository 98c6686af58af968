#include "engine/core/ZObjectWatcher.h"

#include "engine/core/ZObject.h"
#include "platform/Log.h"

#include <algorithm>

ZObjectWatcher::ZObjectWatcher()
{
    // Touch the log's state before this object is complete, so that the log is destroyed after
    // this object and the unload report still has somewhere to go. At load no other thread logs.
    platform::setLogSink (platform::setLogSink ({}));
}

ZObjectWatcher::~ZObjectWatcher()
{
    for (auto& line : reportLines())
        platform::log (line.trimEnd());
}

void ZObjectWatcher::add (ZObject* object)
{
    objects.push_back (object);
}

void ZObjectWatcher::remove (ZObject* object)
{
    const auto found = std::find (objects.begin(), objects.end(), object);

    if (found != objects.end())
        objects.erase (found);
}

juce::StringArray ZObjectWatcher::reportLines() const
{
    juce::StringArray lines;
    lines.add (juce::String ((int) objects.size()) + " objects are not deleted\n");

    for (size_t i = 0; i < objects.size(); ++i)
    {
        const auto* object = objects[i];
        lines.add ("\tObject " + juce::String ((int) i) + "\n");
        lines.add ("\t\tClassname\t= " + object->getClassName() + "\n");
        lines.add ("\t\tReferences\t= " + juce::String (object->getRefCount()) + "\n");
        lines.add ("\t\tAddress\t= 0x" + juce::String::toHexString ((juce::pointer_sized_int) object) + "\n");
    }

    return lines;
}
