#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class ZObject;

/**
    A list of objects to report when the library is unloaded.

    One instance lives per library (getInstance()). Constructing a ZObject does not register it:
    only code that wants an object checked adds it. When the instance is destroyed at unload it
    writes its report to the log, one line per write: first "<n> objects are not deleted", then
    for each listed object its index, class name, reference count and address.

    Message thread only.
*/
class ZObjectWatcher
{
public:
    ZObjectWatcher();

    /** Writes the report (see reportLines()) to the log. */
    ~ZObjectWatcher();

    /** The library's instance. */
    static ZObjectWatcher& getInstance();

    /** Adds an object to the list (not owned). */
    void add (ZObject* object);

    /** Removes the first occurrence of an object; nothing happens when it is absent. */
    void remove (ZObject* object);

    /** The number of listed objects. */
    int size() const noexcept { return (int) objects.size(); }

    /**
        The report's lines, each ending with a line break: "<n> objects are not deleted", then per
        object i "\tObject <i>", "\t\tClassname\t= <class name>", "\t\tReferences\t= <count>" and
        "\t\tAddress\t= <address>".
    */
    juce::StringArray reportLines() const;

private:
    std::vector<ZObject*> objects;

    JUCE_DECLARE_NON_COPYABLE (ZObjectWatcher)
};
