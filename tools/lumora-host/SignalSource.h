#pragma once

#include "HostOptions.h"
#include <juce_audio_basics/juce_audio_basics.h>

/** Builds the whole input signal of a run: a WAV file's samples, or a generated signal. */
bool makeInputSignal (const HostOptions&, juce::AudioBuffer<float>& out, juce::String& error);

/** The MIDI that falls into [start, start + numSamples) of the run, with block-relative times. */
void collectMidi (const HostOptions&, juce::int64 start, int numSamples, juce::MidiBuffer& out);
