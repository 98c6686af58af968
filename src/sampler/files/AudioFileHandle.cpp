/*
 * Opens a WAV or AIFF sample file through a FenwoldFileWrapper and turns its samples into left and
 * right float buffers. openFile picks the parser from the first twelve bytes; openWave and
 * openAiff walk the chunks and leave the sample layout, the start of the sample data and its
 * length in the handle. readAll and decode work from these, whichever format the file had. The
 * shared ChunkReader carries the read position from call to call, so decode continues where the
 * last seek or read stopped, and openFile has to come first.
 */
#include "sampler/files/AudioFileHandle.h"

#include "engine/files/FenwoldFileWrapper.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr std::uint16_t wavePcm = 1;
constexpr std::uint16_t waveFloat = 3;
constexpr std::uint16_t waveExtensible = 0xFFFE;

/** Bytes decoded per read: large enough to stream at disk speed, small enough to keep. */
constexpr std::int64_t scratchBytes = 1 << 16;

juce::String idText (const std::array<char, 4>& id)
{
    juce::String text;

    // Bytes outside printable ASCII become question marks, so a damaged id can still be shown in a
    // message. Bytes from 0x80 up fail the test whether char is signed or not.
    for (auto c : id)
        text << (c >= 32 && c < 127 ? juce::String::charToString ((juce::juce_wchar) c) : juce::String ("?"));

    return text;
}

/** Converts `frames` frames of `source` (laid out as `layout`) into left and right. */
template <typename SampleToFloat>
void convertFrames (const std::uint8_t* source, const SampleLayout& layout, float* left, float* right,
                    std::int64_t frames, SampleToFloat toFloat) noexcept
{
    const auto frameBytes = layout.frameBytes();
    // An offset of 0 marks mono, where the left sample is copied to the right. With more than two
    // channels the first two are taken, and the step by whole frames passes over the others.
    const auto secondOffset = layout.channels > 1 ? layout.containerBytes : 0;

    for (std::int64_t k = 0; k < frames; ++k)
    {
        const auto* frame = source + k * frameBytes;
        left[k] = toFloat (frame);
        right[k] = secondOffset == 0 ? left[k] : toFloat (frame + secondOffset);
    }
}

