#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

class FenwoldFileWrapper;

/**
    One packed file image: a file holding many entries back to back, found by name.

    Entry names are stored as comparison keys (normalisePath); an entry's bytes lie at the base
    offset plus the entry's offset in the image file. Nothing in the plug-in makes images; the
    lookup is kept for the callers that ask the store first.

    Not thread-safe: one thread at a time, never the audio thread (it reads the file).
*/
class DiskImage
{
public:
    /**
        Opens the image file at `imagePath` for reading as raw bytes; its entries start at
        `baseOffset`. isOpen() tells whether it opened (a failure is logged).
    */
    DiskImage (const juce::String& imagePath, std::int64_t baseOffset);

    /** Closes the image file. */
    ~DiskImage();

    /** True when the image file is open. */
    bool isOpen() const noexcept { return open; }

    /** Records an entry: its name (stored normalised), its offset after the base and its size. */
    void addEntry (const juce::String& name, std::int64_t offset, std::int64_t size);

    /**
        A new memory-form wrapper holding a copy of the named entry's bytes, or null when the image
        is not open, the normalised name is not an entry, or the entry's bytes cannot all be read
        (logged). The wrapper keeps the name as given. The caller owns the wrapper.
    */
    std::unique_ptr<FenwoldFileWrapper> openFile (const juce::String& name);

private:
    bool open = false;
    std::map<juce::String, std::int64_t> offsets;
    std::map<juce::String, std::int64_t> sizes;
    std::FILE* file = nullptr;
    std::int64_t baseOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiskImage)
};

//==============================================================================
/**
    The process-wide store of packed file images, asked first by the readers of design texts and
    sample files. Nothing in the plug-in adds an image, so openFile() answers null and its callers
    take their own path.

    Not thread-safe apart from instance() and destroyDiskImageStore(); never the audio thread.
*/
class DiskImageStore
{
public:
    /**
        An empty store. When the installation folder (baseFolderPath()) does not exist, sets
        `errorText` to "The installation directory is not available."; otherwise leaves it alone.
        The store is made either way.
    */
    explicit DiskImageStore (juce::String& errorText);

    /** Deletes every image. */
    ~DiskImageStore();

    /**
        The store, created by the first call (which alone may set `errorText`, as the constructor
        does) and destroyed when the library unloads or destroyDiskImageStore() is called. Any
        thread but the audio thread.
    */
    static DiskImageStore* instance (juce::String& errorText);

    /** Adds an image at the end of the list; the store owns it. Nothing in the plug-in calls it. */
    void addImage (std::unique_ptr<DiskImage> image);

    /**
        Asks each image in list order and returns the first wrapper one gives (the caller owns it),
        or null when none does.
    */
    std::unique_ptr<FenwoldFileWrapper> openFile (const juce::String& name);

private:
    std::vector<std::unique_ptr<DiskImage>> images;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiskImageStore)
};

/**
    Deletes the process-wide store and every image in it; the next instance() call makes a new
    one. Runs by itself when the library unloads. Any thread but the audio thread, while no other
    thread uses the store.
*/
void destroyDiskImageStore();
