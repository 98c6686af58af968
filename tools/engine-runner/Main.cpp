// The engine runner: loads an algorithm text through the real module factory and compound, plays a
// WAV file or a generated signal through it as a host would (rate, block size, MIDI, parameter
// changes at chosen samples), and writes the output WAV and, on request, chosen parameters over time.
// The module tests and their end-to-end checks drive modules that the built-in algorithm lacks
// through it. See usageText() for the command line.

#include "RunnerOptions.h"

#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/MidiDispatch.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "registry/ModuleRegistry.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace
{
// Plays an input through one algorithm from start to end, without a host, and writes what comes
// out. main() turns the arguments into RunnerOptions and run() does the rest in a fixed order:
// load the algorithm, look up each parameter named, make the input, prepare the engine, then
// process block by block. Blocks are cut short where a parameter change falls, so changes land on
// their exact sample. Errors go through fail(), which gives exit code 2 and the usage text for a
// wrong command line, or 1 for other failures.
int fail (const juce::String& message, bool withUsage = false)
{
    std::cerr << "engine-runner: " << message << "\n";

    if (withUsage)
        std::cerr << usageText();

    return withUsage ? 2 : 1;
}

/** The name of the text's first ALGO, or empty when the text holds none. */
juce::String firstAlgorithmName (const juce::String& text)
{
    // Skips whatever stands before the first '<', which would keep the text from parsing as XML.
    // Malformed XML gives a null document and so an empty name. Only direct children of the root
    // are looked at.
    const int start = text.indexOfChar ('<');
    const auto document = start >= 0 ? juce::parseXML (text.substring (start)) : nullptr;

    if (document != nullptr)
        for (auto* child : document->getChildWithTagNameIterator ("ALGO"))
            return child->getStringAttribute ("name");

    return {};
}

//==============================================================================
/** The whole input of the run, one buffer per channel of the run's width. */
bool makeInput (const RunnerOptions& options, int channels, juce::AudioBuffer<float>& input, juce::String& error)
{
    if (options.inputFile.isNotEmpty())
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (juce::File (options.inputFile).createInputStream().release(), true));

        if (reader == nullptr)
        {
            error = "cannot read the WAV file " + options.inputFile;
            return false;
        }

        // A length from the options wins over the file's own. Asking for 1500 samples of a
        // 1000-sample file leaves 500 samples of silence from the clear() below, and a smaller
        // length cuts the file.
        const auto length = options.length > 0 ? options.length : (std::int64_t) reader->lengthInSamples;
        const int fileChannels = (int) std::max (1u, reader->numChannels);
        juce::AudioBuffer<float> file (fileChannels, (int) length);
        file.clear();
        reader->read (&file, 0, (int) std::min<std::int64_t> (length, reader->lengthInSamples), 0, true, true);

        input.setSize (channels, (int) length);

        // A run wider than the file repeats the file's last channel, so a mono file feeds both
        // sides. A mono run of a stereo file takes the first channel only.
        for (int c = 0; c < channels; ++c)
            input.copyFrom (c, 0, file, std::min (c, fileChannels - 1), 0, (int) length);

        return true;
    }

    // Without a length, a generated signal lasts one second at the run's rate.
    const auto length = options.length > 0 ? options.length : (std::int64_t) options.sampleRate;
    input.setSize (channels, (int) length);
    input.clear();

    const auto parts = juce::StringArray::fromTokens (options.signal, ":", "");
    const auto kind = parts[0];
    // A missing part gives the fallback and a part that is no number gives an empty optional. The
    // conditions below test for that emptiness and not for zero: "dc:0" is accepted, and
    // "sine:440" gets amplitude 1.
    auto number = [&parts] (int index, double fallback)
    { return index < parts.size() ? parseWholeNumber (parts[index]) : std::optional (fallback); };

    auto fill = [&] (auto&& sampleAt)
    {
        // Calls the generator once for each sample and copies the value to all channels, so noise
        // too is the same on both sides.
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto value = (float) sampleAt (i);

            for (int c = 0; c < channels; ++c)
                input.setSample (c, i, value);
        }
    };

    if (kind == "impulse" && parts.size() == 1)
        fill ([] (int i) { return i == 0 ? 1.0 : 0.0; });
    else if (kind == "silence" && parts.size() == 1)
        return true;
    else if (kind == "dc" && parts.size() == 2 && number (1, 0))
        fill ([level = *number (1, 0)] (int) { return level; });
    else if (kind == "sine" && (parts.size() == 2 || parts.size() == 3) && number (1, 0) && number (2, 1))
    {
        // The phase step for each sample: 441 Hz at a rate of 44100 repeats every 100 samples.
        const double w = 2.0 * juce::MathConstants<double>::pi * *number (1, 0) / options.sampleRate;
        fill ([w, amp = *number (2, 1)] (int i) { return amp * std::sin (w * i); });
    }
    else if (kind == "noise" && parts.size() <= 2 && number (1, 1))
    {
        // The fixed seed makes the noise the same on every run, so outputs can be compared.
        platform::seedRandom (1);
        fill ([amp = *number (1, 1)] (int)
              { return amp * ((double) platform::nextRandom() / platform::randomMax * 2.0 - 1.0); });
    }
    else if (kind == "ramp" && parts.size() == 3 && number (1, 0) && number (2, 0))
    {
        const double from = *number (1, 0), to = *number (2, 0);
        // Dividing by one less than the length makes the last sample land on the end value:
        // "ramp:0:1" over 5 samples gives 0, 0.25, 0.5, 0.75 and 1. The minimum of 1 avoids
        // dividing by zero for a single sample.
        const double steps = (double) std::max (1, input.getNumSamples() - 1);
        fill ([from, to, steps] (int i) { return from + (to - from) * i / steps; });
    }
    else
    {
        error = "unknown signal \"" + options.signal + "\"";
        return false;
    }

    return true;
}

