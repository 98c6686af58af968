#include "engine/presets/LegacyPresetText.h"

#include "engine/files/TextLines.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"
#include "platform/NumberText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
/** Texts this short hold no preset and give an empty one. */
constexpr size_t shortestText = 10;

/** The controller byte that stands for none. */
constexpr std::uint8_t noControllerByte = 0xff;

/** The block-length field of the version-11 form. */
constexpr size_t blockLengthSize = 4;

/** The bytes up to the first NUL. */
std::string_view upToNul (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size));
    return {bytes, nul != nullptr ? static_cast<size_t> (nul - bytes) : size};
}

/**
    The controller's byte. A NUL would end the text and a line feed or carriage return would end
    or shift its line, so those three are written as none.
*/
char controllerByte (const CmPresetParam& param, const CmPreset& preset)
{
    const auto cc = param.cc;

    if (cc == 0 || cc == '\n' || cc == '\r')
    {
        platform::log ("Preset \"" + preset.getName() + "\": the controller " + juce::String (cc) + " of \"" +
                       param.name + "\" cannot be kept in the text form and is written as none");
        return static_cast<char> (noControllerByte);
    }

    return static_cast<char> (cc);
}

/** The parameter count and three lines per parameter. */
std::string bodyOf (const CmPreset& preset)
{
    const auto& params = preset.getParams();
    std::string text = std::to_string (params.size()) + "\n";

    for (const auto& param : params)
    {
        text += param.name.toStdString() + "\n";
        text += platform::formatSignificant (static_cast<double> (param.value), 6).toStdString() + "\n";
        text += controllerByte (param, preset);
        text += "\n";
    }

    return text;
}

/** Reads up to `count` parameters, three lines each, stopping where the text ends. */
void readParams (TextLineReader& lines, CmPreset& preset)
{
    const auto count = platform::parseInt64 (lines.next()).value_or (0);

    for (std::int64_t i = 0; i < count && !lines.atEnd(); ++i)
    {
        const auto name = textFromBytes (lines.next());

        if (lines.atEnd())
            return;

        const auto value = platform::parseFloat (lines.next()).value_or (0.0f);

        if (lines.atEnd())
            return;

        // An empty controller line holds no byte: no controller.
        const auto ccLine = lines.next();
        const int cc = ccLine.empty() ? noControllerByte : static_cast<unsigned char> (ccLine.front());
        preset.addParam (name, value, 255, cc, -1);
    }
}
} // namespace

//==============================================================================
juce::MemoryBlock writePresetTextV10 (const CmPreset& preset)
{
    const auto text = bodyOf (preset) + preset.getAlgorithmName().toStdString() + "\n";

    if (text.size() >= presetTextV10Size)
    {
        platform::log ("Preset \"" + preset.getName() + "\": its text takes " + juce::String (text.size()) +
                       " bytes, more than the " + juce::String (presetTextV10Size) +
                       " of the version-10 form; it is written whole");
        juce::MemoryBlock block (text.data(), text.size());
        block.append ("", 1);
        return block;
    }

    juce::MemoryBlock block (presetTextV10Size, true);
    block.copyFrom (text.data(), 0, text.size());
    return block;
}

juce::MemoryBlock writePresetTextV11 (const CmPreset& preset)
{
    const auto text =
        bodyOf (preset) + preset.getName().toStdString() + "\n" + preset.getAlgorithmName().toStdString() + "\n\n";

    juce::MemoryBlock block (blockLengthSize, true);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::unique_ptr<CmPreset> readPresetTextV10 (const void* data, size_t size)
{
    auto preset = std::make_unique<CmPreset> ("Current");
    const auto text = upToNul (data, size);

    if (text.size() < shortestText)
        return preset;

    TextLineReader lines (text, legacyPresetMaxLine);
    readParams (lines, *preset);

    if (!lines.atEnd())
        preset->setAlgorithmName (textFromBytes (lines.next()));

    return preset;
}

std::unique_ptr<CmPreset> readPresetTextV11 (const void* data, size_t size)
{
    auto preset = std::make_unique<CmPreset> ("Current");

    if (data == nullptr || size < shortestText)
        return preset;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const std::uint64_t blockLength = (std::uint64_t (bytes[0]) << 24) | (std::uint64_t (bytes[1]) << 16) |
                                      (std::uint64_t (bytes[2]) << 8) | std::uint64_t (bytes[3]);

    // In 64 bits, so that a length near 4 GB cannot wrap around to a small start.
    const std::uint64_t start = blockLengthSize + blockLength;

    if (start >= size)
        return preset;

    const auto text = upToNul (bytes + start, size - static_cast<size_t> (start));
    TextLineReader lines (text, legacyPresetMaxLine);
    readParams (lines, *preset);

    if (!lines.atEnd())
        preset->setName (textFromBytes (lines.next()));

    if (!lines.atEnd())
        preset->setAlgorithmName (textFromBytes (lines.next()));

    return preset;
}

juce::MemoryBlock fileLineEnds (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes.getSize() + bytes.getSize() / 8);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == '\n')
            out.writeByte ('\r');

        out.writeByte (data[i]);
    }

    return out.getMemoryBlock();
}
