// Fuzz target: the version-10 and version-11 preset text readers on any bytes, and the writers on
// what they read: a preset written and read again keeps its parameters.

#include "engine/presets/CmPreset.h"
#include "engine/presets/LegacyPresetText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
size_t linesIn (const uint8_t* data, size_t size)
{
    size_t lines = 1 + size / legacyPresetMaxLine;

    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;

    return lines;
}

/** A name the writer can put on one line that reads back as one line. */
bool fitsOneLine (const juce::String& name)
{
    return name.getNumBytesAsUTF8() <= legacyPresetMaxLine;
}

using Writer = juce::MemoryBlock (*) (const CmPreset&);
using Reader = std::unique_ptr<CmPreset> (*) (const void*, size_t);

juce::MemoryBlock writeV10WithFileLineEnds (const CmPreset& preset)
{
    return fileLineEnds (writePresetTextV10 (preset));
}

void checkRewrite (const CmPreset& read, Writer writer, Reader reader)
{
    for (const auto& param : read.getParams())
        if (!fitsOneLine (param.name))
            return;

    // Under an algorithm's name: a text of 9 bytes or less reads as no preset at all.
    CmPreset named (read);
    named.setAlgorithmName ("Lumora");
    const auto written = writer (named);
    const auto again = reader (written.getData(), written.getSize());

    if (!read.getParams().empty() && again->getAlgorithmName() != "Lumora")
        std::abort();

    const auto& before = read.getParams();
    const auto& after = again->getParams();

    if (after.size() != before.size())
        std::abort();

    for (size_t i = 0; i < before.size(); ++i)
    {
        // Controllers that would end or shift the text are written as none.
        const int cc = before[i].cc;
        const int expected = cc == 0 || cc == '\n' || cc == '\r' ? 255 : cc;

        if (after[i].cc != expected || after[i].channel != 255 || after[i].nrpn != -1)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto lines = linesIn (data, size);

    const auto v10 = readPresetTextV10 (data, size);
    const auto v11 = readPresetTextV11 (data, size);

    // Three lines a parameter: never more parameters than the text has lines.
    if (v10->getParams().size() * 3 > lines || v11->getParams().size() * 3 > lines)
        std::abort();

    checkRewrite (*v10, writePresetTextV10, readPresetTextV10);
    checkRewrite (*v11, writePresetTextV11, readPresetTextV11);
    checkRewrite (*v10, writeV10WithFileLineEnds, readPresetTextV10);
    return 0;
}