void convertBlock (const std::uint8_t* source, const SampleLayout& layout, float* left, float* right,
                   std::int64_t frames) noexcept
{
    using Kind = SampleLayout::Kind;
    const bool big = layout.bigEndian;

    // Every integer sample is placed at the top of a 32-bit word and divided by 2^31, so that each
    // width keeps its own full scale.
    constexpr float scale = 1.0f / 2147483648.0f;

    // The container width picks the conversion; the sample kind matters for widths 1 and 4, where
    // two kinds share a size.
    switch (layout.containerBytes)
    {
        // Unsigned 8-bit samples are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about
        // 0.992.
        case 1:
            if (layout.kind == Kind::unsignedInteger)
                convertFrames (source, layout, left, right, frames,
                               [] (const std::uint8_t* p) { return ((float) p[0] - 128.0f) / 128.0f; });
            else
                convertFrames (source, layout, left, right, frames,
                               [] (const std::uint8_t* p) { return (float) (std::int8_t) p[0] / 128.0f; });
            break;

        case 2:
            convertFrames (source, layout, left, right, frames,
                           [big] (const std::uint8_t* p)
                           {
                               const auto word =
                                   big ? (std::uint32_t) ((p[0] << 8) | p[1]) : (std::uint32_t) ((p[1] << 8) | p[0]);
                               // The cast to a signed 16-bit type restores the sign: 0xFFFF
                               // becomes -1 and 0x8000 becomes -32768, which gives -1.0. The word
                               // 0x4000 gives 0.5.
                               return (float) (std::int16_t) word / 32768.0f;
                           });
            break;

        case 3:
            convertFrames (source, layout, left, right, frames,
                           [big] (const std::uint8_t* p)
                           {
                               // The three bytes fill the upper part of the word and leave the
                               // lowest byte 0, so the file's sign bit lands on bit 31 and no
                               // separate sign extension is needed. The little-endian bytes 00 00
                               // 40 make 0x40000000, which gives 0.5.
                               const auto word = big ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) |
                                                           ((std::uint32_t) p[2] << 8)
                                                     : ((std::uint32_t) p[2] << 24) | ((std::uint32_t) p[1] << 16) |
                                                           ((std::uint32_t) p[0] << 8);
                               return (float) (std::int32_t) word * scale;
                           });
            break;

        // The default shares this case, so any other width would be read as four bytes. openWave
        // and openAiff therefore refuse containers wider than 4 bytes.
        case 4:
        default:
            if (layout.kind == Kind::floatingPoint)
                convertFrames (source, layout, left, right, frames,
                               [big] (const std::uint8_t* p)
                               {
                                   const auto word = big ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) |
                                                               ((std::uint32_t) p[2] << 8) | p[3]
                                                         : ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) |
                                                               ((std::uint32_t) p[1] << 8) | p[0];
                                   float value;
                                   // Copying the bits reinterprets them as a float without
                                   // breaking the aliasing rules. The value passes through
                                   // unclamped, so a float file may deliver samples beyond -1 to
                                   // 1.
                                   std::memcpy (&value, &word, sizeof (value));
                                   return value;
                               });
            else
                convertFrames (source, layout, left, right, frames,
                               [big] (const std::uint8_t* p)
                               {
                                   const auto word = big ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) |
                                                               ((std::uint32_t) p[2] << 8) | p[3]
                                                         : ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) |
                                                               ((std::uint32_t) p[1] << 8) | p[0];
                                   // A double holds all 32 bits, so the one rounding happens in
                                   // the cast to float. The largest sample, 0x7FFFFFFF, rounds to
                                   // exactly 1.0.
                                   return (float) ((double) (std::int32_t) word / 2147483648.0);
                               });
            break;
    }
}
} // namespace

//==============================================================================
bool AIFFHeader::readHeader (ChunkReader& reader, juce::String& error)
{
    // The reads come first and the id tests last, so the ids are compared after all twelve bytes
    // have arrived. AIFF stores its numbers big-endian, hence the true passed to the size read.
    if (!reader.seek (0) || !reader.readId (formId) || !reader.readU32 (formSize, true) || !reader.readId (formType) ||
        !idEquals (formId, "FORM") || !(idEquals (formType, "AIFF") || idEquals (formType, "AIFC")))
    {
        error = "not an AIFF file";
        return false;
    }

    headerComplete = readChunks (reader);

    // With both chunks absent, the message names the common chunk.
    if (!headerComplete)
        error = commFound ? "no sound data chunk" : "no common chunk";

    return headerComplete;
}

bool AIFFHeader::readChunks (ChunkReader& reader)
{
    // The walk goes to the end of the file: a FORM size left at 0 by a recorder that never
    // finished must not hide the chunks, and no chunk is read beyond the file.
    const auto end = reader.size();

    // Eight bytes are the least a chunk header needs; a shorter tail ends the walk.
    while (reader.position() + 8 <= end)
    {
        // The blank own id is a placeholder: this record takes whatever chunk comes next, and the
        // branches compare the id that was read, not the own id.
        Chunk chunk ("    ");

        if (!chunk.readHeader (reader, true))
            break;

        // The 18 bytes are the channel count (2), frame count (4), sample size (2) and the 80-bit
        // sample rate (10). A shorter COMM chunk is passed over like an unknown one. Should a
        // second valid COMM follow, its values replace these.
        if (idEquals (chunk.id, "COMM") && chunk.size >= 18)
        {
            std::uint16_t channelField = 0, sizeField = 0;

            if (!reader.readU16 (channelField, true) || !reader.readU32 (sampleFrames, true) ||
                !reader.readU16 (sizeField, true) || !reader.read (rate.data(), 10))
                break;

            channels = (std::int16_t) channelField;
            sampleSize = (std::int16_t) sizeField;

            // The compression type follows directly after the 18 bytes just read, so this read
            // depends on the order above.
            if (isCompressedForm() && chunk.size >= 22 && !reader.readId (compressionType))
                break;

            commFound = true;
        }
        else if (idEquals (chunk.id, "SSND") && chunk.size >= 8)
        {
            if (!reader.readU32 (ssndOffset, true) || !reader.readU32 (ssndBlockSize, true))
                break;

            const auto bodyEnd = std::min<std::int64_t> (chunk.bodyStart() + chunk.size, reader.size());
            // The samples start after the two 4-byte fields and the stored offset. With SSND at
            // 38, a size of 1008 and an offset of 0, the body starts at 46 and ends at 1054, so
            // the data starts at 54 and holds 1000 bytes. The limits keep an oversized offset from
            // giving a negative length.
            dataOffset = std::min<std::int64_t> (chunk.bodyStart() + 8 + ssndOffset, bodyEnd);
            dataBytes = bodyEnd - dataOffset;
            ssndFound = true;
        }

        if (!chunk.skip (reader))
            break; // a chunk running past the end of the file is the last one
    }

    return commFound && ssndFound;
}

