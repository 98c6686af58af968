#pragma once

#include "EditorScript.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** One MIDI event to send at a time in seconds from the start of the run. */
struct ScheduledMidi
{
    double time = 0.0;
    juce::MidiMessage message;
};

/** A host parameter to set, by host index, to a normalised value at a time in seconds. */
struct ScheduledParameter
{
    double time = 0.0;
    int index = 0;
    float value = 0.0f;
};

/** What the command line asked for. */
struct HostOptions
{
    juce::String pluginPath;
    bool info = true;
    bool play = false;

    juce::String signal = "sine:440"; // silence | impulse | sine[:hz] | noise | bursts[:hz]
    juce::File inputFile;             // plays this WAV instead of a generated signal
    juce::File outputFile;            // writes the output here when set
    juce::File stateFile;             // writes the plug-in's state chunk here when set
    double seconds = 1.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double tempo = 120.0;
    double midiClockBpm = 0.0; // 0: no MIDI clock
    std::vector<ScheduledMidi> midi;

    bool expectPassThrough = false;
    double tolerance = 0.0;

    bool listParameters = false;                        // print the host parameter names
    bool listPrograms = false;                          // print the program names
    std::vector<std::pair<double, int>> programChanges; // host program changes (seconds, index)
    std::vector<ScheduledParameter> parameterChanges;   // host parameter changes, as automation
    int instances = 1;                                  // instances loaded side by side; the last one plays
    bool recreate = false;                              // destroy every instance after loading, then load again
    bool realTime = false;                              // play at the pace of the clock, as a live host does
    bool artNet = false;                                // receive Art-Net on 127.0.0.1 and print the DMX levels
    int artNetChannels = 8;                             // how many channels of each universe to print
    bool lightLatency = false;                          // measure from each burst's onset to the light on channel 1
    bool editor = false;                                // open the editor and print its size
    int editorWidth = 0, editorHeight = 0;              // then resize it to this, when set
    juce::String editorPng;                             // save a picture of the open editor there, when set
    juce::String screenPng;                             // after playing, save a picture of the whole screen there
    std::vector<std::array<int, 4>> editorDrags;        // drags in the editor, in order: x, y, then by dx, dy
    bool editorScript = false;                          // run a script in the open editor while playing
    std::vector<ScriptStep> editorSteps;                // its steps
};

/** Parses the arguments; on failure returns false and sets the error text. */
bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error);

/** The usage text. */
juce::String hostUsage();
