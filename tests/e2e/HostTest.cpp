// Loads every built plug-in in the project's host, as a DAW would, and checks what the host sees
// and hears.

#include "HostRun.h"
#include "PluginList.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace
{
// The parameter is one line of the build's plug-in list, so each TEST_P below runs once for every
// built format and kind. The plug-in itself loads in the host's own process; the tests see only
// its exit code and printed fields.
class HostTest : public testing::TestWithParam<BuiltPlugin>
{
};

TEST_P (HostTest, ShowsTheIdentityAHostNeeds)
{
    const auto& p = GetParam();
    auto run = runHost ({juce::String (p.path), "--info"});

    // Stops here on failure, because the fields below are read from this output. The exit code
    // stays -1 when the host could not be started at all, and is 128 plus the signal number when a
    // signal killed it.
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.field ("format"), p.format == "vst3" ? "VST3" : "VST");
    EXPECT_EQ (run.field ("name"), juce::String (p.name));
    EXPECT_EQ (run.field ("vendor"), "Fenwold");
    EXPECT_EQ (run.field ("version"), "2.3.2");
    EXPECT_EQ (run.field ("instrument"), p.instrument ? "yes" : "no");
    EXPECT_EQ (run.field ("vst2 id"), juce::String (p.vst2Id));
    EXPECT_EQ (run.field ("layouts"), "mono->mono stereo->stereo");
    EXPECT_EQ (run.field ("midi in"), "yes");
    EXPECT_EQ (run.field ("midi out"), "no");
    EXPECT_EQ (run.field ("tail"), "0");
    EXPECT_EQ (run.field ("editor"), "yes");

    // The category is compared for VST3 only; what the host prints there for VST2 is left open.
    if (p.format == "vst3")
    {
        EXPECT_EQ (run.field ("category"), p.instrument ? "Instrument|Synth" : "Fx");
    }
}

TEST_P (HostTest, ReturnsTheAudioAtTheReportedLatency)
{
    const auto& p = GetParam();

    // One run in mono and one in stereo, the two layouts the identity test expects.
    for (const char* channels : {"1", "2"})
    {
        // 333 does not divide the 22050 samples of the run (66 blocks make 21978, leaving 72), so
        // the signal does not end on a block boundary. The notes, controller, program change and
        // MIDI clock run alongside and must leave the audio untouched.
        auto run = runHost ({juce::String (p.path),
                             "--play",
                             "--channels",
                             channels,
                             "--signal",
                             "noise",
                             "--seconds",
                             "0.5",
                             "--block",
                             "333",
                             "--rate",
                             "44100",
                             "--midi",
                             "note:0.1:60:100:0.2",
                             "--midi",
                             "cc:0.2:7:90",
                             "--midi",
                             "program:0.3:4",
                             "--midi-clock",
                             "120",
                             "--expect-passthrough",
                             "--tolerance",
                             "0.00001"});

        // The built-in algorithm returns audio below its limiters' ceiling as it came, delayed by
        // the latency the plug-in reports.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_LT (run.field ("difference from input").getDoubleValue(), 1e-5) << channels << " channel(s)";
        // 0.5 s at 44100 Hz is 22050 samples, so a run that ended early fails here.
        EXPECT_TRUE (run.field ("played").contains ("22050 samples")) << run.output;
        EXPECT_EQ (run.field ("result"), "ok");
    }
}

/** The numbers of a line, in order: "mean 12.5 us, p99 20 us" gives 12.5 and 20. */
std::vector<double> numbersOf (const juce::String& line)
{
    std::vector<double> numbers;

    // Splitting at spaces and commas leaves labels and units as tokens of their own, which the
    // digit test below drops.
    for (auto token : juce::StringArray::fromTokens (line, " ,", ""))
    {
        // The real-time factor is printed with a trailing x: "106.7x" becomes 106.7.
        token = token.trimCharactersAtEnd ("x");

        // Only digits and points may remain, so "p99.9" is not taken for a number because of its
        // p, and a lone "." fails the last condition. A signed number or one with an exponent
        // would be dropped too.
        if (token.isNotEmpty() && token.containsOnly ("0123456789.") && token.containsAnyOf ("0123456789"))
            numbers.push_back (token.getDoubleValue());
    }

    return numbers;
}

