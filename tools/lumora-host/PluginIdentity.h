#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The main-bus layouts a VST2 library accepts, asked through the raw interface (a VST2 host can
    only offer an arrangement and read the answer). Call before the plug-in is loaded otherwise.
*/
juce::StringArray probeVst2Layouts (const juce::File& library);

/**
    Prints, one "key: value" line each, what a host sees of a loaded plug-in. For VST2, pass the
    layouts found by probeVst2Layouts.
*/
void printPluginIdentity (const juce::PluginDescription&, juce::AudioPluginInstance&, const juce::File& pluginFile,
                          const juce::StringArray& vst2Layouts);
