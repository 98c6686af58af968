// Fuzz target: the line-oriented algorithm text reader on any bytes, in each of its four forms.
// The text is read for the block named on its first "N|" line and for the nested blocks that block
// names, each name once.

#include "engine/graph/LegacyAlgorithmBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace
{
/** Every record of a block takes at least one line of the text. */
size_t recordsOf (const LegacyAlgorithmBlock& block)
{
    size_t records = block.modules.size() + block.monoConnections.size();

    for (const auto& module : block.modules)
    {
        records += module.params.size();

        for (const auto& pins : module.pins)
            records += pins.size();
    }

    if (block.stereoConnections)
        records += block.stereoConnections->size();

    if (block.published)
        records += block.published->size();

    if (block.factoryPresets)
        for (const auto& preset : *block.factoryPresets)
            records += 1 + preset.values.size();

    if (block.pageVisibility)
        records += block.pageVisibility->size();

    if (block.textView)
        records += block.textView->listed.size();

    return records;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    size_t lines = 1;

    for (const char c : text)
        lines += c == '\n' ? 1 : 0;

    // Lines cut at the longest length count as more lines.
    lines += size / legacyAlgorithmMaxLine;

    juce::String first = "Main";
    const auto marker = text.find ("N|");

    if (marker != std::string_view::npos)
    {
        const auto end = text.find ('\n', marker);
        const auto name =
            text.substr (marker + 2, end == std::string_view::npos ? std::string_view::npos : end - marker - 2);
        first = juce::String::fromUTF8 (name.data(), (int) name.size());
    }

    for (const auto form : {LegacyAlgorithmForm::version3, LegacyAlgorithmForm::versions4to7,
                            LegacyAlgorithmForm::version8, LegacyAlgorithmForm::versions9to12})
    {
        std::set<juce::String> seen;
        std::vector<juce::String> pending{first};

        while (!pending.empty() && seen.size() < 16)
        {
            const auto name = pending.back();
            pending.pop_back();

            if (!seen.insert (name).second)
                continue;

            juce::String error;
            const auto block = parseLegacyAlgorithmBlock (text, name, form, error);

            if (!block.has_value())
            {
                if (error.isEmpty())
                    std::abort();

                continue;
            }

            if (recordsOf (*block) > lines)
                std::abort();

            for (const auto& module : block->modules)
                if (module.typeId == 20002)
                    pending.push_back (module.nestedName);
        }
    }

    return 0;
}
