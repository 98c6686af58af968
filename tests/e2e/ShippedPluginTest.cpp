// The shipped plug-ins in the project's host, as a user's DAW runs them: the built-in algorithm on
// the host's audio, the host parameters and programs of the factory show, the state chunk, later
// instances, starting again in the same process, and the editor's saved size.

#include "HostRun.h"
#include "PluginList.h"

#include "TempFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
/** The names of the PARAM children of one list of the built-in preferences text. */
juce::StringArray preferenceNames (const char* listTag)
{
    juce::StringArray names;
    auto prefs = juce::parseXML (juce::File (LUMORA_PREFS_FILE));

    if (prefs != nullptr)
        if (auto* list = prefs->getChildByName (listTag))
            for (auto* param : list->getChildWithTagNameIterator ("PARAM"))
                names.add (param->getStringAttribute ("name"));

    return names;
}

/**
    The plug-in's own state chunk inside what the host stored: a VST3 host keeps it base64-encoded
    in its "VC2!" document, a VST2 host inside an fxb/fxp record; the chunk is a preset document.
*/
std::unique_ptr<juce::XmlElement> presetInState (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return nullptr;

    if (bytes.getSize() > 8 && std::memcmp (bytes.getData(), "VC2!", 4) == 0)
    {
        auto document =
            juce::parseXML (juce::String::fromUTF8 ((const char*) bytes.getData() + 8, (int) bytes.getSize() - 8));
        if (document == nullptr || document->getChildByName ("IComponent") == nullptr)
            return nullptr;

        juce::MemoryBlock component;
        if (!component.fromBase64Encoding (document->getChildByName ("IComponent")->getAllSubText()))
            return nullptr;

        bytes = component;
    }

    // The record around the chunk holds zero bytes, so the chunk is found in the raw bytes.
    const std::string raw ((const char*) bytes.getData(), bytes.getSize());
    const std::string closing = "</FenwoldPreset>";
    const auto start = raw.find ("<FenwoldPreset");
    const auto end = raw.find (closing);

    if (start == std::string::npos || end == std::string::npos || end < start)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (raw.data() + start, (int) (end + closing.size() - start)));
}

class ShippedPluginTest : public lumora::test::TempFolderTest, public testing::WithParamInterface<BuiltPlugin>
{
protected:
    juce::String path() const { return juce::String (GetParam().path); }

    /** The plug-in and the play options of a short run at 48 kHz. */
    juce::StringArray playArgs (const juce::String& signal, const juce::String& seconds = "0.5") const
    {
        return {path(), "--play", "--signal", signal, "--seconds", seconds, "--rate", "48000", "--block", "512"};
    }
};

TEST_P (ShippedPluginTest, PublishesTheParametersAndProgramsOfTheBuiltInShow)
{
    auto run = runHost ({path(), "--params", "--programs"});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto names = run.fieldsStartingWith ("parameter ");
    const auto order = preferenceNames ("PARAMORDER");
    const auto hidden = preferenceNames ("HIDDENPARAMS");
    ASSERT_FALSE (order.isEmpty());
    ASSERT_GE (names.size(), order.size()) << run.output;

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (names[i], order[i]) << "host parameter " << i;

    for (auto& name : hidden)
        EXPECT_FALSE (names.contains (name)) << name << " is hidden";

    EXPECT_EQ (run.field ("programs"), "3");
    auto programs = run.fieldsStartingWith ("program ");
    programs.sort (false);
    EXPECT_EQ (programs, juce::StringArray ({"Blackout", "Full", "Warm"})) << run.output;
}

TEST_P (ShippedPluginTest, BelowTheCeilingAudioComesOutAsItWentInAtTheReportedLatency)
{
    for (const char* channels : {"1", "2"})
    {
        for (const char* signal : {"sine:440", "impulse"})
        {
            auto args = playArgs (signal);
            args.addArray ({"--channels", channels, "--expect-passthrough", "--tolerance", "0.00001"});
            auto run = runHost (args);

            EXPECT_EQ (run.exitCode, 0) << channels << " channel(s), " << signal << "\n" << run.output;
            EXPECT_GE (run.field ("latency").getIntValue(), 64) << run.output;
        }
    }
}