//==============================================================================
/** The module a path names: by its name, or "#index" for the index-th child. */
ADspModule* findModule (const CompoundModule& engine, const juce::String& name)
{
    const auto& children = engine.getChildren();

    if (name.startsWithChar ('#'))
    {
        // "#0" is the first child. An index that is no number or out of range gives null, and a
        // name that itself begins with '#' cannot be looked up.
        const auto index = parseWholeInt (name.substring (1));
        return index && *index >= 0 && *index < (int) children.size() ? children[(size_t) *index] : nullptr;
    }

    // When several modules share a name the first one is found, and the others need the "#index"
    // form.
    for (auto* child : children)
        if (child->getModuleName() == name)
            return child;

    return nullptr;
}

ADspParam* findParam (const CompoundModule& engine, const ParamPath& path)
{
    auto* module = findModule (engine, path.module);
    return module != nullptr ? module->findParam (path.param) : nullptr;
}

/** Sets a parameter from its text: a text parameter takes it as it is, a choice its entry's name, else a number. */
bool setParam (ADspParam& param, const juce::String& value)
{
    if (auto* text = dynamic_cast<StringParam*> (&param))
    {
        text->setText (value, false);
        return true;
    }

    if (auto* choice = dynamic_cast<EnumParam*> (&param))
    {
        // Text that names no entry falls through to the number below, so a choice can also be set
        // by its value.
        const int index = choice->indexOfText (value);

        if (index >= 0)
        {
            choice->setIndex (index, ChangeCode::valueChanged);
            return true;
        }
    }

    if (const auto number = parseWholeNumber (value))
    {
        param.setValue ((float) *number, ChangeCode::valueChanged);
        return true;
    }

    return false;
}