TEST_P (HostTest, ReportsTheTimeInsideThePluginsProcessCallAndFromLoadingToTheFirstBlock)
{
    const auto& p = GetParam();

    struct Case
    {
        const char* block;
        bool realTime;
    };

    // Small blocks as fast as the host can go, then larger ones paced in real time; the relations
    // checked below must hold either way.
    for (const auto& c : {Case{"64", false}, Case{"512", true}})
    {
        juce::StringArray args{juce::String (p.path), "--play", "--seconds", "1", "--block", c.block};

        if (c.realTime)
            args.add ("--realtime");

        auto run = runHost (args);
        const auto what = juce::String ("blocks of ") + c.block + (c.realTime ? ", paced" : ", back to back");
        ASSERT_EQ (run.exitCode, 0) << what << "\n" << run.output;

        // "mean M us, p99 A us, p99.9 B us, max C us, real-time factor Fx"
        const auto process = numbersOf (run.field ("process"));
        // The count must be exactly five before the values are taken by position.
        ASSERT_EQ (process.size(), 5u) << what << "\n" << run.output;
        const double mean = process[0], p99 = process[1], p999 = process[2], largest = process[3], factor = process[4];

        EXPECT_GT (mean, 0.0) << run.output;
        EXPECT_GT (p99, 0.0) << run.output;
        EXPECT_LE (p99, p999) << run.output;
        EXPECT_LE (p999, largest) << run.output;
        EXPECT_LE (mean, largest) << run.output;

        // Every block has the same length here: the factor is the block's duration over the mean.
        const double blockMicroseconds = 1.0e6 * juce::String (c.block).getDoubleValue() / 48000.0;
        // No rate is passed, so 48000 must be the host's default. A block of 64 lasts 1333.3 us;
        // with a mean of 10 us the factor is 133.3, and the tolerance is 2 % of it plus 0.1, about
        // 2.8. The slack is needed because both values are read back from printed text.
        EXPECT_NEAR (factor, blockMicroseconds / mean, 0.02 * factor + 0.1) << run.output;

        // "process" is the plug-in's own call, timed inside the host's whole call ("host block"):
        // block by block no longer, so no statistic of it is larger either.
        EXPECT_EQ (run.field ("process timing"), "") << run.output;
        const auto host = numbersOf (run.field ("host block"));
        ASSERT_EQ (host.size(), 5u) << what << "\n" << run.output;

        // Only the first four values are times, where the inner call must not exceed the outer
        // one; the fifth is the factor.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_LE (process[i], host[i]) << "statistic " << i << "\n" << run.output;

        // The factor divides by the mean, so the shorter inner call has the larger one and the
        // comparison turns round.
        EXPECT_GE (factor, host[4]) << run.output;

        // at() throws when the line is missing or holds no number, which fails the test instead of
        // reading past the end.
        EXPECT_GT (numbersOf (run.field ("first block")).at (0), 0.0) << run.output;

        const auto load = numbersOf (run.field ("load to first block"));
        ASSERT_EQ (load.size(), 1u) << run.output;
        EXPECT_GT (load[0], 0.0) << run.output;
    }
}

// Gives names such as "vst3_instrument". They must be unique within the suite, so the list may
// hold only one plug-in of each format and kind.
std::string testName (const testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.format + (info.param.instrument ? "_instrument" : "_effect");
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, HostTest, testing::ValuesIn (builtPlugins()), testName);

TEST (HostCommandLine, FailsClearlyOnBadInput)
{
    const auto vst3 = builtPlugins ("vst3");
    // The cases below take vst3[0], which needs at least one entry.
    ASSERT_FALSE (vst3.empty());

    struct Case
    {
        juce::StringArray args;
        int exitCode;
    };

    // Code 2 answers a command line or script the host refuses, code 1 a run that cannot be done,
    // such as a missing plug-in or a 30000 Hz sine above half of the 48000 Hz rate. The same
    // missing input file gives 1 with --play but 2 with --light-latency.
    const Case cases[] = {
        {{"/nonexistent/Missing.vst3"}, 1},
        {{juce::String (vst3[0].path), "--rate", "abc"}, 2},
        {{juce::String (vst3[0].path), "--block", "0"}, 2},
        {{juce::String (vst3[0].path), "--midi", "note:x"}, 2},
        {{juce::String (vst3[0].path), "--bogus"}, 2},
        {{juce::String (vst3[0].path), "--play", "--signal", "sine:30000", "--rate", "48000"}, 1},
        {{juce::String (vst3[0].path), "--play", "--input", "/nonexistent.wav"}, 1},
        {{juce::String (vst3[0].path), "--play", "--signal", "bursts:0"}, 1},
        {{juce::String (vst3[0].path), "--light-latency", "--signal", "sine:100"}, 2},
        {{juce::String (vst3[0].path), "--light-latency", "--input", "/nonexistent.wav"}, 2},
        {{juce::String (vst3[0].path), "--editor-drag", "10,20,30"}, 2},
        {{juce::String (vst3[0].path), "--editor-drag", "10,20,x,5"}, 2},
        {{juce::String (vst3[0].path), "--editor-drag"}, 2},
        {{juce::String (vst3[0].path), "--editor-script", "/nonexistent/script.txt"}, 2},
    };

    for (auto& c : cases)
        EXPECT_EQ (runHost (c.args).exitCode, c.exitCode) << c.args.joinIntoString (" ");

    // A script that cannot be read is refused before the plug-in loads, naming the line.
    const juce::TemporaryFile script (".txt");
    const std::pair<const char*, const char*> scripts[] = {
        {"wait 1\njump 3 4\n", "script line 2: unknown step 'jump'"},
        {"# a comment\nclick 10\n", "script line 2: cannot read 'click 10'"},
        {"drag 1 2 3 x\n", "script line 1: cannot read 'drag 1 2 3 x'"},
        {"cc 7 128\n", "script line 1: cannot read 'cc 7 128'"},
        {"note 60 100 17\n", "script line 1: cannot read 'note 60 100 17'"},
        {"wait -1\n", "script line 1: cannot read 'wait -1'"},
        {"key\n", "script line 1: cannot read 'key'"},
    };

    for (const auto& [text, error] : scripts)
    {
        // One temporary file serves every script, its whole content replaced each time; it is
        // deleted when the test ends.
        ASSERT_TRUE (script.getFile().replaceWithText (text));
        const auto run = runHost ({juce::String (vst3[0].path), "--editor-script", script.getFile().getFullPathName()});
        EXPECT_EQ (run.exitCode, 2) << text;
        // The output joins the host's stdout and stderr, so the message may come on either, with
        // other text around it.
        EXPECT_TRUE (run.output.contains (error)) << run.output;
    }
}
} // namespace
