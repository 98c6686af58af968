#pragma once

#include "engine/core/ZObject.h"

#include <cstdint>
#include <cstdio>
#include <vector>

/**
    One reader over either a file or a block of memory.

    The memory form owns a copy of its bytes and a read position. The file form keeps the path and
    the file's length measured when it was made, and reads through a C stdio handle between open()
    and close(). Sizes and positions are 64-bit.

    A wrapper is used by one thread at a time, never the audio thread (the file form does I/O and
    both forms allocate when made). The user opens it, reads, closes it and deletes it; deleting it
    also closes an open file.
*/
class FenwoldFileWrapper : public ZObject
{
public:
    /**
        The memory form: copies `length` bytes from `bytes` into its own array, read position 0.
        `entryName` is kept as the path. A negative length, or null bytes with a positive length,
        make an empty wrapper (logged).
    */
    FenwoldFileWrapper (const juce::String& entryName, const void* bytes, std::int64_t length);

    /**
        The file form. A path containing "vstsound:" or "soundframe:" anywhere is not probed: it
        reports exists() false and size 0. Any other path is opened for reading once, to learn
        whether it opens and how long it is, and closed again. A folder does not count as a file.
        Reading starts with open().
    */
    explicit FenwoldFileWrapper (const juce::String& filePath);

    /** Closes the file of the file form if it is open, and frees the bytes of the memory form. */
    ~FenwoldFileWrapper() override;

    /**
        Memory form: the read position goes back to 0. File form: if not open yet, opens the path
        for reading as raw bytes; the wrapper stays closed when that fails (logged).
    */
    void open();

    /** Memory form: the read position goes back to 0. File form: closes the file if open. */
    void close();

    /**
        Memory form: copies the smaller of itemSize * itemCount and the bytes left after the read
        position into `buffer`, moves the position on by that much and returns the number of BYTES
        copied (0 at the end).

        File form: when open, reads like fread and returns the number of whole ITEMS read; when not
        open (before open(), after close(), or after a failed open) returns the all-ones value
        (std::uint64_t) -1.
    */
    std::uint64_t read (void* buffer, std::size_t itemSize, std::size_t itemCount);

    /**
        Moves the read position to `newPosition` bytes from the start. Memory form: any position
        from 0 to the size; file form: only while open, any position from 0 on (reading past the
        end then yields nothing). Returns false, moving nothing, for a position outside those.
    */
    bool seek (std::int64_t newPosition);

    /** The read position: the memory form's, or the open file's (-1 while the file form is
        closed). */
    std::int64_t tell() const;

    /** The memory length, or the file's length measured when the wrapper was made (0 when it did
        not open). */
    std::int64_t getSize() const noexcept { return size; }

    /** The file path of the file form, or the entry name of the memory form. */
    const juce::String& getPath() const noexcept { return path; }

    /** True for the memory form. */
    bool isMemory() const noexcept { return memory; }

    /** True when the file form's file opened for reading when the wrapper was made; false for the
        memory form. */
    bool exists() const noexcept { return fileExisted; }

    /** True while the file form's file is open. Always false for the memory form. */
    bool isOpen() const noexcept { return file != nullptr; }

    /** The read position of the memory form (0 for the file form). */
    std::int64_t getPosition() const noexcept { return position; }

private:
    std::vector<std::uint8_t> data; // the bytes of the memory form; empty in the file form
    std::int64_t size = 0;
    juce::String path;
    bool memory = false;
    std::int64_t position = 0;
    std::FILE* file = nullptr;
    bool fileExisted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FenwoldFileWrapper)
};
