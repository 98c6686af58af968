// Audio becomes light: the shipped VST3 plays in the project's host with a show whose DMX
// configuration sends Art-Net to 127.0.0.1, and the host receives the ArtDmx packets. Runs in a
// private network namespace, so nothing leaves the machine.

#include "HostRun.h"
#include "PluginList.h"
#include "ShowFiles.h"

#include "TempFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class ArtNetShowTest : public lumora::test::TempFolderTest
{
protected:
    /** A show "Stage" with one bank of presets (DMX channels 1 to 4, and a grand master that a
        preset stores but never applies). */
    void makeShow()
    {
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        const auto bank = show.getChildFile ("Main");
        ASSERT_TRUE (bank.createDirectory());

        writePreset (bank, "Dark", 1.0, {0.0, 0.0, 0.0, 0.0});
        writePreset (bank, "Mixed", 0.5, {1.0, 0.5, 0.0, 1.0});
        writePreset (bank, "Full", 1.0, {1.0, 1.0, 1.0, 1.0});

        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order><Preset name=\"Dark\"/><Preset "
                                           "name=\"Mixed\"/><Preset name=\"Full\"/></Order>"
                                           "<Tempo val=\"120\"/><BankOrder val=\"0\"/></CmPresetBank>"));

        ASSERT_TRUE (lumora::test::writeLoopbackArtNetConfig (show));
        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    /** A show "Stage" whose preset "Follow" lets channel 1 follow the "Lo" band, with a short
        release; "Dark" leaves every channel at 0. */
    void makeFollowShow()
    {
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        const auto bank = show.getChildFile ("Main");
        ASSERT_TRUE (bank.createDirectory());

        writePreset (bank, "Dark", 1.0, {0.0});
        writePreset (bank, "Follow", 1.0, {0.0},
                     "  <DmxUniverse>\n    <c n=\"0\" fg=\"1\" ff=\"1\" fr=\"10\"/>\n  </DmxUniverse>\n");

        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order><Preset name=\"Dark\"/><Preset name=\"Follow\"/>"
                                           "</Order><Tempo val=\"120\"/><BankOrder val=\"0\"/></CmPresetBank>"));

        ASSERT_TRUE (lumora::test::writeLoopbackArtNetConfig (show));
        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    /** A show "Stage" whose preset "Split" shows a red layer over the top half of the frame and a
        blue one over the bottom half; two RGB heads are patched (channels 1 to 3 in the top half,
        4 to 6 in the bottom half); "Dark" has no layers. The projector window opens at start-up. */
    void makeVideoShow()
    {
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        const auto bank = show.getChildFile ("Main");
        ASSERT_TRUE (bank.createDirectory());

        writePreset (bank, "Dark", 1.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
        writePreset (bank, "Split", 1.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                     "  <DmxUniverse>\n    <SpaceFx fxEnabled=\"1\">\n"
                     "      <FxRect name=\"Top\" x=\"0\" y=\"0\" w=\"1\" h=\"0.5\"/>\n"
                     "      <FxRect name=\"Bottom\" x=\"0\" y=\"0.5\" w=\"1\" h=\"0.5\">"
                     "<FxColour col1h=\"0.6666667\" col2h=\"0.6666667\"/></FxRect>\n"
                     "    </SpaceFx>\n  </DmxUniverse>\n");

        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order><Preset name=\"Dark\"/><Preset name=\"Split\"/>"
                                           "</Order><Tempo val=\"120\"/><BankOrder val=\"0\"/></CmPresetBank>"));

        ASSERT_TRUE (folders.dataFolder().getChildFile ("DmxLibrary").createDirectory());
        ASSERT_TRUE (folders.dataFolder()
                         .getChildFile ("DmxLibrary/Rgb.dmx")
                         .replaceWithText ("Red\nD,0,255,\nGreen\nD,0,255,\nBlue\nD,0,255,\n"));

        // The heads sample the 320 x 240 preview at (143, 35) and (143, 179).
        ASSERT_TRUE (
            show.getChildFile ("DmxConfig.xml")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse>\n  <DmxOuts>\n"
                                  "    <DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                  "universeMask=\"1\" net=\"0\" subnet=\"0\" universe=\"0\"/>\n  </DmxOuts>\n"
                                  "  <DmxFixtures>\n"
                                  "    <DmxFixture name=\"DmxLibrary/Rgb.dmx\" disp=\"Top\" from=\"1\" to=\"3\">"
                                  "<DmxHead xpos=\"0.4\" ypos=\"0.1\" sz=\"0.1\"/></DmxFixture>\n"
                                  "    <DmxFixture name=\"DmxLibrary/Rgb.dmx\" disp=\"Bottom\" from=\"4\" to=\"6\">"
                                  "<DmxHead xpos=\"0.4\" ypos=\"0.7\" sz=\"0.1\"/></DmxFixture>\n"
                                  "  </DmxFixtures>\n"
                                  "  <FxWindow x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>\n"
                                  "</DmxUniverse>\n"));
        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(),
                                                      {{"currentShow", "Stage"}, {"fxProjectorWindow", "1"}}));
    }

    static void writePreset (const juce::File& bank, const juce::String& name, double master,
                             std::initializer_list<double> channels, const juce::String& universe = {})
    {
        juce::String text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" "
                "patch=\"2\" name=\""
             << name << "\" algoname=\"Lumora\">\n  <Params>\n"
             << "    <Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n"
             << "    <Param nm=\"Grand Master\" v=\"" << master << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

        int channel = 1;
        for (auto value : channels)
            text << "    <Param nm=\"" << channel++ << "\" v=\"" << value << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

        text << "  </Params>\n" << universe << "</FenwoldPreset>\n";
        ASSERT_TRUE (bank.getChildFile (name + ".prt").replaceWithText (text));
    }

    /** The channel levels printed for universe 0, in the order they arrived. */
    static std::vector<std::vector<int>> levelsOf (const HostRun& run)
    {
        std::vector<std::vector<int>> all;

        for (auto& line : run.fieldsStartingWith ("artnet "))
        {
            if (!line.startsWith ("universe 0: "))
                continue;

            std::vector<int> levels;
            for (auto& token : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (": ", false, false), " ", ""))
                levels.push_back (token.getIntValue());

            all.push_back (levels);
        }

        return all;
    }

    /** The built VST3's path, and the programs the host lists for it (the show's presets). */
    void findPluginAndPrograms()
    {
        const auto vst3 = builtPlugins ("vst3");
        ASSERT_FALSE (vst3.empty());
        plugin = vst3[0].path;

        auto list = runHost ({plugin, "--programs"});
        ASSERT_EQ (list.exitCode, 0) << list.output;
        programs = list.fieldsStartingWith ("program ");
    }

    juce::String plugin;
    juce::StringArray programs;
};

