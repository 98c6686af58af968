/*
 * Checks how settings travel between memory and the settings file, and what comes back for
 * missing, malformed or out-of-range text. A change made with setSetting is visible to the getters
 * at once and reaches the disk later, by the save timer or by releaseSettings. The tests read it
 * back through the typed getters or straight from the XML on disk. Since the holder opens the file
 * on first use, a test that prepares a file writes it before it touches a setting.
 */
#include "NestedXml.h"
#include "SettingsTestSupport.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using lumora::test::runMessagesUntil;
using lumora::test::SettingsTest;

//==============================================================================
TEST_F (SettingsTest, EveryKeyHasItsDefault)
{
    // Every key of the settings file with the value a file without it gives.
    const std::map<juce::String, juce::var> expected{
        {"useMidiClock", 0},
        {"midiCh", 0},
        {"midiBankCh", 15},
        {"midiBankLo", 0},
        {"midiBankHi", 127},
        {"midiPresetCh", 16},
        {"midiPresetLo", 0},
        {"midiPresetHi", 127},
        {"currentShow", ""},
        {"mediaFolder", ""},
        {"mediaWinTip", 0},
        {"mediaImportDir", ""},
        {"width", 1200},
        {"height", 700},
        {"guiContrast", 1.4},
        {"guiColour", (juce::int64) 0xFF303848},
        {"visOn", 1},
        {"cwidth", 480.0},
        {"vwidth", 500.0},
        {"vsplit", 0.5},
        {"faderw", 34.0},
        {"hideUnused", 0},
        {"fxEngineRefresh", 20},
        {"fxEngineVideoRes", 4},
        {"vis3D", 1},
        {"visSmIcons", 0},
        {"perfPanelMidiCh", 14},
        {"perfPanelRows", 8},
        {"perfPanelCols", 16},
        {"perfPanelOrigin", 0},
        {"perfPanelMidiDelay", 15.0},
        {"perfPanelVelocityOff", 0.0},
        {"perfPanelVelocityActive", 2.0},
        {"syncPlugin", 1},
        {"tapTempoCh", 0},
        {"tapTempoCc", 0},
        {"midiFadeCh", 0},
        {"midiFadeCc", 0},
        {"midiFadeOnCh", 0},
        {"midiFadeOnCc", 0},
        {"audioLevelCh", 0},
        {"audioLevelCc", 0},
        {"tapTempoKey", ""},
        {"midiFadeOnKey", ""},
        {"nextBankKey", ""},
        {"prevBankKey", ""},
        {"nextPresetKey", ""},
        {"prevPresetKey", ""},
    };

    // Finds keys listed twice, and through the size check at the end also keys expected here but
    // gone from the table. With the look-up below, the two lists have to match both ways, so a new
    // setting needs a row in both.
    std::set<juce::String> seen;

    for (const auto& row : settingTable())
    {
        SCOPED_TRACE (row.key);
        const auto it = expected.find (row.key);
        ASSERT_NE (it, expected.end()) << "unexpected key";
        EXPECT_TRUE (seen.insert (row.key).second) << "key listed twice";
        // No file exists in this test, so the values read below can come from nothing but the
        // defaults.
        EXPECT_FALSE (hasSetting (row.id));

        switch (row.kind)
        {
            case SettingKind::integer:
                EXPECT_EQ (getSettingInt (row.id), (int) it->second);
                break;
            case SettingKind::number:
                EXPECT_DOUBLE_EQ (getSettingDouble (row.id), (double) it->second);
                break;
            case SettingKind::text:
                EXPECT_EQ (getSettingText (row.id), it->second.toString());
                break;
            case SettingKind::colour:
                // The colour is held as a 64-bit number because 0xFF303848 is 4281350216, more
                // than a signed 32-bit int can hold; the casts then keep its low 32 bits.
                EXPECT_EQ (readGuiColour(), (juce::uint32) (juce::int64) it->second);
                break;
        }
    }

    EXPECT_EQ (seen.size(), expected.size());

    // Reading defaults writes nothing.
    releaseSettings();
    // Releasing writes out pending changes, so a file here would mean that a read had counted as a
    // change.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsTest, FileLiesInTheSettingsFolder)
{
    EXPECT_EQ (getUserSettings().getFile(), settingsFile());

    // The open holder keeps the path it was made with; it has to go before a changed variable can
    // have an effect.
    releaseSettings();
    folders.unsetVariable ("LUMORA_CONFIG_DIR");
    EXPECT_EQ (getUserSettings().getFile(), folders.home().getChildFile (".config/Lumora/Lumora.settings"));
}

TEST_F (SettingsTest, ChangesReachTheFileOnlyAfterTheDelay)
{
    writeSettingsFile ({{"currentShow", "Spring Tour"}});
    EXPECT_EQ (getSettingText (Setting::currentShow), "Spring Tour");

    setSetting (Setting::currentShow, "Autumn Tour");
    EXPECT_EQ (getSettingText (Setting::currentShow), "Autumn Tour");
    // The getter already gives the new value while the file still holds the old one, so the change
    // is waiting in memory.
    EXPECT_EQ (valueOnDisk ("currentShow"), juce::String ("Spring Tour"));

    // The save timer is due 3000 ms after the change; allow for a slow machine.
    EXPECT_TRUE (
        runMessagesUntil ([this] { return valueOnDisk ("currentShow") == juce::String ("Autumn Tour"); }, 15000));
    EXPECT_FALSE (getUserSettings().needsToBeSaved());
}

TEST_F (SettingsTest, ReleaseWritesPendingChangesAtOnceAsXml)
{
    setSetting (Setting::width, 1600);
    // The key is put together at run time and must reach the same setting as Setting::tapTempoCh,
    // which is read back below.
    setSetting ("tapTempo" + juce::String ("Ch"), 3);
    releaseSettings();

    // Reads the file without going through the settings holder, so what is found here was written
    // by releaseSettings.
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    EXPECT_EQ (valueOnDisk ("width"), juce::String ("1600"));

    // The next use opens the file again.
    EXPECT_EQ (getSettingInt (Setting::width), 1600);
    EXPECT_EQ (getSettingInt (Setting::tapTempoCh), 3);
}

TEST_F (SettingsTest, ReadsAHandWrittenFile)
{
    writeSettingsFile ({{"midiCh", "3"},
                        {"guiContrast", "2"},
                        {"guiColour", "4281350216"},
                        {"fxEngineVideoRes", "1"},
                        {"vsplit", "0.25"},
                        {"tapTempoKey", "ctrl + T"}});

    EXPECT_EQ (getSettingInt (Setting::midiCh), 3);
    // This key is not in the file: a file with some keys still leaves the others at their
    // defaults.
    EXPECT_EQ (getSettingInt (Setting::midiBankCh), 15);
    EXPECT_DOUBLE_EQ (getSettingDouble (Setting::guiContrast), 2.0);
    EXPECT_EQ (readGuiColour(), 0xFF303848u);
    // The file says 1, but the lowest resolution the reader gives is 3.
    EXPECT_EQ (readFxEngineVideoRes(), 3);
    EXPECT_DOUBLE_EQ (getSettingDouble (Setting::vsplit), 0.25);
    EXPECT_EQ (getSettingText (Setting::tapTempoKey), "ctrl + T");
}

TEST_F (SettingsTest, GuiColourKeepsTheLow32Bits)
{
    struct Case
    {
        const char* text;
        juce::uint32 expected;
    };

    // -13617080 plus 4294967296 is 4281350216, so both spellings give one colour. 99999999999 is
    // 0x174876E7FF, and dropping the bits above the low 32 leaves 0x4876E7FF. Text that yields no
    // 64-bit number gives the default, 0xFF303848.
    const Case cases[] = {
        {"4281350216", 0xFF303848u}, // above the largest signed 32-bit int
        {"-13617080", 0xFF303848u},  // the same colour written as a signed 32-bit int
        {"-1", 0xFFFFFFFFu},
        {"0", 0x00000000u},
        {"16777215", 0x00FFFFFFu},
        {"  4281350216 ", 0xFF303848u},
        {"99999999999", 0x4876E7FFu}, // wider than 32 bits: the low 32 bits
        {"", 0xFF303848u},
        {"garbage", 0xFF303848u},
        {"99999999999999999999999", 0xFF303848u}, // no 64-bit number either
    };

    for (const auto& c : cases)
    {
        setSetting (Setting::guiColour, juce::String (c.text));
        EXPECT_EQ (readGuiColour(), c.expected) << '"' << c.text << '"';
    }
}

TEST_F (SettingsTest, VideoResolutionStaysInsideTheResolutionTable)
{
    EXPECT_EQ (readFxEngineVideoRes(), 4);

    // Numbers are pulled into the range 3 to 8, so 1 gives 3 and 9 gives 8. Text without a number
    // is not pulled to a limit but gives the default, 4.
    const std::pair<const char*, int> cases[] = {
        {"1", 3}, {"0", 3}, {"-7", 3}, {"3", 3}, {"5", 5}, {"8", 8}, {"9", 8}, {"1000", 8}, {"abc", 4}, {"", 4},
    };

    for (const auto& [text, expected] : cases)
    {
        setSetting (Setting::fxEngineVideoRes, juce::String (text));
        EXPECT_EQ (readFxEngineVideoRes(), expected) << '"' << text << '"';
    }
}

TEST_F (SettingsTest, MalformedValuesGiveTheDefault)
{
    // The key exists but its text is empty, which counts the same as a missing key.
    setSetting (Setting::guiContrast, "");
    EXPECT_DOUBLE_EQ (getSettingDouble (Setting::guiContrast), 1.4);
    setSetting (Setting::guiContrast, "strong");
    EXPECT_DOUBLE_EQ (getSettingDouble (Setting::guiContrast), 1.4);

    setSetting (Setting::midiBankCh, "abc");
    EXPECT_EQ (getSettingInt (Setting::midiBankCh), 15);
    // Too large for an int: the default is used, not the largest int.
    setSetting (Setting::midiBankCh, "99999999999");
    EXPECT_EQ (getSettingInt (Setting::midiBankCh), 15);

    // The number at the start counts, as C's "%d" reads it.
    setSetting (Setting::width, "1024.0");
    EXPECT_EQ (getSettingInt (Setting::width), 1024);
    setSetting (Setting::width, " 800px");
    EXPECT_EQ (getSettingInt (Setting::width), 800);
}

TEST_F (SettingsTest, LearnKeysDefaultPerReader)
{
    // A missing "tapTempoCh" reads as 0 in the DMX universe and as -1 in the MIDI learn panel.
    EXPECT_EQ (getSettingInt (Setting::tapTempoCh), 0);
    // A default passed by the caller takes the place of the table's 0 when the key is missing.
    EXPECT_EQ (getSettingInt ("tapTempo" + juce::String ("Ch"), learnPanelMissingAssignment), -1);

    // Keys are compared with case.
    setSetting ("TapTempoCh", 5);
    EXPECT_EQ (getSettingInt (Setting::tapTempoCh), 0);
}

TEST_F (SettingsTest, AnUnreadableFileIsKeptAside)
{
    // Text that is no XML at all, and XML nested far deeper than the reading thread's stack allows.
    const juce::String unreadable[] = {"not a settings file",
                                       "<PROPERTIES>" + lumora::test::nestedElements (lumora::test::hostileDepth) +
                                           "</PROPERTIES>"};

    for (const auto& text : unreadable)
    {
        // The second text is huge, so the trace shows just its start.
        SCOPED_TRACE (text.substring (0, 40));
        // Needed in each round, because the end of the loop deletes the folder.
        ASSERT_TRUE (folders.configFolder().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (text));

        platform::ScopedLogCapture log;
        // The first use of the settings opens the broken file; the change made here then has to be
        // saved into a new one.
        setSetting (Setting::height, 900);
        releaseSettings();

        EXPECT_TRUE (log.contains ("cannot read"));
        // The old text must survive unchanged beside the new file, so that settings someone could
        // still rescue by hand are not overwritten.
        EXPECT_EQ (settingsFile().getSiblingFile ("Lumora.settings.unreadable").loadFileAsString(), text);
        EXPECT_EQ (valueOnDisk ("height"), juce::String ("900"));
        // Also removes the copy set aside, so the next round cannot pass on this round's copy.
        ASSERT_TRUE (folders.configFolder().deleteRecursively());
    }
}

} // namespace
