// The VST2 host control table called in this process, against the plug-in's processor built as a
// host builds it: what each entry does to the live engine, the show manager, the DMX universe's
// switches and the DMX output, the hand-over of bank and preset calls from a host program's thread
// to the message thread, and the calls made while no live instance exists.

#include "plugin/PluginProcessor.h"
#include "plugin/vst2/HostControl.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ShowManager.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include "../platform/SettingsTestSupport.h"
#include "ShowFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using lumora::test::runMessagesUntil;
using Names = std::vector<std::string>;

const HostControlTable& table()
{
    return *hostControlTable();
}

std::string text (const char* name)
{
    return name != nullptr ? std::string (name) : std::string ("(null)");
}

Names showNames()
{
    Names names;
    for (int i = 0; i < table().hostGetShowCount(); ++i)
        names.push_back (text (table().hostGetShowName (i)));
    return names;
}

Names bankNames()
{
    Names names;
    const int count = table().hostGetBankCount();
    for (int i = 0; i < count; ++i)
        names.push_back (text (table().hostGetBankName (i)));
    return names;
}

Names presetNames (const char* bank)
{
    Names names;
    const int count = table().hostGetPresetCount (bank);
    for (int i = 0; i < count; ++i)
        names.push_back (text (table().hostGetPresetName (bank, i)));
    return names;
}

juce::String currentPresetName (CompoundModule& engine)
{
    auto* preset = engine.getCurrentPreset();
    return preset != nullptr ? preset->getBankName() + "/" + preset->getName() : juce::String ("-");
}

class HostControlTableTest : public lumora::test::SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        resetSwitches();
        ShowManager::instance().listShows(); // no shows yet: nothing is known

        // "Stage" (current, two banks), "Zed" (one bank), "alpha" (empty), a hidden folder and a file.
        makeBank ("Stage", "Main", {"Dark", "Mixed", "Full"}, 0);
        makeBank ("Stage", "Extra", {"x1"}, 1);
        makeBank ("Zed", "Only", {"z1", "z2"}, 0);
        ASSERT_TRUE (shows().getChildFile ("alpha").createDirectory());
        ASSERT_TRUE (shows().getChildFile (".Old").createDirectory());
        ASSERT_TRUE (shows().getChildFile ("notes.txt").replaceWithText ("not a show"));
        writeSettingsFile ({{"currentShow", "Stage"}});
    }

    void TearDown() override
    {
        resetSwitches();
        SettingsTest::TearDown();
    }

    /** The process-wide switches the table sets, as the library starts with them. */
    static void resetSwitches()
    {
        DmxUniverse::hostAttached = false;
        DmxUniverse::fadeTime = 0.0f;
        clockSync = true;
    }

    juce::File shows() const { return folders.dataFolder().getChildFile ("Shows"); }

    void makeBank (const juce::String& show, const juce::String& bank, const std::vector<juce::String>& presets,
                   int order)
    {
        ASSERT_TRUE (lumora::test::writeBankOfEmptyPresets (shows().getChildFile (show + "/" + bank), presets, order));
    }

    static bool handlerExists()
    {
        return DmxHandler::visitInstance ([] (DmxHandler&) {});
    }
};

