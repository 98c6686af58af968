#pragma once

#include "HostOptions.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Builds the whole input signal of a run: a WAV file's samples, or a generated signal. */
bool makeInputSignal (const HostOptions&, juce::AudioBuffer<float>& out, juce::String& error);

/**
    The onsets of the "bursts" signal, in samples from the start of the run: the first at 4 s (after
    the DMX output has started), then one every 600 to 1000 ms at irregular, repeatable times.
    Each burst is a sine of burstSeconds followed by silence.
*/
std::vector<juce::int64> burstOnsets (const HostOptions&);

/** The length of one burst of the "bursts" signal, in seconds. */
constexpr double burstSeconds = 0.12;

/** The MIDI that falls into [start, start + numSamples) of the run, with block-relative times. */
void collectMidi (const HostOptions&, juce::int64 start, int numSamples, juce::MidiBuffer& out);
