#pragma once

#include "sampler/files/AudioChunks.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FenwoldFileWrapper;

/** The summary of an open audio file. */
class AudioFileInformation
{
public:
    /** The format numbers of `format`. */
    static constexpr int wavFormat = 0;
    static constexpr int aiffFormat = 2;
    static constexpr int noFormat = 3;

    virtual ~AudioFileInformation() = default;

    juce::String name{"empty"}; ///< the path of the file
    int bitsPerSample = 1000;   ///< significant bits of a sample (20 for 20 bits in 3 bytes)
    int sampleRate = 44100;     ///< Hz
    int format = noFormat;      ///< wavFormat, aiffFormat, or noFormat while nothing is open
    int channels = 0;
    std::int64_t frames = 0; ///< sample frames present in the file
};

/** How the samples of the data are stored. */
struct SampleLayout
{
    enum class Kind
    {
        unsignedInteger, ///< offset binary (8-bit WAV)
        signedInteger,
        floatingPoint ///< IEEE single precision
    };

    Kind kind = Kind::signedInteger;
    bool bigEndian = false;
    int containerBytes = 2; ///< bytes of one sample
    int channels = 1;

    int frameBytes() const noexcept { return containerBytes * channels; }
};

//==============================================================================
/** The format record of a WAV file's "fmt " chunk, with the extensible format's fields. */
struct WaveFormatRecord
{
    std::uint16_t formatTag = 0; ///< after resolving the extensible format, the sub-format's tag
    std::int16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::int16_t blockAlign = 0;
    std::int16_t bitsPerSample = 0;
    std::uint16_t validBits = 0; ///< extensible format only; 0 otherwise
    bool extensible = false;
};

/** What the chunk walk of a WAV file found. */
class WaveHeader
{
public:
    std::array<char, 4> riffId{};
    std::uint32_t riffSize = 0;
    std::array<char, 4> waveId{};
    WaveFormatRecord format;
    bool formatFound = false;
    std::int64_t dataOffset = 0; ///< file position of the first sample byte
    std::uint32_t dataSize = 0;  ///< the data chunk's size field
    std::int64_t dataBytes = 0;  ///< sample bytes actually present from dataOffset on
    bool chunksFound = false;    ///< the data chunk was met
    CueChunk cue;
    ListChunk list;
    MinfChunk minf;
    Elm1Chunk elm1;
};

/** What the chunk walk of an AIFF or AIFC file found. */
class AIFFHeader
{
public:
    virtual ~AIFFHeader() = default;

    /**
        Reads the FORM header and walks the chunks inside it. False, with the reason in `error`,
        when the file is not a FORM of type AIFF or AIFC, or lacks COMM or SSND.
    */
    bool readHeader (ChunkReader& reader, juce::String& error);

    /**
        Walks the chunks after the FORM header, in any order, by their sizes: reads COMM and
        SSND, skips every other chunk. Stops at the end of the FORM or of the file. True when
        both COMM and SSND were met.
    */
    bool readChunks (ChunkReader& reader);

    /** The COMM sample rate (an 80-bit extended number) as whole Hz, 0 when negative. */
    int getSampleRate() const noexcept;

    std::array<char, 4> formId{};
    std::uint32_t formSize = 0;
    std::array<char, 4> formType{};

    bool commFound = false;
    std::int16_t channels = 0;
    std::uint32_t sampleFrames = 0;
    std::int16_t sampleSize = 0;
    std::array<std::uint8_t, 10> rate{};
    std::array<char, 4> compressionType{'N', 'O', 'N', 'E'};

    bool ssndFound = false;
    std::uint32_t ssndOffset = 0;
    std::uint32_t ssndBlockSize = 0;
    std::int64_t dataOffset = 0; ///< file position of the first sample byte
    std::int64_t dataBytes = 0;  ///< sample bytes actually present from dataOffset on

    bool headerComplete = false;

    /** True for a FORM of type AIFC. */
    bool isCompressedForm() const noexcept { return idEquals (formType, "AIFC"); }
};