//==============================================================================
TEST_F (HostControlTableTest, ShowsAreListedOnlyOnceAttachedAndLoadByName)
{
    auto p = std::make_unique<PluginAudioProcessor>();
    auto* engine = p->getEngine();
    ASSERT_NE (engine, nullptr);

    // Before hostAttach nothing is listed, and only the current show or "Default Show" load.
    EXPECT_EQ (table().hostGetShowCount(), 0);
    EXPECT_EQ (table().hostGetShowName (0), nullptr);
    EXPECT_FALSE (table().hostLoadShow ("Zed"));
    EXPECT_EQ (text (table().hostGetCurrentShowName()), "Stage");

    int context = 0;
    table().hostAttach (&context);
    EXPECT_TRUE (DmxUniverse::hostAttached.load());
    EXPECT_FALSE (clockSync.load());
    EXPECT_EQ (getSettingInt (Setting::syncPlugin), 1); // cleared in memory only

    EXPECT_EQ (showNames(), (Names{"alpha", "Stage", "Zed"}));
    EXPECT_EQ (table().hostGetShowName (-1), nullptr);
    EXPECT_EQ (table().hostGetShowName (3), nullptr);

    // Banks in bank order, presets in bank order; indices out of range and other names give nothing.
    EXPECT_EQ (bankNames(), (Names{"Main", "Extra"}));
    EXPECT_EQ (presetNames ("Main"), (Names{"Dark", "Mixed", "Full"}));
    EXPECT_EQ (table().hostGetBankName (-1), nullptr);
    EXPECT_EQ (table().hostGetBankName (2), nullptr);
    EXPECT_EQ (table().hostGetPresetName ("Main", 3), nullptr);

    for (const char* other : {"main", "MAIN", "Main ", "", "Zed"})
    {
        SCOPED_TRACE (other);
        EXPECT_EQ (table().hostGetPresetCount (other), 0);
        EXPECT_EQ (table().hostGetPresetName (other, 0), nullptr);
    }

    // The current show again reloads nothing.
    auto* bankBefore = engine->getBanks().front();
    EXPECT_TRUE (table().hostLoadShow ("Stage"));
    EXPECT_EQ (engine->getBanks().front(), bankBefore);

    // A listed show switches; a show made after the listing needs another hostAttach.
    EXPECT_TRUE (table().hostLoadShow ("Zed"));
    EXPECT_EQ (text (table().hostGetCurrentShowName()), "Zed");
    EXPECT_EQ (getSettingText (Setting::currentShow), "Zed");
    EXPECT_EQ (bankNames(), (Names{"Only"}));
    EXPECT_EQ (presetNames ("Only"), (Names{"z1", "z2"}));

    makeBank ("Later", "L", {"l1"}, 0);
    EXPECT_FALSE (table().hostLoadShow ("Later"));
    EXPECT_FALSE (table().hostLoadShow ("zed"));
    table().hostAttach (nullptr);
    EXPECT_EQ (showNames(), (Names{"alpha", "Later", "Stage", "Zed"}));
    EXPECT_TRUE (table().hostLoadShow ("Later"));
    EXPECT_EQ (bankNames(), (Names{"L"}));

    // A show without banks, then "Default Show" (the factory presets).
    EXPECT_TRUE (table().hostLoadShow ("alpha"));
    EXPECT_EQ (table().hostGetBankCount(), 0);
    EXPECT_TRUE (table().hostLoadShow ("Default Show"));
    EXPECT_EQ (bankNames(), (Names{"Factory"}));
}

