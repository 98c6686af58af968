/*
 * Finds named entries in packed image files and hands each one out as an in-memory wrapper. A
 * request to the store goes to its images in the order they were added; an image looks the
 * normalised name up in two maps, seeks in the handle it keeps open and copies the bytes out. One
 * process-wide store sits behind a mutex, which covers making and deleting it but not the use of
 * the pointer that instance() returns.
 */
#include "engine/files/DiskImageStore.h"

#include "engine/files/FenwoldFileWrapper.h"
#include "engine/files/Files.h"
#include "platform/Log.h"

#include <mutex>

#include <sys/stat.h>
#include <sys/types.h>

namespace
{
/** The process-wide store; its destructor runs at library unload. */
struct StoreHolder
{
    std::mutex lock;
    std::unique_ptr<DiskImageStore> store;

    ~StoreHolder() { store.reset(); }
};

StoreHolder& storeHolder()
{
    static StoreHolder holder;
    return holder;
}
} // namespace

//==============================================================================
DiskImage::DiskImage (const juce::String& imagePath, std::int64_t base) : baseOffset (base)
{
    file = std::fopen (imagePath.toRawUTF8(), "rb");

    struct stat info
    {
    };

    // On Linux fopen can open a folder for reading, so the handle itself is checked and a folder
    // counts as not opened.
    if (file != nullptr && (fstat (fileno (file), &info) != 0 || S_ISDIR (info.st_mode)))
    {
        std::fclose (file);
        file = nullptr;
    }

    open = file != nullptr;

    if (!open)
        platform::log ("DiskImage: cannot open " + imagePath + " for reading");
}

DiskImage::~DiskImage()
{
    if (file != nullptr)
        std::fclose (file);
}

void DiskImage::addEntry (const juce::String& name, std::int64_t offset, std::int64_t size)
{
    auto key = name;
    normalisePath (key);
    // A name added again, even in other case or with backslashes, overwrites the earlier offset
    // and size.
    offsets[key] = offset;
    sizes[key] = size;
}

std::unique_ptr<FenwoldFileWrapper> DiskImage::openFile (const juce::String& name)
{
    if (!open)
        return nullptr;

    auto key = name;
    normalisePath (key);

    const auto offset = offsets.find (key);

    if (offset == offsets.end())
        return nullptr;

    // addEntry() writes both maps under the same key, so a key found in offsets is in sizes too
    // and this lookup inserts nothing.
    const auto size = sizes[key];

    // With a base of 512 and an entry offset of 100, reading starts at byte 612 of the image file.
    if (size < 0 || fseeko (file, (off_t) (baseOffset + offset->second), SEEK_SET) != 0)
    {
        platform::log ("DiskImage: cannot find the bytes of " + name);
        return nullptr;
    }

    std::vector<std::uint8_t> bytes ((std::size_t) size);

    if (std::fread (bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        platform::log ("DiskImage: the image ends inside " + name);
        return nullptr;
    }

    return std::make_unique<FenwoldFileWrapper> (name, bytes.data(), size);
}

//==============================================================================
DiskImageStore::DiskImageStore (juce::String& errorText)
{
    if (!fileExists (baseFolderPath()))
        errorText = "The installation directory is not available.";
}

DiskImageStore::~DiskImageStore() = default;

DiskImageStore* DiskImageStore::instance (juce::String& errorText)
{
    auto& holder = storeHolder();
    const std::lock_guard<std::mutex> guard (holder.lock);

    if (holder.store == nullptr)
        holder.store = std::make_unique<DiskImageStore> (errorText);

    return holder.store.get();
}

void DiskImageStore::addImage (std::unique_ptr<DiskImage> image)
{
    if (image != nullptr)
        images.push_back (std::move (image));
}

std::unique_ptr<FenwoldFileWrapper> DiskImageStore::openFile (const juce::String& name)
{
    for (auto& image : images)
        if (auto wrapper = image->openFile (name))
            return wrapper;

    return nullptr;
}

void destroyDiskImageStore()
{
    auto& holder = storeHolder();
    const std::lock_guard<std::mutex> guard (holder.lock);
    holder.store.reset();
}