//==============================================================================
/**
    Reads a WAV (RIFF/WAVE) or AIFF/AIFC (FORM) file through a FenwoldFileWrapper into two float
    buffers, and judges whether it suits the pad sampler.

    The format is chosen by the file's first bytes. Both readers walk chunks by their sizes, honour
    the pad byte, move only forward and stay inside the file; the frame count never exceeds what
    the bytes present hold. A file that cannot be read is refused with one log line.

    Decoded formats: WAV PCM 8 (unsigned), 16, 20 (in 24-bit containers), 24 and 32 bits and 32-bit
    float, plain or extensible; AIFF and AIFC NONE, twos, sowt, fl32/FL32, in24 and in32.

    One handle reads one file. Any thread but the audio thread (it reads files and allocates).
*/
class AudioFileHandle
{
public:
    AudioFileHandle();

    /** Releases the wrapper. */
    virtual ~AudioFileHandle();

    /**
        Opens the named file: from the disk-image store when it holds it, otherwise from disk.
        A file that does not exist gives false and the message "This file is not supported.".
    */
    bool load (const juce::String& path);

    /**
        Takes a counted reference on the wrapper, reads its headers and fills the information. The
        wrapper is left open, positioned at the first sample byte. False (logged, the reason in the
        message where there is one) when the file is not a readable WAV or AIFF file.
    */
    bool openFile (FenwoldFileWrapper* wrapper);

    /** Fills the information from the headers; openFile() calls it. */
    void readInformation (const juce::String& name);

    /**
        True when the open file suits the pad sampler: 8, 16, 20, 24 or 32 bits, mono or stereo,
        and 44100 or 48000 Hz for WAV, 44100 Hz for AIFF. Otherwise appends the refusal text to
        the message and returns false.
    */
    bool checkSupported();

    /**
        Decodes frames first..last (inclusive) into two new buffers, or every frame when first is
        -1. The range is clamped to the frames present; frames the file no longer yields (a file
        shortened since it was opened) are zeros. Returns the number of frames in the buffers.
    */
    std::int64_t readAll (std::unique_ptr<float[]>& left, std::unique_ptr<float[]>& right, std::int64_t first,
                          std::int64_t last);

    /**
        Converts the next frames of sample data from the wrapper's position into the buffers: the
        first channel to left, the second to right (a mono file's to both). Frames a short read
        leaves out are zeros. Returns the frames read from the file.
    */
    std::int64_t decode (float* left, float* right, std::int64_t frames);

    /** The summary of the open file. */
    const AudioFileInformation& getInformation() const noexcept { return *information; }

    /** The refusal texts, appended one after another. */
    const juce::String& getMessage() const noexcept { return message; }

    /** The WAV header (meaningful when isWav()). */
    const WaveHeader& getWaveHeader() const noexcept { return *waveHeader; }

    /** The AIFF header (meaningful when isAiff()). */
    const AIFFHeader& getAiffHeader() const noexcept { return aiffHeader; }

    /** The layout of the samples of the open file. */
    const SampleLayout& getLayout() const noexcept { return layout; }

    bool isWav() const noexcept { return wav; }
    bool isAiff() const noexcept { return aiff; }

private:
    bool openWave (ChunkReader& reader, juce::String& error);
    bool openAiff (ChunkReader& reader, juce::String& error);
    bool readRiffChunks (ChunkReader& reader);
    bool readFmtChunk (ChunkReader& reader, const Chunk& header);
    void refuse (const juce::String& reason);

    AIFFHeader aiffHeader;
    std::unique_ptr<WaveHeader> waveHeader;
    bool wav = false;
    bool aiff = false;
    juce::String message;
    std::unique_ptr<AudioFileInformation> information;
    FenwoldFileWrapper* file = nullptr; // one counted reference
    std::unique_ptr<ChunkReader> reader;
    SampleLayout layout;
    std::int64_t dataStart = 0;
    std::int64_t dataBytes = 0;
    std::vector<std::uint8_t> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileHandle)
};
