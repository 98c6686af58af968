// Loads every built plug-in in the project's host, as a DAW would, and checks what the host sees
// and hears.

#include "HostRun.h"
#include "PluginList.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
class HostTest : public testing::TestWithParam<BuiltPlugin>
{
};

TEST_P (HostTest, ShowsTheIdentityAHostNeeds)
{
    const auto& p = GetParam();
    auto run = runHost ({juce::String (p.path), "--info"});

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

    if (p.format == "vst3")
    {
        EXPECT_EQ (run.field ("category"), p.instrument ? "Instrument|Synth" : "Fx");
    }
}

TEST_P (HostTest, ReturnsTheAudioAtTheReportedLatency)
{
    const auto& p = GetParam();

    for (const char* channels : {"1", "2"})
    {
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
        EXPECT_TRUE (run.field ("played").contains ("22050 samples")) << run.output;
        EXPECT_EQ (run.field ("result"), "ok");
    }
}

std::string testName (const testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.format + (info.param.instrument ? "_instrument" : "_effect");
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, HostTest, testing::ValuesIn (builtPlugins()), testName);

TEST (HostCommandLine, FailsClearlyOnBadInput)
{
    const auto vst3 = builtPlugins ("vst3");
    ASSERT_FALSE (vst3.empty());

    struct Case
    {
        juce::StringArray args;
        int exitCode;
    };

    const Case cases[] = {
        {{"/nonexistent/Missing.vst3"}, 1},
        {{juce::String (vst3[0].path), "--rate", "abc"}, 2},
        {{juce::String (vst3[0].path), "--block", "0"}, 2},
        {{juce::String (vst3[0].path), "--midi", "note:x"}, 2},
        {{juce::String (vst3[0].path), "--bogus"}, 2},
        {{juce::String (vst3[0].path), "--play", "--signal", "sine:30000", "--rate", "48000"}, 1},
        {{juce::String (vst3[0].path), "--play", "--input", "/nonexistent.wav"}, 1},
    };

    for (auto& c : cases)
        EXPECT_EQ (runHost (c.args).exitCode, c.exitCode) << c.args.joinIntoString (" ");
}
} // namespace