int AIFFHeader::getSampleRate() const noexcept
{
    // The rate is an 80-bit extended float: a sign bit, 15 exponent bits biased by 16383, then a
    // 64-bit mantissa with an explicit integer bit. The bytes 40 0E AC 44 followed by zeros give
    // exponent 16398 and mantissa 0xAC44 shifted up by 48 bits.
    const int exponent = ((rate[0] & 0x7F) << 8) | rate[1];
    std::uint64_t mantissa = 0;

    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | rate[(size_t) i];

    // A negative or zero rate is reported as 0.
    if ((rate[0] & 0x80) != 0 || mantissa == 0)
        return 0;

    // The further 63 places the binary point after the mantissa's top bit. In the example above
    // the power is 16398 - 16383 - 63 = -48, which brings the result to 44100.
    const auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);

    // This also catches the infinity that ldexp returns for a huge exponent, before the conversion
    // to int could overflow.
    if (!(value < (double) std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();

    return (int) std::lround (value);
}

//==============================================================================
AudioFileHandle::AudioFileHandle()
    : waveHeader (std::make_unique<WaveHeader>()), information (std::make_unique<AudioFileInformation>())
{
}

AudioFileHandle::~AudioFileHandle()
{
    // The reader refers to the wrapper without owning it, so it goes before the handle gives up
    // its hold on the file.
    reader.reset();

    if (file != nullptr)
        file->release();
}

void AudioFileHandle::refuse (const juce::String& reason)
{
    // This writes the log line and nothing more; the caller still has to return false. The path is
    // guarded because the handle may hold no file.
    platform::log ("Sample file " + (file != nullptr ? file->getPath() : juce::String ("(none)")) +
                   " refused: " + reason);
}

bool AudioFileHandle::openFile (FenwoldFileWrapper* wrapper)
{
    // A null wrapper is turned down before anything changes, so a file opened earlier stays in
    // use.
    if (wrapper == nullptr)
        return false;

    if (file != nullptr)
    {
        reader.reset();
        file->release();
    }

    file = wrapper;
    // The handle keeps its own reference for as long as it uses the wrapper; the destructor gives
    // it back.
    file->retain();
    file->open();

    // A wrapper around memory is exempt from the open test.
    if (!file->isMemory() && !file->isOpen())
    {
        refuse ("cannot be opened");
        return false;
    }

    reader = std::make_unique<ChunkReader> (*file, file->getSize());

    std::array<char, 4> first{};
    std::array<char, 4> type{};
    juce::String error;
    bool opened = false;

    // Both container formats put an id at 0, a size at 4 and a form type at 8. The size is passed
    // over here and read later by the parser in its own byte order. A file of fewer than 12 bytes
    // fails one of these steps.
    if (reader->seek (0) && reader->readId (first) && reader->seek (8) && reader->readId (type))
    {
        if (idEquals (first, "RIFF") && idEquals (type, "WAVE"))
            opened = openWave (*reader, error);
        else if (idEquals (first, "FORM") && (idEquals (type, "AIFF") || idEquals (type, "AIFC")))
            opened = openAiff (*reader, error);
        else
            error = "not a WAV or AIFF file";
    }
    else
    {
        error = "too short for a WAV or AIFF file";
    }

    if (!opened)
    {
        refuse (error);
        return false;
    }

    // Parsing leaves the reader somewhere among the chunks. This seek puts it on the first sample,
    // so decode can be called straight after a successful open.
    if (!reader->seek (dataStart))
    {
        refuse ("sample data cannot be reached");
        return false;
    }

    readInformation (file->getPath());
    return true;
}

bool AudioFileHandle::openWave (ChunkReader& in, juce::String& error)
{
    wav = true;
    auto& header = *waveHeader;

    if (!in.seek (0) || !in.readId (header.riffId) || !in.readU32 (header.riffSize, false) ||
        !in.readId (header.waveId))
    {
        error = "truncated RIFF header";
        return false;
    }

    // The result says whether a data chunk was found; the format chunk is tracked by its own flag
    // and tested first below.
    header.chunksFound = readRiffChunks (in);

    if (!header.formatFound)
    {
        error = "no format chunk";
        return false;
    }

    if (!header.chunksFound)
    {
        error = "no data chunk";
        return false;
    }

    const auto& format = header.format;

    // The division below needs a positive channel count and a block that splits evenly. Both
    // fields were converted to signed 16-bit values, so a stored count above 32767 arrives
    // negative and is refused here too.
    if (format.channels <= 0 || format.blockAlign <= 0 || format.blockAlign % format.channels != 0)
    {
        error = "bad channel count or block size";
        return false;
    }

    layout.channels = format.channels;
    // The width comes from the block size, not from the bit depth: a stereo block of 8 bytes gives
    // 4-byte containers even when 24 of the 32 bits are valid.
    layout.containerBytes = format.blockAlign / format.channels;
    layout.bigEndian = false;

    const int bits = format.bitsPerSample;
    const int significant = format.validBits > 0 ? format.validBits : bits;

    if (format.formatTag == wavePcm)
    {
        // The valid bits have to fit their container: 24 bits in 2 bytes are refused, 20 bits in 3
        // bytes are accepted.
        if (layout.containerBytes < 1 || layout.containerBytes > 4 || bits <= 0 ||
            significant > layout.containerBytes * 8)
        {
            message << "That wave file has a bit depth of " << significant << ". You can only load 16/24/32 bit files";
            error = message;
            return false;
        }

        // WAV stores samples of one byte as unsigned and wider PCM samples as signed.
        layout.kind =
            layout.containerBytes == 1 ? SampleLayout::Kind::unsignedInteger : SampleLayout::Kind::signedInteger;
    }
    else if (format.formatTag == waveFloat)
    {
        if (layout.containerBytes != 4 || bits != 32)
        {
            message << "That wave file has floating-point samples of " << bits
                    << " bits. You can only load 32 bit float files";
            error = message;
            return false;
        }

        layout.kind = SampleLayout::Kind::floatingPoint;
    }
    else
    {
        message << "That wave file is compressed (format " << (int) format.formatTag
                << "). You can only load PCM or float files";
        error = message;
        return false;
    }

    // These two values and the layout are what decode needs; it does not look at the WAV header
    // again.
    dataStart = header.dataOffset;
    dataBytes = header.dataBytes;
    return true;
}

bool AudioFileHandle::readRiffChunks (ChunkReader& in)
{
    auto& header = *waveHeader;
    bool dataFound = false;

    // The walk goes to the end of the file, whatever the RIFF size says (see the AIFF walk).
    const auto end = in.size();

    // The chunks begin after the RIFF id, the size and the WAVE id.
    if (!in.seek (12))
        return false;

    // The walk ends once both the format and the data are known, so the other chunks are recorded
    // when they come before that point.
    while (in.position() + 8 <= end && !(dataFound && header.formatFound))
    {
        Chunk chunk ("    ");

        if (!chunk.readHeader (in, false))
            break;

        if (idEquals (chunk.id, "fmt "))
        {
            // The first format chunk that reads completely counts. After a failed read the flag
            // stays false, and a later format chunk gets its turn.
            if (!header.formatFound)
                header.formatFound = readFmtChunk (in, chunk);
        }
        else if (idEquals (chunk.id, "data") && !dataFound)
        {
            dataFound = true;
            header.dataOffset = chunk.bodyStart();
            header.dataSize = chunk.size;

            // A size of 0 (or one past the end, as a recorder that never finished leaves) means
            // the data runs to the end of the RIFF, or of the file.
            const auto present = in.size() - header.dataOffset;
            // The size is widened before 8 is added, so 0xFFFFFFFF cannot wrap round to a small
            // number.
            const auto riffEnd = std::min<std::int64_t> ((std::int64_t) header.riffSize + 8, in.size());

            // With data at 44 and a RIFF size of 0, riffEnd is 8, which lies before the data, so
            // the file's end is taken. With a RIFF size of 1036 it is 1044, and the data gets 1000
            // bytes.
            if (chunk.size == 0)
                header.dataBytes = (riffEnd > header.dataOffset ? riffEnd : in.size()) - header.dataOffset;
            else
                header.dataBytes = std::min<std::int64_t> (chunk.size, present);
        }
        else if (idEquals (chunk.id, "cue "))
        {
            // The result is ignored on purpose of the walk: a cue chunk that cannot be read does
            // not make the file unusable, and skip finds the next chunk from the header's own
            // position.
            header.cue.read (in, chunk);
        }
        else if (idEquals (chunk.id, "LIST"))
        {
            header.list.read (in, chunk);
        }
        else if (idEquals (chunk.id, "minf"))
        {
            static_cast<Chunk&> (header.minf) = chunk;
        }
        else if (idEquals (chunk.id, "elm1"))
        {
            static_cast<Chunk&> (header.elm1) = chunk;
        }

        // A data chunk that runs past the end stops the walk here, but its offset and shortened
        // length are already stored.
        if (!chunk.skip (in))
            break;
    }

    return dataFound;
}

bool AudioFileHandle::readFmtChunk (ChunkReader& in, const Chunk& header)
{
    auto& format = waveHeader->format;
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;

    // The basic format takes 16 bytes, and the reads follow the stored field order. The 16-bit
    // fields go through unsigned locals and are copied to the header after the whole group has
    // been read.
    if (header.size < 16 || !in.seek (header.bodyStart()) || !in.readU16 (tag, false) ||
        !in.readU16 (channels, false) || !in.readU32 (format.sampleRate, false) ||
        !in.readU32 (format.byteRate, false) || !in.readU16 (blockAlign, false) || !in.readU16 (bits, false))
        return false;

    format.formatTag = tag;
    format.channels = (std::int16_t) channels;
    format.blockAlign = (std::int16_t) blockAlign;
    format.bitsPerSample = (std::int16_t) bits;

    // The extensible format: extension size, valid bits, channel mask, then the sub-format GUID,
    // whose first two bytes are the format tag it stands for.
    if (tag == waveExtensible && header.size >= 40)
    {
        std::uint16_t extensionSize = 0, validBits = 0, subTag = 0;
        std::uint32_t channelMask = 0;

        if (!in.readU16 (extensionSize, false) || !in.readU16 (validBits, false) || !in.readU32 (channelMask, false) ||
            !in.readU16 (subTag, false))
            return false;

        format.extensible = true;
        format.validBits = validBits;
        // Replacing the tag lets openWave treat an extensible file like a plain one: a sub-format
        // of 1 goes down the PCM path, and 3 down the float path.
        format.formatTag = subTag;
    }

    return true;
}

bool AudioFileHandle::openAiff (ChunkReader& in, juce::String& error)
{
    aiff = true;

    if (!aiffHeader.readHeader (in, error))
        return false;

    const auto& h = aiffHeader;
    const auto& type = h.compressionType;

    if (h.channels <= 0 || h.sampleSize <= 0)
    {
        error = "bad channel count or sample size";
        return false;
    }

    layout.channels = h.channels;
    layout.kind = SampleLayout::Kind::signedInteger;
    layout.bigEndian = true;
    // Rounding up to whole bytes gives 2 for 16 bits and 3 for 20 or 24 bits.
    layout.containerBytes = (h.sampleSize + 7) / 8;

    // These types keep the signed big-endian layout set above, so there is nothing to change.
    if (!h.isCompressedForm() || idEquals (type, "NONE") || idEquals (type, "twos"))
    {
    }
    else if (idEquals (type, "sowt"))
    {
        // This type holds the same integers with their bytes in little-endian order.
        layout.bigEndian = false;
    }
    else if (idEquals (type, "fl32") || idEquals (type, "FL32"))
    {
        // The width is set outright, whatever sample size the common chunk states.
        layout.kind = SampleLayout::Kind::floatingPoint;
        layout.containerBytes = 4;
    }
    else if (idEquals (type, "in24"))
    {
        layout.containerBytes = 3;
    }
    else if (idEquals (type, "in32"))
    {
        layout.containerBytes = 4;
    }
    else
    {
        message << "That AIFF file is compressed (" << idText (type)
                << "). You can only load uncompressed or 32 bit float files";
        error = message;
        return false;
    }

    // A sample size of 33 would round up to 5 bytes, a width convertBlock has no case for.
    if (layout.containerBytes > 4)
    {
        message << "That AIFF file has a bit depth of " << (int) h.sampleSize
                << ". You can only load 16/24/32 bit files";
        error = message;
        return false;
    }

    dataStart = h.dataOffset;
    dataBytes = h.dataBytes;
    return true;
}

void AudioFileHandle::readInformation (const juce::String& name)
{
    auto& info = *information;
    info.name = name;

    // Whole frames count: 1001 bytes at 4 bytes a frame give 250, and the odd byte is dropped. The
    // test avoids a division by zero.
    const auto framesPresent = layout.frameBytes() > 0 ? dataBytes / layout.frameBytes() : 0;

    if (wav)
    {
        const auto& format = waveHeader->format;
        info.bitsPerSample = format.validBits > 0 ? format.validBits : format.bitsPerSample;
        // The stored rate is unsigned and may exceed what an int holds, so it is capped before the
        // cast.
        info.sampleRate =
            (int) std::min<std::uint32_t> (format.sampleRate, (std::uint32_t) std::numeric_limits<int>::max());
        info.format = AudioFileInformation::wavFormat;
        info.channels = format.channels;
        info.frames = framesPresent;
    }
    else if (aiff)
    {
        info.bitsPerSample = layout.kind == SampleLayout::Kind::floatingPoint ? 32 : aiffHeader.sampleSize;
        info.sampleRate = aiffHeader.getSampleRate();
        info.format = AudioFileInformation::aiffFormat;
        info.channels = aiffHeader.channels;
        // The smaller count wins: a header stating 1000 frames over data for 900 gives 900.
        info.frames = std::min<std::int64_t> (aiffHeader.sampleFrames, framesPresent);
    }
}

bool AudioFileHandle::checkSupported()
{
    if (!wav && !aiff)
        return false;

    const auto& info = *information;
    const auto bits = info.bitsPerSample;
    // This is narrower than what openFile accepts: a WAV with 12-bit samples in 2-byte containers
    // opens, but is turned down here.
    const bool bitsOk = bits == 8 || bits == 16 || bits == 20 || bits == 24 || bits == 32;

    if (wav)
    {
        // The tests run in order and the first that fails supplies the message, so one call adds
        // at most one reason.
        if (!bitsOk)
            message << "That wave file has a bit depth of " << bits << ". You can only load 16/24/32 bit files";
        else if (info.channels != 1 && info.channels != 2)
            message << "Sorry, you can only load mono or stereo wave files.";
        else if (info.sampleRate == 44100 || info.sampleRate == 48000)
            return true;
        else
            message << "That wave file has a sample rate of " << info.sampleRate
                    << " Hz. You can only load 44.1kHz files.";

        return false;
    }

    if (!bitsOk)
        message << "That AIFF file has a bit depth of " << bits << ". You can only load 16/24/32 bit files";
    else if (info.channels != 1 && info.channels != 2)
        message << "Sorry, you can only load mono or stereo AIFF files.";
    else if (info.sampleRate == 44100)
        return true;
    else
        message << "That AIFF audio file has a sample rate of " << info.sampleRate
                << " Hz. You can only load 44.1kHz files.";

    return false;
}

std::int64_t AudioFileHandle::readAll (std::unique_ptr<float[]>& left, std::unique_ptr<float[]>& right,
                                       std::int64_t first, std::int64_t last)
{
    const auto frames = (wav || aiff) && reader != nullptr ? information->frames : 0;

    // A negative first frame asks for the whole file, whatever was passed as last.
    if (first < 0)
    {
        first = 0;
        last = frames - 1;
    }

    // Both ends are inclusive and cut to the file: of 1000 frames, 900 to 2000 becomes 900 to 999,
    // so the count is 100. A first frame of 1500 becomes 1000, last becomes 999, and the count is
    // 0.
    first = std::min (first, frames);
    last = std::min (last, frames - 1);
    const auto count = std::max<std::int64_t> (0, last - first + 1);

    // Not zeroed here: decode() writes every frame, zeros where the file gives none.
    left = std::make_unique_for_overwrite<float[]> ((size_t) count);
    right = std::make_unique_for_overwrite<float[]> ((size_t) count);

    if (count > 0 && !reader->seek (dataStart + first * layout.frameBytes()))
    {
        // The buffers are uninitialised at this point, so a failed seek has to fill them with
        // silence itself.
        std::fill (left.get(), left.get() + count, 0.0f);
        std::fill (right.get(), right.get() + count, 0.0f);
        return count;
    }

    decode (left.get(), right.get(), count);
    // The result is the length of the buffers, not the number of frames decoded; frames the file
    // could not deliver are in it as silence.
    return count;
}

std::int64_t AudioFileHandle::decode (float* left, float* right, std::int64_t frames)
{
    // Reading starts at the reader's current position, so successive calls stream through the
    // data. The caller's buffers must each have room for the requested number of frames.
    if (frames <= 0)
        return 0;

    if (reader == nullptr)
    {
        std::fill (left, left + frames, 0.0f);
        std::fill (right, right + frames, 0.0f);
        return 0;
    }

    const auto frameBytes = (std::int64_t) layout.frameBytes();

    // Never past the sample data: the bytes after it are other chunks.
    const auto dataLeft = std::max<std::int64_t> (0, dataStart + dataBytes - reader->position());
    const auto available = std::min (frames, dataLeft / frameBytes);
    // With 4-byte frames a block holds 16384 of them; with 6-byte frames it holds 10922, and the 4
    // bytes left over stay unused. The minimum of 1 keeps the loop moving when a single frame is
    // larger than the scratch size.
    const auto framesPerBlock = std::max<std::int64_t> (1, scratchBytes / frameBytes);

    scratch.resize ((size_t) (std::min (available, framesPerBlock) * frameBytes));

    std::int64_t done = 0;

    while (done < available)
    {
        const auto want = std::min (framesPerBlock, available - done);
        // The division drops a frame that arrived incomplete. The count then falls short of the
        // request, and the loop ends after converting the whole frames.
        const auto got = reader->readSome (scratch.data(), want * frameBytes) / frameBytes;

        convertBlock (scratch.data(), layout, left + done, right + done, got);
        done += got;

        if (got < want)
            break;
    }

    // Whatever was not decoded becomes silence, so the buffers are filled to the requested length.
    // The smaller return value tells the caller where the real samples stopped.
    std::fill (left + done, left + frames, 0.0f);
    std::fill (right + done, right + frames, 0.0f);
    return done;
}
