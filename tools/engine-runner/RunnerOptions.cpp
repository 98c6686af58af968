/*
 * Turns the engine runner's command line into a RunnerOptions value, or into an empty optional and
 * a message for the user. parseRunnerOptions() walks the arguments as flag and value pairs and
 * hands values that need decoding to small parsers, which answer bad text with an empty optional
 * instead of a message. The first failure ends the parse, and conditions that span several options
 * are tested after the loop. Nothing is opened or looked up here: file, module and parameter names
 * are passed on as text.
 */
#include "RunnerOptions.h"

#include <charconv>
#include <cmath>
#include <string>

// from_chars skips no leading space and takes no plus sign, so " 12" and "+12" are refused.
std::optional<double> parseWholeNumber (const juce::String& text)
{
    const auto chars = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (chars.data(), chars.data() + chars.size(), value);

    // A clean error code is not enough: from_chars stops at the first character it cannot use, so
    // "12x" yields 12 with end left on the x. It also reads "inf" and "nan" as numbers, which
    // isfinite() turns away.
    if (error != std::errc() || end != chars.data() + chars.size() || chars.empty() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

// Accepts decimal digits with an optional minus, so callers that need a positive number must test
// the sign. "2e3" fails because reading stops at the e, and a number too large for 64 bits fails
// through the error code.
std::optional<std::int64_t> parseWholeInt (const juce::String& text)
{
    const auto chars = text.toStdString();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars (chars.data(), chars.data() + chars.size(), value);

    if (error != std::errc() || end != chars.data() + chars.size() || chars.empty())
        return std::nullopt;

    return value;
}

namespace
{
// Splits at the first slash, so a module name cannot hold one but a parameter name can: "A/B/C"
// gives module "A" and parameter "B/C".
std::optional<ParamPath> parsePath (const juce::String& text)
{
    const int slash = text.indexOfChar ('/');

    // Both halves must have text. indexOfChar() gives -1 without a slash and 0 for an empty module
    // name.
    if (slash <= 0 || slash == text.length() - 1)
        return std::nullopt;

    return ParamPath{text.substring (0, slash), text.substring (slash + 1)};
}

/** "[@SAMPLE:]Module/Param=VALUE". */
std::optional<TimedSet> parseSet (const juce::String& text)
{
    TimedSet set;
    auto rest = text;

    if (rest.startsWithChar ('@'))
    {
        const int colon = rest.indexOfChar (':');
        // At least one character must stand between '@' and ':'. In "@480:Amp/Gain=0.5" the colon
        // is at 4, so "480" is parsed and "Amp/Gain=0.5" goes on; "@:" has its colon at 1 and is
        // refused.
        const auto sample = colon > 1 ? parseWholeInt (rest.substring (1, colon)) : std::nullopt;

        if (!sample || *sample < 0)
            return std::nullopt;

        set.sample = *sample;
        rest = rest.substring (colon + 1);
    }

    // Searched only after the time prefix is gone. The first '=' ends the path, so the value may
    // itself contain one: "Mod/Text=a=b" sets "a=b".
    const int equals = rest.indexOfChar ('=');
    const auto path = equals > 0 ? parsePath (rest.substring (0, equals)) : std::nullopt;

    if (!path)
        return std::nullopt;

    set.path = *path;
    set.value = rest.substring (equals + 1);
    return set;
}

/** "SAMPLE:STATUS:DATA1:DATA2", each a decimal number (the status 128..255, data 0..127). */
std::optional<TimedMidi> parseMidi (const juce::String& text)
{
    // Empty fields are kept as tokens, so "0::60:100" still has four parts and fails on its empty
    // status below.
    const auto parts = juce::StringArray::fromTokens (text, ":", "");

    if (parts.size() != 4)
        return std::nullopt;

    const auto sample = parseWholeInt (parts[0]);
    const auto status = parseWholeInt (parts[1]);
    const auto data1 = parseWholeInt (parts[2]);
    const auto data2 = parseWholeInt (parts[3]);

    // Each optional is tested before it is read, and the ranges guarantee that the casts to eight
    // bits below lose nothing. "48000:144:60:100" passes as a note-on for key 60 on the first
    // channel.
    if (!sample || *sample < 0 || !status || *status < 128 || *status > 255 || !data1 || *data1 < 0 || *data1 > 127 ||
        !data2 || *data2 < 0 || *data2 > 127)
        return std::nullopt;

    return TimedMidi{*sample, (std::uint8_t) *status, (std::uint8_t) *data1, (std::uint8_t) *data2};
}

// The range is tested on the 64-bit value before it is narrowed, so 4294967297 is refused and does
// not wrap round to 1.
std::optional<int> parsePositive (const juce::String& text, int largest)
{
    const auto value = parseWholeInt (text);
    return value && *value >= 1 && *value <= largest ? std::optional<int> ((int) *value) : std::nullopt;
}
} // namespace

// The defaults named here are typed by hand; change them together with the initialisers in
// RunnerOptions.
juce::String usageText()
{
    return "usage: engine-runner --algorithm FILE --output WAV [options]\n"
           "  Loads an algorithm text through the module factory, plays a signal through it and writes the output.\n"
           "  --algorithm FILE       the algorithm text (the XML of version 13 or a text of versions 0 to 12)\n"
           "  --name NAME            the ALGO to load (default: the text's first)\n"
           "  --input WAV            play this file (its channels are mixed or copied to the run's width)\n"
           "  --signal KIND          or a generated signal: impulse (default), silence, dc:LEVEL, sine:HZ[:AMP],\n"
           "                         noise[:AMP] (the project's generator, seed 1), ramp:FROM:TO\n"
           "  --length N             samples to play (default: the file's length, or one second)\n"
           "  --rate HZ              sample rate given to the engine (default 48000)\n"
           "  --block N              host block size (default 512)\n"
           "  --tempo BPM            the host's tempo, a whole number (default 120)\n"
           "  --channels 1|2         mono or stereo run (default: stereo when the algorithm has a stereo pair)\n"
           "  --set [@N:]MOD/PARAM=V set a parameter before the run, or at sample N; MOD is a module name or #index;\n"
           "                         V is a number, a choice's text, or a text parameter's text\n"
           "  --midi N:STATUS:D1:D2  a MIDI message at sample N (decimal numbers)\n"
           "  --trace MOD/PARAM      record a parameter's value (or text) over time\n"
           "  --trace-out FILE       where the trace goes (CSV: sample, then one column per --trace)\n"
           "  --trace-every N        samples between trace rows (default: one row per block)\n"
           "  --output WAV           the output file (32-bit float)\n"
           "The engine's message-thread work (as the plug-in's timer runs it) is done before the first block\n"
           "and after every block.\n"
           "Prints the engine's latency and the run's rate, width and length on standard output.\n";
}

std::optional<RunnerOptions> parseRunnerOptions (const juce::StringArray& args, juce::String& error)
{
    RunnerOptions options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& flag = args[i];

        // Tested before the flag is recognised, since every option of this tool takes a value.
        if (i + 1 >= args.size())
        {
            error = "missing value after " + flag;
            return std::nullopt;
        }

        // Steps the loop over the value while flag still refers to the option's name. The value is
        // taken whatever it looks like: "--name --output" makes "--output" the name.
        const auto value = args[++i];
        bool ok = true;

        if (flag == "--algorithm")
            options.algorithmFile = value;
        else if (flag == "--name")
            options.algorithmName = value;
        else if (flag == "--input")
            options.inputFile = value;
        else if (flag == "--signal")
            options.signal = value;
        else if (flag == "--output")
            options.outputFile = value;
        else if (flag == "--trace-out")
            options.traceFile = value;
        else if (flag == "--length")
        {
            const auto length = parseWholeInt (value);
            // The cast binds before the shift, so the limit 2147483648 is worked out in 64 bits;
            // it would not fit a 32-bit int.
            ok = length && *length >= 1 && *length <= (std::int64_t) 1 << 31;
            // The zero stored for a bad value never reaches the caller, because the !ok exit below
            // drops the options. The other numeric options do the same.
            options.length = ok ? *length : 0;
        }
        else if (flag == "--rate")
        {
            const auto rate = parsePositive (value, 768000);
            ok = rate && *rate >= 8000;
            options.sampleRate = ok ? *rate : 0;
        }
        else if (flag == "--tempo")
        {
            const auto bpm = parsePositive (value, 999);
            ok = bpm.has_value();
            options.tempo = ok ? *bpm : 0;
        }
        else if (flag == "--block")
        {
            const auto block = parsePositive (value, 1 << 16);
            ok = block.has_value();
            options.blockSize = ok ? *block : 0;
        }
        else if (flag == "--channels")
        {
            const auto channels = parsePositive (value, 2);
            ok = channels.has_value();
            options.channels = ok ? *channels : 0;
        }
        else if (flag == "--trace-every")
        {
            const auto every = parsePositive (value, 1 << 30);
            ok = every.has_value();
            options.traceEvery = ok ? *every : 0;
        }
        else if (flag == "--set")
        {
            // Repeated --set, --midi and --trace options add up in command-line order and are not
            // sorted by sample; for the single-valued options the last one wins.
            const auto set = parseSet (value);
            ok = set.has_value();
            if (ok)
                options.sets.push_back (*set);
        }
        else if (flag == "--midi")
        {
            const auto midi = parseMidi (value);
            ok = midi.has_value();
            if (ok)
                options.midi.push_back (*midi);
        }
        else if (flag == "--trace")
        {
            const auto path = parsePath (value);
            ok = path.has_value();
            if (ok)
                options.traces.push_back (*path);
        }
        else
        {
            error = "unknown option " + flag;
            return std::nullopt;
        }

        if (!ok)
        {
            error = "bad value for " + flag + ": \"" + value + "\"";
            return std::nullopt;
        }
    }

    // Can only be decided after the loop, as options may come in any order. An empty value counts
    // as missing too.
    if (options.algorithmFile.isEmpty() || options.outputFile.isEmpty())
    {
        error = "--algorithm and --output are required";
        return std::nullopt;
    }

    if (options.traces.size() > 0 && options.traceFile.isEmpty())
    {
        error = "--trace needs --trace-out";
        return std::nullopt;
    }

    return options;
}
