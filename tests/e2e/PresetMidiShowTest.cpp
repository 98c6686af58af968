// The shipped effect plug-ins (VST3 and VST2) play a show in the project's host while MIDI, auto-play
// and host automation choose its banks and presets; the show sends Art-Net to 127.0.0.1 and the
// host prints the DMX levels it receives, so each choice is seen as the light it makes. Runs in a
// private network namespace, so nothing leaves the machine.

#include "HostRun.h"
#include "PluginList.h"
#include "ShowFiles.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using Levels = std::vector<int>;

/** The levels of DMX channels 1 to 4 each preset of the show sets. */
const Levels one{255, 0, 0, 0};
const Levels two{0, 255, 0, 0};
const Levels three{0, 0, 255, 0};
const Levels four{0, 0, 0, 255};
const Levels five{255, 255, 255, 255};

/** One timed thing the host does: a MIDI event (lumora-host's --midi text) or a host parameter change. */
struct Event
{
    juce::String midi;               // set for a MIDI event
    double time = 0.0;               // for a parameter change: seconds,
    const char* parameter = nullptr; // the host parameter's name,
    float value = 0.0f;              // and its normalised value
};

Event midi (const char* text)
{
    return {text};
}
Event automate (double time, const char* parameter, float value)
{
    return {{}, time, parameter, value};
}

/** The normalised value of entry `index` of "Bank" or "Preset" (100 steps, a quarter step in). */
float listEntry (int index)
{
    return ((float) index + 0.25f) / 100.0f;
}

struct ShowCase
{
    const char* name;
    double tempo;
    std::vector<Event> events;
    std::vector<Levels> expected; // levels that must arrive in this order (others may come between)
};

/**
    The events come after 3.2 s, once the DMX output (which starts 3 s after the first instance) is
    sending. Bank "Main" holds One, Two, Three; bank "Second" holds Four, Five. The preset channel is
    16 and the bank channel 15 (the settings' defaults).
*/
const ShowCase showCases[] = {
    {"MidiProgramChange", 120.0, {midi ("program:3.3:1"), midi ("program:4.2:2:7")}, {two, three}},
    {"NoteOnThePresetChannel", 120.0, {midi ("note:3.3:2:100:0.2:16"), midi ("note:4.2:0:1:0.2:16")}, {three, one}},
    {"Controller32ChoosesTheBank",
     120.0,
     {midi ("cc:3.3:32:1:15"), midi ("program:3.5:1:15"), midi ("cc:4.3:32:0:15"), midi ("note:4.5:1:100:0.2:16")},
     {five, two}},
    // At the play head's 150 BPM, "1/4 bar" steps every 0.4 s: a whole round of the bank in time.
    {"AutoPlay", 150.0, {automate (3.0, "Autoplay Bank", 2.5f / 12.0f)}, {two, three, one}},
    {"HostAutomationOfPresetAndPresetUp",
     120.0,
     {automate (3.3, "Preset", listEntry (2)), automate (3.9, "PresetUp", 1.0f), automate (4.2, "PresetUp", 0.0f),
      automate (4.5, "PresetUp", 1.0f)},
     {three, two, one}},
    {"HostAutomationOfBankAndItsSteps",
     120.0,
     {automate (3.3, "Bank", listEntry (1)), automate (3.6, "PresetDown", 1.0f), automate (3.9, "PresetDown", 0.0f),
      automate (4.2, "PresetDown", 1.0f), automate (4.5, "BankUp", 1.0f), automate (4.8, "PresetDown", 0.0f),
      automate (5.1, "PresetDown", 1.0f)},
     {four, five, one}},
};

