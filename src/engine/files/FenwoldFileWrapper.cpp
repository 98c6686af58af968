/*
 * Reads bytes either from an owned copy in memory or through a stdio handle; the constructor fixes
 * the form, and open, close, seek, tell and read each branch on it. The file form opens its path
 * once at construction to measure it, closes it again, and needs open() before seek() or read()
 * can succeed. The memory form is readable at once, and its position stays between 0 and the size,
 * which read() relies on.
 */
#include "engine/files/FenwoldFileWrapper.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>

namespace
{
/** Paths into sound archives: never probed on the file system. */
bool isArchiveReference (const juce::String& path)
{
    return path.contains ("vstsound:") || path.contains ("soundframe:");
}

/**
    Opens a regular file (or anything else that is not a folder) for reading as raw bytes. A folder
    opens with fopen on Linux but reads nothing and has no meaningful length, so it is refused.
*/
std::FILE* openForReading (const juce::String& path)
{
    auto* handle = std::fopen (path.toRawUTF8(), "rb");

    if (handle == nullptr)
        return nullptr;

    struct stat info
    {
    };

    if (fstat (fileno (handle), &info) != 0 || S_ISDIR (info.st_mode))
    {
        std::fclose (handle);
        return nullptr;
    }

    return handle;
}
} // namespace

FenwoldFileWrapper::FenwoldFileWrapper (const juce::String& entryName, const void* bytes, std::int64_t length)
    : path (entryName), memory (true)
{
    setClassName ("FenwoldFileWrapper");

    // Returning here leaves the size at 0 and the vector empty, so a later read() copies nothing.
    if (length < 0 || (bytes == nullptr && length > 0))
    {
        platform::log ("FenwoldFileWrapper: no bytes for " + entryName + "; the wrapper is empty");
        return;
    }

    const auto* first = static_cast<const std::uint8_t*> (bytes);
    // Null bytes with length 0 reach this line too; null plus 0 is a valid empty range.
    data.assign (first, first + length);
    size = length;
}

FenwoldFileWrapper::FenwoldFileWrapper (const juce::String& filePath) : path (filePath)
{
    setClassName ("FenwoldFileWrapper");

    if (isArchiveReference (filePath))
        return;

    auto* handle = openForReading (filePath);
    fileExisted = handle != nullptr;

    if (handle == nullptr)
        return;

    // The position after seeking to the end is the length. If either call fails, the size stays 0
    // although fileExisted is already true.
    if (fseeko (handle, 0, SEEK_END) == 0)
    {
        const auto end = ftello (handle);

        if (end >= 0)
            size = (std::int64_t) end;
    }

    std::fclose (handle);
}

FenwoldFileWrapper::~FenwoldFileWrapper()
{
    if (file != nullptr)
        std::fclose (file);
}

void FenwoldFileWrapper::open()
{
    if (memory)
    {
        position = 0;
        return;
    }

    // A file that is already open keeps its handle and its read position, so a second open() does
    // not rewind it as it does in the memory form.
    if (file != nullptr)
        return;

    file = openForReading (path);

    if (file == nullptr)
        platform::log ("FenwoldFileWrapper: cannot open " + path + " for reading");
}

void FenwoldFileWrapper::close()
{
    if (memory)
    {
        position = 0;
        return;
    }

    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }
}

bool FenwoldFileWrapper::seek (std::int64_t newPosition)
{
    if (newPosition < 0)
        return false;

    if (memory)
    {
        if (newPosition > size)
            return false;

        position = newPosition;
        return true;
    }

    return file != nullptr && fseeko (file, (off_t) newPosition, SEEK_SET) == 0;
}

std::int64_t FenwoldFileWrapper::tell() const
{
    if (memory)
        return position;

    return file != nullptr ? (std::int64_t) ftello (file) : -1;
}

std::uint64_t FenwoldFileWrapper::read (void* buffer, std::size_t itemSize, std::size_t itemCount)
{
    if (!memory)
    {
        if (file == nullptr)
            return std::numeric_limits<std::uint64_t>::max();

        return (std::uint64_t) std::fread (buffer, itemSize, itemCount, file);
    }

    // A product too large for size_t asks for more than any block holds: it reads what is left.
    std::size_t requested = 0;

    if (__builtin_mul_overflow (itemSize, itemCount, &requested))
        requested = std::numeric_limits<std::size_t>::max();

    // seek() and read() keep the position from 0 to the size, so this difference cannot wrap to a
    // huge unsigned number. With size 10 and position 8, a request for 4 items of 2 bytes copies 2
    // bytes and returns 2.
    const auto left = (std::uint64_t) (size - position);
    const auto count = std::min<std::uint64_t> (requested, left);

    if (count > 0)
        std::memcpy (buffer, data.data() + position, (std::size_t) count);

    position += (std::int64_t) count;
    return count;
}
