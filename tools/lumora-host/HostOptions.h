#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One MIDI event to send at a time in seconds from the start of the run. */
struct ScheduledMidi
{
    double time = 0.0;
    juce::MidiMessage message;
};

/** What the command line asked for. */
struct HostOptions
{
    juce::String pluginPath;
    bool info = true;
    bool play = false;

    juce::String signal = "sine:440";   // silence | impulse | sine[:hz] | noise
    juce::File inputFile;                // plays this WAV instead of a generated signal
    juce::File outputFile;               // writes the output here when set
    juce::File stateFile;                // writes the plug-in's state chunk here when set
    double seconds = 1.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double tempo = 120.0;
    double midiClockBpm = 0.0;           // 0: no MIDI clock
    std::vector<ScheduledMidi> midi;

    bool expectPassThrough = false;
    double tolerance = 0.0;
};

/** Parses the arguments; on failure returns false and sets the error text. */
bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error);

/** The usage text. */
juce::String hostUsage();