void PrintTo (const ShowCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string describe (const std::vector<Levels>& sequence)
{
    std::string text;

    for (auto& levels : sequence)
    {
        text += "[";
        for (auto level : levels)
            text += " " + std::to_string (level);
        text += " ]";
    }

    return text;
}

//==============================================================================
class PresetMidiShowTest : public lumora::test::TempFolderTest,
                           public ::testing::WithParamInterface<std::tuple<std::string, ShowCase>>
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        makeShow();
    }

    /** A show "Stage" of two banks whose presets set DMX channels 1 to 4 apart, sent to 127.0.0.1. */
    void makeShow()
    {
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");

        writeBank (show.getChildFile ("Main"), 0,
                   {{"One", {1, 0, 0, 0}}, {"Two", {0, 1, 0, 0}}, {"Three", {0, 0, 1, 0}}});
        writeBank (show.getChildFile ("Second"), 1, {{"Four", {0, 0, 0, 1}}, {"Five", {1, 1, 1, 1}}});

        ASSERT_TRUE (lumora::test::writeLoopbackArtNetConfig (show));
        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    static void writeBank (const juce::File& bank, int order,
                           std::initializer_list<std::pair<const char*, Levels>> presets)
    {
        ASSERT_TRUE (bank.createDirectory());
        juce::String list;

        for (auto& [name, levels] : presets)
        {
            juce::String text;
            text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" "
                    "minor=\"3\" patch=\"2\" name=\""
                 << name << "\" algoname=\"Lumora\">\n  <Params>\n"
                 << "    <Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n"
                 << "    <Param nm=\"Grand Master\" v=\"1\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

            for (std::size_t channel = 0; channel < levels.size(); ++channel)
                text << "    <Param nm=\"" << (int) channel + 1 << "\" v=\"" << levels[channel]
                     << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

            text << "  </Params>\n</FenwoldPreset>\n";
            ASSERT_TRUE (bank.getChildFile (juce::String (name) + ".prt").replaceWithText (text));
            list << "<Preset name=\"" << name << "\"/>";
        }

        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order>" + list +
                                           "</Order><Tempo val=\"120\"/><BankOrder val=\"" + juce::String (order) +
                                           "\"/></CmPresetBank>"));
    }

    /** The plug-in file of the effect in the format. */
    static juce::String effectOf (const std::string& format)
    {
        for (auto& plugin : builtPlugins (format))
            if (!plugin.instrument)
                return plugin.path;

        return {};
    }

    /** The host parameters' names in host order, as the host lists them. */
    juce::StringArray parameterNames (const juce::String& plugin)
    {
        const auto run = runHost ({plugin, "--params"});
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return run.fieldsStartingWith ("parameter ");
    }

    /** The channel levels printed for universe 0, in the order they arrived. */
    static std::vector<Levels> levelsOf (const HostRun& run)
    {
        std::vector<Levels> all;

        for (auto& line : run.fieldsStartingWith ("artnet "))
        {
            if (!line.startsWith ("universe 0: "))
                continue;

            Levels levels;
            for (auto& token : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (": ", false, false), " ", ""))
                levels.push_back (token.getIntValue());

            all.push_back (levels);
        }

        return all;
    }

    /** True when the expected levels arrived in their order, whatever came between them. */
    static bool arrivedInOrder (const std::vector<Levels>& arrived, const std::vector<Levels>& expected)
    {
        std::size_t next = 0;

        for (auto& levels : arrived)
            if (next < expected.size() && levels == expected[next])
                ++next;

        return next == expected.size();
    }
};

TEST_P (PresetMidiShowTest, TheLightsFollowTheChoice)
{
    const auto& [format, c] = GetParam();
    const auto plugin = effectOf (format);
    ASSERT_TRUE (plugin.isNotEmpty()) << "no " << format << " effect built";

    juce::StringArray args{plugin,
                           "--play",
                           "--realtime",
                           "--signal",
                           "sine:440",
                           "--seconds",
                           "5.6",
                           "--rate",
                           "48000",
                           "--block",
                           "512",
                           "--tempo",
                           juce::String (c.tempo),
                           "--artnet",
                           "4"};

    juce::StringArray names;

    for (auto& event : c.events)
    {
        if (event.parameter == nullptr)
        {
            args.addArray ({"--midi", event.midi});
            continue;
        }

        if (names.isEmpty())
            names = parameterNames (plugin);

        const int index = names.indexOf (event.parameter);
        ASSERT_GE (index, 0) << "no host parameter " << event.parameter;
        args.addArray (
            {"--param", juce::String (event.time) + ":" + juce::String (index) + ":" + juce::String (event.value)});
    }

    const auto run = runHost (args, 60000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto arrived = levelsOf (run);
    EXPECT_TRUE (arrivedInOrder (arrived, c.expected))
        << "expected " << describe (c.expected) << " in this order; arrived " << describe (arrived) << "\n"
        << run.output;
}

INSTANTIATE_TEST_SUITE_P (Effects, PresetMidiShowTest,
                          ::testing::Combine (::testing::Values ("vst3", "vst"), ::testing::ValuesIn (showCases)),
                          [] (const auto& info)
                          { return std::get<0> (info.param) + "_" + std::get<1> (info.param).name; });
} // namespace
