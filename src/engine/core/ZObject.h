#pragma once

#include <juce_core/juce_core.h>

/**
    Root of the engine's objects: a name, a class-name text and a reference count.

    The count starts at 1 for the creator. A holder that shares the object calls retain(); a holder
    that lets go calls release(), and the release that brings the count to 0 deletes the object
    through its virtual destructor. The count is a plain integer: every retain and release of one
    object must happen on one thread at a time.

    Objects that are owned outright (pins and parameters by their module, modules by their
    compound) are deleted by their owner and never released.
*/
class ZObject
{
public:
    /** Sets the name "An object", the class name "ZObject" and the count 1. Any thread. */
    ZObject();

    /** Frees the texts. */
    virtual ~ZObject();

    /** The object's own name ("An object" unless changed). */
    const juce::String& getObjectName() const noexcept { return objectName; }

    /** Replaces the object's own name. Not for the audio thread (it may allocate). */
    void setObjectName (const juce::String& newName) { objectName = newName; }

    /** The class-name text that each derived constructor sets ("ADspParam", "HostInfo", ...). */
    const juce::String& getClassName() const noexcept { return className; }

    /** The number of holders. */
    int getRefCount() const noexcept { return refCount; }

    /** Adds one holder. Called by the thread that owns the object's holders. */
    void retain() noexcept { ++refCount; }

    /**
        Removes one holder; the holder that brings the count to 0 deletes the object. Returns true
        when this call deleted it (the pointer is then dangling).
    */
    bool release();

protected:
    /** For derived constructors: sets the class-name text. */
    void setClassName (const juce::String& newClassName) { className = newClassName; }

private:
    juce::String objectName;
    juce::String className;
    int refCount = 1;

    JUCE_DECLARE_NON_COPYABLE (ZObject)
};
