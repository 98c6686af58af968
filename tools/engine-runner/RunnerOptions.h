#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** A parameter of the loaded algorithm: "Module/Param" by module name, or "#index/Param". */
struct ParamPath
{
    juce::String module;
    juce::String param;
};

/** A parameter change at a sample of the run (0: before the first block). */
struct TimedSet
{
    std::int64_t sample = 0;
    ParamPath path;
    juce::String value;
};

/** A short MIDI message at a sample of the run. */
struct TimedMidi
{
    std::int64_t sample = 0;
    std::uint8_t status = 0, data1 = 0, data2 = 0;
};

/** What one run of the engine runner does; see usageText(). */
struct RunnerOptions
{
    juce::String algorithmFile;
    juce::String algorithmName; ///< empty: the text's first ALGO
    juce::String inputFile;     ///< a WAV file, or empty for the generated signal
    juce::String signal = "impulse";
    std::int64_t length = -1; ///< samples; -1: the input file's length, or one second
    int sampleRate = 48000;
    int blockSize = 512;
    int tempo = 0; ///< the host's tempo in bpm; 0: the engine's own (120)
    int channels = 0; ///< 0: stereo when the algorithm has a stereo pair, else mono
    std::vector<TimedSet> sets;
    std::vector<TimedMidi> midi;
    std::vector<ParamPath> traces;
    juce::String traceFile;
    int traceEvery = 0; ///< samples between trace rows; 0: one per block
    juce::String outputFile;
};

/** The text as a decimal number, when the whole text is one ("12", "-0.5", "2e3"); any locale. */
std::optional<double> parseWholeNumber (const juce::String& text);

/** The text as a whole number, when the whole text is one. */
std::optional<std::int64_t> parseWholeInt (const juce::String& text);

/** Reads the command line (without the program name). Null, with the reason in error, on a bad argument. */
std::optional<RunnerOptions> parseRunnerOptions (const juce::StringArray& args, juce::String& error);

/** The usage text printed on a bad argument. */
juce::String usageText();