TEST_F (ArtNetShowTest, TheLightsFollowTheShowsPresets)
{
    makeShow();

    // The programs are the presets of the show's bank.
    ASSERT_NO_FATAL_FAILURE (findPluginAndPrograms());
    const int mixed = programs.indexOf ("Mixed");
    const int full = programs.indexOf ("Full");
    ASSERT_GE (mixed, 0) << programs.joinIntoString (", ");
    ASSERT_GE (full, 0) << programs.joinIntoString (", ");

    // The output thread starts 3 s after the first instance; the presets change at 1 s and 5 s, and
    // the host turns the grand master (host parameter 0) down to a half at 6.5 s.
    auto run = runHost ({plugin, "--play", "--realtime", "--signal", "sine:440", "--seconds", "8", "--rate", "48000",
                         "--block", "512", "--program", "1:" + juce::String (mixed), "--program",
                         "5:" + juce::String (full), "--param", "6.5:0:0.5", "--artnet", "4"},
                        60000);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_GT (run.field ("artnet packets").getIntValue(), 10) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter change: Grand Master = 0.5")) << run.output;

    // "Mixed" sets 1, 0.5, 0 and 1; "Full" sets every channel to 1; the grand master then halves
    // them. The grand master stored in "Mixed" (a half) is not applied: a preset never moves it.
    const auto levels = levelsOf (run);
    const auto mixedAt = std::find (levels.begin(), levels.end(), std::vector<int>{255, 127, 0, 255});
    const auto fullAt = std::find (levels.begin(), levels.end(), std::vector<int>{255, 255, 255, 255});
    const auto dimmedAt = std::find (levels.begin(), levels.end(), std::vector<int>{127, 127, 127, 127});
    EXPECT_NE (mixedAt, levels.end()) << run.output;
    EXPECT_NE (fullAt, levels.end()) << run.output;
    EXPECT_NE (dimmedAt, levels.end()) << run.output;
    EXPECT_LT (mixedAt, fullAt) << run.output;
    EXPECT_LT (fullAt, dimmedAt) << run.output;
}

