#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The latency the plug-in reports now, in samples. A VST3 plug-in reports a change made in its
    prepare call through its component handler, later and from its own message thread, so the
    host's copy can lag behind: for VST3 this asks the plug-in's audio processor itself. Other
    formats report at once; their host copy is read.
*/
int currentLatencySamples (juce::AudioPluginInstance& plugin);