TEST_P (ShippedPluginTest, OncePlayingTheAudioThreadTouchesNoHeap)
{
    // The host counts the allocations made on its audio thread inside processBlock after the
    // first second. MIDI clock runs throughout; a note and a controller come in the first second
    // and again in the counted time.
    auto args = playArgs ("sine:440", "3");
    args.addArray ({"--midi-clock", "120", "--midi", "note:0.5:60:100:0.2", "--midi", "cc:0.6:7:90", "--midi",
                    "note:1.5:62:100:0.2", "--midi", "cc:1.6:7:80"});
    auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto allocations = run.field ("audio allocations after the first second");
    ASSERT_TRUE (allocations.isNotEmpty()) << run.output;

    if (juce::String (GetParam().format) == "vst")
    {
        EXPECT_EQ (allocations, "0") << run.output;
    }
    else
    {
        // JUCE's VST3 wrapper (7.0.5) copies its input channel map by value in every process
        // call: one small allocation a block, before the processor runs. The processor's own
        // path allocates nothing (the VST2 above, and the in-process processor test).
        const int countedBlocks = 3 * 48000 / 512 + 1 - (48000 + 511) / 512;
        EXPECT_LE (allocations.getIntValue(), countedBlocks) << run.output;
    }
}

TEST_P (ShippedPluginTest, ASecondInstancePassesAudioAndMidiThroughUntouched)
{
    auto args = playArgs ("noise");
    args.addArray ({"--instances", "2", "--midi", "note:0.1:60:100:0.2", "--midi", "cc:0.2:7:90", "--midi",
                    "program:0.3:1", "--midi-clock", "120", "--expect-passthrough"});
    auto run = runHost (args);

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.field ("difference from input"), "0");
    EXPECT_EQ (run.field ("latency"), "0");
}

TEST_P (ShippedPluginTest, StartsAgainAfterEveryInstanceHasGone)
{
    // Every first instance runs the start-up script, also when the host has unloaded the library
    // in between (hosts do when the last instance goes): the script logs each run.
    const auto log = folders.dataFolder().getChildFile ("startup.log");
    const auto script = folders.dataFolder().getChildFile ("Macros/System/Startup.py");
    ASSERT_TRUE (script.getParentDirectory().createDirectory());
    ASSERT_TRUE (script.replaceWithText ("import _DmxApi\nwith open(" + log.getFullPathName().quoted() +
                                         ", 'a') as f:\n    f.write('%d\\n' % _DmxApi.GetMaxNumCh())\n"));

    for (const char* instances : {"1", "2"})
    {
        ASSERT_TRUE (log.deleteFile());
        auto args = playArgs ("sine:440");
        args.addArray (
            {"--instances", instances, "--recreate", "--expect-passthrough", "--tolerance", "0.00001", "--params"});
        auto run = runHost (args);

        EXPECT_EQ (run.exitCode, 0) << instances << " instance(s)\n" << run.output;
        EXPECT_EQ (run.field ("recreated"), juce::String (instances) + " instance(s)");

        juce::StringArray runs;
        log.readLines (runs);
        runs.removeEmptyStrings();
        EXPECT_FALSE (run.output.contains ("scripting is unavailable")) << run.output;
        EXPECT_GE (runs.size(), 2) << run.output;
        EXPECT_EQ (runs.size(), run.fieldsStartingWith ("ZARN Python Version").size()) << run.output;

        // The live instance is the first one; a later one publishes nothing and adds no latency.
        if (juce::String (instances) == "1")
            EXPECT_NE (run.field ("parameters"), "0") << run.output;
        else
            EXPECT_EQ (run.field ("latency"), "0") << run.output;
    }
}

TEST_P (ShippedPluginTest, TheStateChunkIsThePresetAndFollowsAProgramChange)
{
    auto list = runHost ({path(), "--programs"});
    const int warm = list.fieldsStartingWith ("program ").indexOf ("Warm");
    ASSERT_GE (warm, 0) << list.output;

    const auto state = folders.root().getChildFile ("state.xml");
    auto args = playArgs ("sine:440", "1");
    args.addArray ({"--realtime", "--program", "0.2:" + juce::String (warm), "--state", state.getFullPathName()});
    auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    auto xml = presetInState (state);
    ASSERT_NE (xml, nullptr) << state.loadFileAsString();
    EXPECT_EQ (xml->getTagName(), "FenwoldPreset");

    // Preset "Warm" sets DMX channels 1 and 2 to 1 and 0.5.
    std::map<juce::String, double> values;
    if (auto* params = xml->getChildByName ("Params"))
        for (auto* param : params->getChildWithTagNameIterator ("Param"))
            if (!values.count (param->getStringAttribute ("nm")))
                values[param->getStringAttribute ("nm")] = param->getDoubleAttribute ("v");

    EXPECT_DOUBLE_EQ (values["1"], 1.0);
    EXPECT_DOUBLE_EQ (values["2"], 0.5);
}

