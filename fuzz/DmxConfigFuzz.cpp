// The "DmxConfig.xml" reader on arbitrary bytes: it must never crash, hang or read out of bounds,
// everything it lets through must lie in range, and what it writes must read back to the same text.

#include "dmx/config/DmxConfigFile.h"
#include "platform/Log.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

// Refused inputs are logged; a line per input would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    platform::setLogSink ([] (const juce::String&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);

    DmxConfigReadOptions options;
    options.dataFolder = "/data/";
    options.maxPerfButtons = 256;

    DmxConfigData config;
    juce::String error;
    parseDmxConfig (text, options, config, error);

    check (!config.outputs.empty());
    check (config.perfBankNames.size() == config.perfPresetNames.size());
    check ((int) config.perfBankNames.size() <= options.maxPerfButtons);

    for (const auto& fixture : config.fixtures)
        check (fixture.from >= 1 && fixture.from <= fixture.to && fixture.to <= options.channelCount);

    for (const auto& patch : config.patches)
        check (patch.startFader >= 1 && patch.startFader <= options.channelCount && patch.targetCh >= 1 &&
               patch.targetCh <= options.channelCount);

    for (const auto& profile : config.chModPresets)
        for (const auto& [channel, mod] : profile.modifiers)
            check (channel >= 0 && channel < DmxSizes::channelCount && mod.apply (128) >= 0 && mod.apply (128) <= 255);

    // Writing and reading again is stable.
    const auto written = writeDmxConfigText (config);
    DmxConfigData again;
    check (parseDmxConfig (written, options, again, error));
    check (writeDmxConfigText (again) == written);
    return 0;
}