TEST_F (HostControlTableTest, BadArgumentsAreRefusedWithALogLine)
{
    auto p = std::make_unique<PluginAudioProcessor>();
    auto* engine = p->getEngine();
    ASSERT_NE (engine, nullptr);
    table().hostAttach (nullptr);

    const auto presetBefore = currentPresetName (*engine);
    platform::ScopedLogCapture log;

    // Null and non-UTF-8 names give empty answers and do nothing.
    const char* notUtf8 = "\xff\xfe";
    EXPECT_FALSE (table().hostLoadShow (nullptr));
    EXPECT_FALSE (table().hostLoadShow (notUtf8));
    EXPECT_EQ (table().hostGetPresetCount (nullptr), 0);
    EXPECT_EQ (table().hostGetPresetName (nullptr, 0), nullptr);
    EXPECT_EQ (table().hostGetPresetCount (notUtf8), 0);

    DmxUniverse::fadeTime = 1.0f;
    table().hostLoadPreset (nullptr, "Mixed", 3.0f);
    table().hostLoadPreset ("Main", nullptr, 3.0f);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 1.0f);

    // Fade times that are not finite or below 0 leave the fade and the preset alone.
    for (float fade : {-0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        table().hostLoadPreset ("Main", "Full", fade);

    runMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 1.0f);
    EXPECT_EQ (currentPresetName (*engine), presetBefore);

    // Tempo: only 1 to 999; 0 (a host without a tempo) is left alone quietly.
    auto* info = engine->getHostInfo();
    table().hostSetTempo (140.0f);
    EXPECT_EQ (info->getTempo(), 140.0);

    for (float bpm : {0.0f, -10.0f, 0.5f, 1000.0f, std::numeric_limits<float>::quiet_NaN(),
                      -std::numeric_limits<float>::infinity()})
        table().hostSetTempo (bpm);

    EXPECT_EQ (info->getTempo(), 140.0);
    table().hostSetTempo (1.0f);
    EXPECT_EQ (info->getTempo(), 1.0);
    table().hostSetTempo (999.0f);
    EXPECT_EQ (info->getTempo(), 999.0);

    // Volume: any finite value, which the parameter clamps to its range.
    auto* volume = PluginAudioProcessor::getVolumeParam();
    ASSERT_NE (volume, nullptr);
    table().hostSetVolume (-6.0f);
    EXPECT_FLOAT_EQ (volume->getValue(), -6.0f);
    table().hostSetVolume (std::numeric_limits<float>::quiet_NaN());
    table().hostSetVolume (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (volume->getValue(), -6.0f);
    table().hostSetVolume (100.0f);
    EXPECT_FLOAT_EQ (volume->getValue(), 30.0f);

    // One line for each refused call; tempo 0 is not one.
    const auto lines = log.getLines();
    int refused = 0;
    for (auto& line : lines)
        if (line.startsWith ("Lumora host control: "))
            ++refused;
    EXPECT_EQ (refused, 5 + 2 + 3 + 5 + 2) << lines.joinIntoString ("\n");
}

TEST_F (HostControlTableTest, APresetLoadSetsTheFadeForLaterChangesToo)
{
    auto p = std::make_unique<PluginAudioProcessor>();
    auto* engine = p->getEngine();
    ASSERT_NE (engine, nullptr);

    table().hostLoadPreset ("Main", "Mixed", 2.5f);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 2.5f);
    EXPECT_TRUE (runMessagesUntil ([&] { return currentPresetName (*engine) == "Main/Mixed"; }, 2000));

    // The next change from elsewhere (the editor's bank and preset lists) fades the same.
    ShowManager::instance().loadBankAndPreset ("Main", "Full");
    EXPECT_TRUE (runMessagesUntil ([&] { return currentPresetName (*engine) == "Main/Full"; }, 2000));
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 2.5f);

    // Names that match nothing change only the fade time; a fade of 0 cuts.
    table().hostLoadPreset ("Main", "Nothing", 0.0f);
    table().hostLoadPreset ("main", "Dark", 0.0f);
    runMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 0.0f);
    EXPECT_EQ (currentPresetName (*engine), "Main/Full");

    table().hostLoadPreset ("Extra", "x1", 0.0f);
    EXPECT_TRUE (runMessagesUntil ([&] { return currentPresetName (*engine) == "Extra/x1"; }, 2000));
}

TEST_F (HostControlTableTest, TheDmxOutputIsSuspendedAndResumedAndTheUsbStateRead)
{
    auto p = std::make_unique<PluginAudioProcessor>();
    auto* handler = DmxHandler::getInstance();

    EXPECT_EQ (table().hostIsUsbInterfaceFound(), 0);
    handler->detectedSerial = 1234;
    EXPECT_EQ (table().hostIsUsbInterfaceFound(), 1234);
    handler->detectedSerial = 0;

    table().hostSuspendDmxOutput();
    EXPECT_TRUE (handler->outputSuspended.load());
    table().hostSuspendDmxOutput();
    table().hostResumeDmxOutput();
    EXPECT_FALSE (handler->outputSuspended.load());
}