TEST_P (ShippedPluginTest, TheEditorOpensAtItsSavedSize)
{
    // Without a saved size, 1200 x 700.
    auto run = runHost ({path(), "--editor"});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.field ("editor"), "1200x700");

    // A saved size below 800 x 600 opens at 800 x 600.
    const auto settingsFile = folders.configFolder().getChildFile ("Lumora.settings");
    ASSERT_TRUE (folders.configFolder().createDirectory());
    ASSERT_TRUE (
        settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                      "  <VALUE name=\"width\" val=\"640\"/>\n  <VALUE name=\"height\" val=\"480\"/>\n"
                                      "</PROPERTIES>\n"));
    run = runHost ({path(), "--editor"});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.field ("editor"), "800x600");
}

/** Where pictures for a person go: $LUMORA_TEST_OUTPUT_DIR, or "gui-output" in the working folder. */
juce::File testOutputFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("LUMORA_TEST_OUTPUT_DIR", {});
    const auto folder = fromEnvironment.isNotEmpty()
                            ? juce::File (fromEnvironment)
                            : juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output");
    folder.createDirectory();
    return folder;
}

TEST_P (ShippedPluginTest, TheEditorShowsTheMainViewWithItsAreas)
{
    // The default colours: base 0x303848 and contrast 1.4 give the dark shade base / 1.4.
    const auto dark = juce::Colour::fromRGB (0x30 * 10 / 14, 0x38 * 10 / 14, 0x48 * 10 / 14);

    struct Case
    {
        const char* size;
        int width, height;
        int columnWidth;
    };

    // The top row keeps 400 px at both heights; the tabbed column is 483 px wide at 1200 and
    // keeps its 400 px at 800.
    for (const auto& c : {Case{"1200x700", 1200, 700, 483}, Case{"800x600", 800, 600, 400}})
    {
        SCOPED_TRACE (c.size);
        const auto picture =
            testOutputFolder().getChildFile (juce::String ("host-editor-") + GetParam().format + "-" +
                                             (GetParam().instrument ? "instrument-" : "effect-") + c.size + ".png");
        // Opened at the size the settings remember.
        const auto settingsFile = folders.configFolder().getChildFile ("Lumora.settings");
        ASSERT_TRUE (folders.configFolder().createDirectory());
        ASSERT_TRUE (settingsFile.replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"width\" val=\"" +
            juce::String (c.width) + "\"/>\n  <VALUE name=\"height\" val=\"" + juce::String (c.height) +
            "\"/>\n</PROPERTIES>\n"));

        auto run = runHost ({path(), "--editor-png", picture.getFullPathName()});
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The picture is read back from the X server, so it shows what the OpenGL path painted
        // (unless the run asks for software drawing, as the sanitizer runs do).
        const bool openGL = juce::SystemStats::getEnvironmentVariable ("LUMORA_EDITOR_GL", {}) != "0";
        EXPECT_TRUE (run.output.contains (openGL ? "The editor draws through OpenGL" : "The editor draws in software"))
            << run.output;
        EXPECT_EQ (run.field ("editor"), c.size);
        EXPECT_EQ (run.field ("editor png"), picture.getFullPathName());

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << picture.getFullPathName();
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), c.height);

        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
                   std::abs (a.getBlue() - b.getBlue()) <= 2;
        };

        // The status strip under the tabs, in the dark shade.
        EXPECT_TRUE (near (image.getPixelAt (c.columnWidth / 2, 385), dark))
            << image.getPixelAt (c.columnWidth / 2, 385).toDisplayString (false);

        // The split bars: one colour (the accent) across the row and down the column's edge,
        // unlike the areas they part.
        const auto bar = image.getPixelAt (c.width / 2, 403);
        EXPECT_TRUE (near (image.getPixelAt (c.columnWidth + 3, 200), bar));
        EXPECT_FALSE (near (image.getPixelAt (c.columnWidth + 100, 200), bar));
        EXPECT_FALSE (near (image.getPixelAt (c.width / 2, 550), bar));
        EXPECT_FALSE (near (image.getPixelAt (c.columnWidth / 2, 200), bar));
    }
}

