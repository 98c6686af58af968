// Fuzz target: the ".dmx" fixture library file reader on any bytes, read as a library file is.

#include "dmx/fixtures/FixtureFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);

    // Counting reads up to all universes; naming builds 256 names a channel, so it reads at most
    // one universe to keep every input fast.
    const std::pair<int, bool> runs[] = {{8192, true}, {512, false}, {3, false}};

    for (const auto& [maxChannels, countOnly] : runs)
    {
        FixtureFile::Definition definition;
        const auto result = FixtureFile::parse (text, maxChannels, definition, countOnly);

        // A result holds 1 .. maxChannels channels, or none with a reason.
        if (result.wasOk() != !definition.channels.empty() || (int) definition.channels.size() > maxChannels ||
            (result.failed() && result.getErrorMessage().isEmpty()))
            std::abort();

        for (const auto& channel : definition.channels)
        {
            if (!countOnly && channel.rangesRead > 0 && channel.valueNames.size() != 256)
                std::abort();

            for (int value = 0; value < 256; value += 51)
                (void) channel.getValueName (value);
        }
    }

    return 0;
}