// The parameter's value as a CSV field. Text is quoted with its inner quotes doubled, so a comma
// or a quote in it cannot break the row.
juce::String traceText (ADspParam& param)
{
    if (auto* text = dynamic_cast<StringParam*> (&param))
        return "\"" + text->getText (true).replace ("\"", "\"\"") + "\"";

    return platform::formatFloat (param.getValue());
}

//==============================================================================
int run (const RunnerOptions& options)
{
    // An unreadable file and an empty one both give an empty string and end here.
    const auto text = juce::File (options.algorithmFile).loadFileAsString();

    if (text.isEmpty())
        return fail ("cannot read the algorithm text " + options.algorithmFile);

    const auto name = options.algorithmName.isNotEmpty() ? options.algorithmName : firstAlgorithmName (text);

    if (name.isEmpty())
        return fail ("the algorithm text holds no ALGO element");

    // Must come before loadAlgorithm(), which needs the module classes to build the algorithm's
    // modules.
    registerModuleClasses();

    // As the plug-in: the engine is made at 44100 Hz and given the host's rate when the host prepares.
    auto engine = std::make_unique<CompoundModule> (CompoundModule::typeId, name, 44100, nullptr, true);

    if (!loadAlgorithm (*engine, text, {}))
        return fail ("the algorithm \"" + name + "\" did not load");

    const bool hasStereo = engine->findInputTerminatorS() != nullptr && engine->findOutputTerminatorS() != nullptr;
    const bool hasMono = engine->findInputTerminatorM() != nullptr && engine->findOutputTerminatorM() != nullptr;
    // Without a channel option stereo is preferred when the algorithm has both widths. The check
    // below then refuses a width whose input or output is absent.
    const int channels = options.channels != 0 ? options.channels : (hasStereo ? 2 : 1);

    if ((channels == 2 && !hasStereo) || (channels == 1 && !hasMono))
        return fail (juce::String ("the algorithm has no ") + (channels == 2 ? "stereo" : "mono") +
                     " audio input and output");

    // The parameters are looked up before any audio runs, so a wrong path fails early and the
    // block loop needs no search. The pointers lead into the engine's modules and are good only
    // while it lives.
    std::vector<std::pair<TimedSet, ADspParam*>> sets;

    for (const auto& set : options.sets)
    {
        auto* param = findParam (*engine, set.path);

        if (param == nullptr)
            return fail ("no parameter " + set.path.module + "/" + set.path.param, true);

        sets.emplace_back (set, param);
    }

    std::vector<ADspParam*> traced;

    for (const auto& path : options.traces)
    {
        auto* param = findParam (*engine, path);

        if (param == nullptr)
            return fail ("no parameter " + path.module + "/" + path.param + " to trace", true);

        traced.push_back (param);
    }

    juce::AudioBuffer<float> input;
    juce::String error;

    // A bad signal is a mistake on the command line and brings the usage text, while an unreadable
    // WAV file does not.
    if (!makeInput (options, channels, input, error))
        return fail (error, options.inputFile.isEmpty());

    // Changes at sample 0 are in place before the first block, taken as the loader takes values.
    for (const auto& [set, param] : sets)
        if (set.sample == 0 && !setParam (*param, set.value))
            return fail ("bad value \"" + set.value + "\" for " + set.path.module + "/" + set.path.param, true);

    engine->refreshParams();

    engine->prepareAudio (options.blockSize);
    engine->setSampleRate (options.sampleRate);

    if (options.tempo > 0)
        engine->getHostInfo()->setTempo ((double) options.tempo);

    // Read once the rate and tempo are set, and only reported at the end: the output is not
    // shifted to make up for it.
    const int latency = engine->computeLatency();
    engine->setSampleAccurateParams (true);

    // The message-thread work that the plug-in's timer runs (gain tables and the like) is done
    // before the first block and after every block, so the settings given apply from the start.
    engine->prepareBlock();

    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, length);
    output.clear();

    std::unique_ptr<juce::FileOutputStream> trace;

    if (!traced.empty())
    {
        // JUCE's output stream appends to a file that exists, so the old trace has to go first.
        // The output WAV is treated the same way.
        juce::File (options.traceFile).deleteFile();
        trace = juce::File (options.traceFile).createOutputStream();

        if (trace == nullptr)
            return fail ("cannot write the trace " + options.traceFile);

        *trace << "sample";

        for (const auto& path : options.traces)
            *trace << ",\"" << path.module << "/" << path.param << "\"";

        *trace << "\n";
    }

    // Without an interval of its own the trace uses the block size.
    const int traceEvery = options.traceEvery > 0 ? options.traceEvery : options.blockSize;
    std::int64_t nextTrace = 0;
    std::vector<MidiEventRecord> events;
    events.reserve (options.midi.size());

    for (int start = 0; start < length;)
    {
        // A block ends at the host's block size, or earlier where a parameter change falls.
        int end = std::min (length, start + options.blockSize);

        // Each hit moves the end forward to an earlier change, so the loop ends on the nearest
        // one. With blocks of 64 and a change at 100, the blocks are 0 to 64, 64 to 100, then 100
        // to 164.
        for (const auto& [set, param] : sets)
            if (set.sample > start && set.sample < end)
                end = (int) set.sample;

        // Changes at sample 0 were applied before the loop, hence start > 0. A change at or past
        // the end of the input never comes up, so its value is not checked either.
        for (const auto& [set, param] : sets)
            if (set.sample == start && start > 0 && !setParam (*param, set.value))
                return fail ("bad value \"" + set.value + "\" for " + set.path.module + "/" + set.path.param, true);

        // Written after this block's changes and before its audio, so a row shows the values the
        // block starts with.
        if (trace != nullptr && start >= nextTrace)
        {
            *trace << juce::String (start);

            for (auto* param : traced)
                *trace << "," << traceText (*param);

            *trace << "\n";
            // Rows fall only on block starts: an interval of 100 with blocks of 64 gives rows at
            // 0, 128 and 256.
            nextTrace = start + traceEvery;
        }

        const int n = end - start;

        if (channels == 2)
            engine->processStereo (input.getReadPointer (0, start), input.getReadPointer (1, start),
                                   output.getWritePointer (0, start), output.getWritePointer (1, start), n);
        else
            engine->processMono (input.getReadPointer (0, start), output.getWritePointer (0, start), n);

        events.clear();

        // Offsets count from the start of the block, so an event at sample 150 in a block that
        // starts at 128 is passed with 22. The events are handed over after the block's audio has
        // been processed.
        for (const auto& midi : options.midi)
            if (midi.sample >= start && midi.sample < end)
                events.push_back ({midi.status, midi.data1, midi.data2, (int) (midi.sample - start)});

        if (!events.empty())
            engine->processMidi (events);

        engine->prepareBlock();
        start = end;
    }

    juce::File outFile (options.outputFile);
    outFile.deleteFile();
    auto stream = outFile.createOutputStream();
    juce::WavAudioFormat wav;
    // The writer takes over the stream only if it is created, so the stream stays with its own
    // pointer until that is known. At 32 bits JUCE writes float samples, so peaks above 1 are not
    // clipped.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) channels, 32, {}, 0)
                          : nullptr);

    if (writer == nullptr)
        return fail ("cannot write the output " + options.outputFile);

    stream.release(); // the writer owns the stream now

    if (!writer->writeFromAudioSampleBuffer (output, 0, length))
        return fail ("cannot write the output " + options.outputFile);

    // Destroying the writer completes and closes the file before success is reported.
    writer.reset();
    std::cout << "latency " << latency << "\nrate " << options.sampleRate << "\nchannels " << channels << "\nlength "
              << length << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Lives until main() returns, so JUCE is still up when run() destroys the engine.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    // An empty result means the arguments were refused and error holds the reason.
    const auto options = parseRunnerOptions (args, error);

    if (!options)
        return fail (error, true);

    return run (*options);
}