TEST_F (HostControlTableTest, FromAHostThreadBanksAndPresetsAreReachedOnTheMessageThread)
{
    auto p = std::make_unique<PluginAudioProcessor>();
    auto* engine = p->getEngine();
    ASSERT_NE (engine, nullptr);

    // The host program's thread waits while this (the message) thread runs its messages.
    std::atomic<bool> done{false};
    Names banks, presets, zedBanks;
    bool loaded = false;

    std::thread host (
        [&]
        {
            table().hostAttach (nullptr);
            banks = bankNames();
            presets = presetNames ("Main");
            table().hostLoadPreset ("Main", "Full", 1.5f);
            loaded = table().hostLoadShow ("Zed");
            zedBanks = bankNames();
            done = true;
        });

    const bool finished = runMessagesUntil ([&] { return done.load(); }, 20000);
    host.join();
    ASSERT_TRUE (finished);

    EXPECT_EQ (banks, (Names{"Main", "Extra"}));
    EXPECT_EQ (presets, (Names{"Dark", "Mixed", "Full"}));
    EXPECT_TRUE (loaded);
    EXPECT_EQ (zedBanks, (Names{"Only"}));
    EXPECT_EQ (ShowManager::instance().getCurrentShowName(), "Zed");
    EXPECT_EQ (DmxUniverse::fadeTime.load(), 1.5f);

    // A message thread that does not answer: the call gives up after about 2 s with an empty answer.
    int count = -1;
    const auto start = juce::Time::getMillisecondCounter();
    std::thread stalled ([&] { count = table().hostGetBankCount(); });
    stalled.join();
    const auto waited = juce::Time::getMillisecondCounter() - start;

    EXPECT_EQ (count, 0);
    EXPECT_GE (waited, (juce::uint32) hostControlWaitMs - 50);

    // The late work still runs once the message thread turns, and harms nothing.
    runMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (bankNames(), (Names{"Only"}));
}

TEST_F (HostControlTableTest, WithoutALiveInstanceTheEntriesDoNothing)
{
    auto checkEmpty = [this]
    {
        table().hostAttach (nullptr);
        EXPECT_EQ (showNames(), (Names{"alpha", "Stage", "Zed"})); // the folder listing needs no engine
        EXPECT_EQ (table().hostGetBankCount(), 0);
        EXPECT_EQ (table().hostGetBankName (0), nullptr);
        EXPECT_EQ (table().hostGetPresetCount ("Main"), 0);
        EXPECT_EQ (table().hostGetPresetName ("Main", 0), nullptr);
        EXPECT_FALSE (table().hostLoadShow ("Zed"));
        EXPECT_FALSE (table().hostLoadShow ("Default Show"));
        table().hostLoadPreset ("Main", "Full", 2.0f);
        table().hostSetTempo (100.0f);
        table().hostSetVolume (3.0f);

        // No DMX output is started for these calls.
        EXPECT_EQ (table().hostIsUsbInterfaceFound(), 0);
        table().hostSuspendDmxOutput();
        table().hostResumeDmxOutput();
        EXPECT_FALSE (handlerExists());
    };

    // No instance at all.
    ASSERT_FALSE (handlerExists());
    checkEmpty();

    // A later instance left after the live one went.
    auto live = std::make_unique<PluginAudioProcessor>();
    auto later = std::make_unique<PluginAudioProcessor>();
    ASSERT_TRUE (handlerExists());
    table().hostSuspendDmxOutput();
    live.reset();
    ASSERT_FALSE (handlerExists());
    checkEmpty();
    later.reset();

    // The next live instance starts with its output running.
    auto next = std::make_unique<PluginAudioProcessor>();
    ASSERT_NE (next->getEngine(), nullptr);
    DmxHandler::visitInstance ([] (DmxHandler& handler) { EXPECT_FALSE (handler.outputSuspended.load()); });
    EXPECT_EQ (bankNames(), (Names{"Main", "Extra"}));
}
} // namespace