TEST_P (ShippedPluginTest, AKnobDraggedInTheEditorIsAGestureTheHostSees)
{
    // The Master knob: the first row under the logo in the common controls, the right-hand 200 px
    // of the editor at its first size (1200 x 700). Dragged left and down with the real pointer,
    // it goes down from its full level.
    auto run = runHost ({path(), "--editor-drag", "1100,90,-80,40"});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto begin = run.output.indexOf ("gesture begin: Grand Master");
    const auto end = run.output.indexOf ("gesture end: Grand Master");
    EXPECT_GE (begin, 0) << run.output;
    EXPECT_GT (end, begin) << run.output;

    const auto changed = run.field ("changed");
    ASSERT_TRUE (changed.startsWith ("Grand Master = ")) << run.output;
    const auto level = changed.fromFirstOccurrenceOf ("= ", false, false).getFloatValue();
    EXPECT_GT (level, 0.0f) << changed;
    EXPECT_LT (level, 1.0f) << changed;
}

TEST_P (ShippedPluginTest, AChoiceDraggedInTheEditorIsAGestureTheHostSees)
{
    // The "Perform" tab (its tab at 172,17), then the Autoplay choice at the foot of the bank
    // column dragged up from "OFF" to a later entry.
    auto run = runHost ({path(), "--editor-drag", "172,17,0,0", "--editor-drag", "37,320,0,-50"});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto begin = run.output.indexOf ("gesture begin: Autoplay Bank");
    const auto end = run.output.indexOf ("gesture end: Autoplay Bank");
    EXPECT_GE (begin, 0) << run.output;
    EXPECT_GT (end, begin) << run.output;

    const auto changed = run.field ("changed");
    ASSERT_TRUE (changed.startsWith ("Autoplay Bank = ")) << run.output;
    EXPECT_NE (changed, "Autoplay Bank = OFF") << changed;
}

TEST_P (ShippedPluginTest, ANoteThroughTheHostShowsInTheStatusStrip)
{
    // Played with the editor open, a note-on reaches the remote display of the status strip (under
    // the tabs, 0..483 x 360..400 at 1200 x 700) as "Note 60:100 (Ch 1)" in green; the text
    // itself is checked in process, here that it shows where a user sees it. Notes are played
    // every fifth of a second, 62 and 60 in turn (a text that does not change is not shown again):
    // each one shows its text for another 1.5 s, so however late a loaded machine shows the first,
    // the picture taken after the last has one.
    const auto picture = testOutputFolder().getChildFile (juce::String ("host-note-") + GetParam().format + "-" +
                                                          (GetParam().instrument ? "instrument" : "effect") + ".png");
    const juce::TemporaryFile script (".txt");
    juce::String steps;

    for (int i = 0; i < 10; ++i)
        steps << "note " << (i % 2 == 0 ? 62 : 60) << " 100\nwait 0.2\n";

    steps << "png " << picture.getFullPathName() << "\n";
    ASSERT_TRUE (script.getFile().replaceWithText (steps));

    auto run = runHost ({path(), "--editor-script", script.getFile().getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid()) << picture.getFullPathName();

    int left = image.getWidth(), right = -1;

    for (int y = 360; y < 400; ++y)
        for (int x = 0; x < 483; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getGreen() > 160 && c.getRed() < 120 && c.getBlue() < 120)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }

    // The text is about 125 px wide, centred in the strip.
    EXPECT_GT (right - left, 90) << picture.getFullPathName();
    EXPECT_LT (std::abs ((left + right) / 2 - 256), 40) << left << ".." << right;
}

std::string testName (const testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.format + (info.param.instrument ? "_instrument" : "_effect");
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, ShippedPluginTest, testing::ValuesIn (builtPlugins()), testName);
} // namespace