TEST_F (ArtNetShowTest, TheHostMeasuresFromEachBurstToTheLight)
{
    makeFollowShow();

    ASSERT_NO_FATAL_FAILURE (findPluginAndPrograms());
    const int follow = programs.indexOf ("Follow");
    ASSERT_GE (follow, 0) << programs.joinIntoString (", ");

    // Bursts from 4 s on, 600 to 1000 ms apart: at least six of them by 10 s.
    auto run = runHost (
        {plugin, "--light-latency", "--seconds", "10", "--block", "256", "--program", "1:" + juce::String (follow)},
        60000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // "median M ms, p90 P ms, max X ms, count N of O onsets"
    const auto summary = run.field ("light latency");
    auto tokens = juce::StringArray::fromTokens (summary, " ,", "");
    tokens.removeEmptyStrings();
    ASSERT_EQ (tokens.size(), 14) << run.output;
    const int counted = tokens[10].getIntValue(), onsets = tokens[12].getIntValue();
    EXPECT_GE (onsets, 6) << run.output;

    // Every burst lights channel 1 once the light was dark before it, and only after its onset.
    EXPECT_EQ (counted, onsets) << run.output;
    const auto perOnset = run.fieldsStartingWith ("light onset ");
    ASSERT_EQ (perOnset.size(), onsets) << run.output;

    for (const auto& latency : perOnset)
    {
        ASSERT_TRUE (latency.endsWith (" ms")) << run.output;
        EXPECT_GT (latency.getDoubleValue(), 0.0) << run.output;
        EXPECT_LT (latency.getDoubleValue(), 600.0) << run.output;
    }

    const double median = tokens[1].getDoubleValue(), p90 = tokens[4].getDoubleValue(),
                 largest = tokens[7].getDoubleValue();
    EXPECT_GT (median, 0.0) << run.output;
    EXPECT_LE (median, p90) << run.output;
    EXPECT_LE (p90, largest) << run.output;
}

TEST_F (ArtNetShowTest, AVideoLayerLightsThePatchedHeadsAndTheProjectorShowsIt)
{
    makeVideoShow();

    ASSERT_NO_FATAL_FAILURE (findPluginAndPrograms());
    const int split = programs.indexOf ("Split");
    ASSERT_GE (split, 0) << programs.joinIntoString (", ");

    // The output thread starts 3 s after the first instance; "Split" comes at 1 s.
    const auto picture = folders.root().getChildFile ("screen.png");
    auto run = runHost ({plugin, "--play", "--realtime", "--signal", "silence", "--seconds", "6", "--rate", "48000",
                         "--block", "512", "--program", "1:" + juce::String (split), "--artnet", "6", "--screen-png",
                         picture.getFullPathName()},
                        60000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The red layer lights the top head red (1, 0, 0), the blue one the bottom head blue.
    const auto levels = levelsOf (run);
    ASSERT_FALSE (levels.empty()) << run.output;
    EXPECT_NE (std::find (levels.begin(), levels.end(), std::vector<int>{255, 0, 0, 0, 0, 255}), levels.end())
        << run.output;
    EXPECT_EQ (levels.back(), (std::vector<int>{255, 0, 0, 0, 0, 255})) << run.output;

    // The projector window (600 x 450, centred on the 1920 x 1080 screen, a 26-pixel title bar and
    // a 3-pixel border) shows the whole output: red over its upper half, blue over its lower half.
    const auto screen = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (screen.isValid()) << run.output;

    // Kept for a person to look at, where the GUI tests keep their pictures.
    const auto kept = juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output/projector-screen.png");
    kept.getParentDirectory().createDirectory();
    picture.copyFileTo (kept);
    ASSERT_EQ (screen.getWidth(), 1920);
    const int contentTop = 315 + 3 + 26, contentHeight = 450 - 6 - 26;

    struct Probe
    {
        int x, y;
        juce::Colour expected;
    };

    const Probe probes[] = {
        {700, contentTop + contentHeight / 4, juce::Colours::red},
        {960, contentTop + contentHeight / 4, juce::Colours::red},
        {1220, contentTop + 10, juce::Colours::red},
        {700, contentTop + contentHeight * 3 / 4, juce::Colours::blue},
        {1220, contentTop + contentHeight - 10, juce::Colours::blue},
    };

    for (const auto& probe : probes)
    {
        const auto seen = screen.getPixelAt (probe.x, probe.y);
        EXPECT_LE (std::abs (seen.getRed() - probe.expected.getRed()), 8) << probe.x << "," << probe.y;
        EXPECT_LE (std::abs (seen.getGreen() - probe.expected.getGreen()), 8) << probe.x << "," << probe.y;
        EXPECT_LE (std::abs (seen.getBlue() - probe.expected.getBlue()), 8) << probe.x << "," << probe.y;
    }
}
} // namespace
