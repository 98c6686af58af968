// The universe's channel-modifier profiles: the list commands, the modified rule and publishing to
// the output thread's modifier table.

#include "dmx/config/DmxConfig.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/graph/CompoundModule.h"
#include "platform/Locks.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The override flag is what makes the result count as modified, not the value, so overrideOf (0)
// still differs from a neutral modifier.
DmxChMod overrideOf (int value)
{
    DmxChMod mod;
    mod.setOverrideOn (true);
    mod.setOverrideVal (value);
    return mod;
}

// The full range 0..255 is neutral, so a test that needs a modified entry has to narrow at least
// one end, as rangeOf (5, 255) does.
DmxChMod rangeOf (int low, int high)
{
    DmxChMod mod;
    mod.setMinVal (low);
    mod.setMaxVal (high);
    return mod;
}

/** A universe in a root compound whose show folder exists. */
class ChModPresetsTest : public lumora::test::TempFolderTest
{
protected:
    // The handler reference is taken before the universe is created, and TearDown gives it back
    // after the universe is deleted, so it covers the universe's whole life. A failed ASSERT here
    // makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        DmxHandler::addReference();
        DmxHandler::getInstance();
        universe = dynamic_cast<DmxUniverse*> (root.addModule (DmxUniverse::typeId, {}));
        ASSERT_NE (universe, nullptr);

        // Renaming a profile saves the config file, so the show folder has to exist on disk before
        // the commands run.
        const auto show = folders.root().getChildFile ("Show");
        ASSERT_TRUE (show.createDirectory());
        root.setShowFolder (show.getFullPathName());
        resetTable();
    }

    void TearDown() override
    {
        // This needs the pointer while the universe still exists, so it comes before
        // deleteAllModules, which leaves the pointer dangling.
        DmxUniverse::clearLastConstructed (universe);
        root.deleteAllModules();
        resetTable();
        DmxHandler::release();
    }

    // The modifier table is static and outlives the fixture. Clearing it on both sides of a test
    // keeps profiles published by one test out of the channel lists that the next one compares.
    static void resetTable()
    {
        const juce::ScopedLock lock (platform::channelTableLock());

        for (auto& mod : DmxHandler::table().chMods)
            mod.reset();
    }

    /** Adds a profile with the given modifiers (through the edited profile, as the tweak panel does). */
    void addProfile (const juce::String& name, const std::map<int, DmxChMod>& modifiers)
    {
        // Adding only appends an empty profile to the list. The forced selection then makes it the
        // edited one, so the modifiers below go into it and not into the profile selected before.
        DmxUniverse::addChModPreset (*universe, name);
        ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, name, true));

        for (const auto& [channel, mod] : modifiers)
            universe->setChannelChMod (channel, mod);

        // The edits above live only in the edited profile until this call copies them into the
        // list. Storing goes by name, so calling addProfile twice with one name would overwrite
        // both list entries.
        universe->storeChModPreset();
    }

    /** The channels of the published table that are modified. */
    static std::vector<int> publishedChannels()
    {
        // The scan runs upwards, so the result is in ascending order and can be compared directly
        // with a literal list such as {0, 8191}.
        std::vector<int> channels;
        const juce::ScopedLock lock (platform::channelTableLock());
        const auto& table = DmxHandler::table().chMods;

        for (int i = 0; i < DmxUniverse::numChannels; ++i)
            if (table[(size_t) i].modified)
                channels.push_back (i);

        return channels;
    }

    CompoundModule root{CompoundModule::typeId, "Lumora", 44100, nullptr, false};
    // Owned by root, so the fixture must not delete it.
    DmxUniverse* universe = nullptr;
};

//==============================================================================
TEST_F (ChModPresetsTest, NamesSortWithDefaultFirstThenCaseSensitive)
{
    struct Case
    {
        juce::StringArray stored;
        juce::StringArray sorted;
    };

    // Only the exact spelling "Default" moves to the front. The rest compare by character code,
    // which puts capitals before small letters: "Zed" comes before "alpha". Duplicates are kept,
    // and an empty list stays empty.
    const Case cases[] = {
        {{"b", "Default", "A"}, {"Default", "A", "b"}},
        {{"Zed", "alpha", "Default", "Beta"}, {"Default", "Beta", "Zed", "alpha"}},
        {{"x", "Default", "x", "Default"}, {"Default", "Default", "x", "x"}},
        {{"default", "Default"}, {"Default", "default"}},
        {{}, {}},
    };

    for (const auto& c : cases)
    {
        // The same universe serves all the cases, so the names of the previous case have to go
        // first.
        universe->getConfig().setChModPresets ({});

        for (const auto& name : c.stored)
            DmxUniverse::addChModPreset (*universe, name);

        EXPECT_EQ (universe->getChModPresetNames(), c.sorted) << c.stored.joinIntoString (",");
    }
}

TEST_F (ChModPresetsTest, SelectingPublishesExactlyTheProfile)
{
    addProfile ("Default", {});
    addProfile ("Stage", {{0, overrideOf (42)}, {8191, rangeOf (10, 200)}});
    addProfile ("Club", {{5, rangeOf (0, 100)}});

    // Club goes first so that its channel 5 has to be cleared when Stage follows. Selecting Stage
    // alone could not show that old entries are neutralised.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Club", true));
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Stage", true));
    EXPECT_EQ (universe->getCurrentChModPresetName(), "Stage");
    EXPECT_EQ (publishedChannels(), (std::vector<int>{0, 8191})) << "channel 5 of the other profile is neutral again";
    EXPECT_EQ (DmxHandler::table().chMods[0].getOverrideVal(), 42);
    EXPECT_EQ (DmxHandler::table().chMods[8191].maxVal, 200);
    EXPECT_FALSE (universe->isChModPresetModified());

    // The current name without force changes nothing and does not publish again.
    universe->setChannelChMod (3, overrideOf (7));
    // The result is still true: it tells that the name exists, not that anything was loaded.
    EXPECT_TRUE (DmxUniverse::selectChModPreset (*universe, "Stage", false));
    EXPECT_TRUE (universe->isChModPresetModified()) << "the edit is kept";

    // With force the stored profile comes back, and the edit is dropped.
    EXPECT_TRUE (DmxUniverse::selectChModPreset (*universe, "Stage", true));
    EXPECT_FALSE (universe->isChModPresetModified());
    EXPECT_EQ (universe->getConfig().getEditedChModPreset().findChMod (3), nullptr);

    // An unknown name changes nothing.
    EXPECT_FALSE (DmxUniverse::selectChModPreset (*universe, "Nope", true));
    EXPECT_EQ (universe->getCurrentChModPresetName(), "Stage");
    EXPECT_EQ (publishedChannels(), (std::vector<int>{0, 8191}));
}

TEST_F (ChModPresetsTest, PublishingSkipsChannelsOutsideTheTable)
{
    DmxUniverse::addChModPreset (*universe, "Default");
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));

    // Entries that bypass setChMod's check never index the table.
    universe->getConfig().getEditedChModPreset().modifiers[-1] = overrideOf (1);
    // -1 and 8192 are the direct neighbours of the valid indexes 0..8191. The valid entry for
    // channel 0 shows that skipping them does not stop the rest from being published.
    universe->getConfig().getEditedChModPreset().modifiers[8192] = overrideOf (2);
    universe->getConfig().getEditedChModPreset().modifiers[0] = overrideOf (3);
    DmxUniverse::applyChModPreset (*universe);

    EXPECT_EQ (publishedChannels(), (std::vector<int>{0}));
}

TEST_F (ChModPresetsTest, TheModifiedRuleFollowsEntriesFieldsAndName)
{
    // One stored entry is enough to cover an added entry, a changed one and an equal one in the
    // cases below.
    addProfile ("Default", {{2, rangeOf (5, 255)}});
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));

    DmxChMod shifted;
    shifted.shift = 0.25;
    // shift is a plain field, so the flag has to be brought up to date by hand. setSkew below does
    // that itself.
    shifted.updateModified();

    DmxChMod skewed;
    skewed.setSkew (2.0);

    struct Case
    {
        const char* what;
        int channel;
        DmxChMod mod;
        bool modified;
    };

    const Case cases[] = {
        {"a new entry", 10, overrideOf (0), true},
        {"shift only", 10, shifted, true},
        {"curve only", 10, skewed, true},
        {"a changed field of an entry", 2, rangeOf (6, 255), true},
        {"the same entry again", 2, rangeOf (5, 255), false},
    };

    for (const auto& c : cases)
    {
        // Forcing drops the edit of the previous case. Without it the entry on channel 10 would
        // stay, and "the same entry again" would be reported as modified.
        ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));
        universe->setChannelChMod (c.channel, c.mod);
        EXPECT_EQ (universe->isChModPresetModified(), c.modified) << c.what;
    }

    // Back to neutral removes the entry again, so the maps match.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));
    universe->setChannelChMod (10, overrideOf (0));
    EXPECT_TRUE (universe->isChModPresetModified());
    // A neutral modifier erases an entry that exists but is stored where there is none, so this
    // works only because channel 10 was set just before.
    universe->setChannelChMod (10, DmxChMod());
    EXPECT_FALSE (universe->isChModPresetModified());

    // A name change counts, and storing makes the profile unmodified again.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));
    universe->setChannelChMod (10, overrideOf (9));
    universe->getConfig().getEditedChModPreset().setName ("Other");
    EXPECT_TRUE (universe->isChModPresetModified());
    // The name goes back before storing, because storing looks for the list entries by name.
    universe->getConfig().getEditedChModPreset().setName ("Default");
    universe->storeChModPreset();
    EXPECT_FALSE (universe->isChModPresetModified());
    ASSERT_NE (universe->getConfig().getChModPresets()[0].findChMod (10), nullptr);
    EXPECT_EQ (universe->getConfig().getChModPresets()[0].findChMod (10)->getOverrideVal(), 9);
}

TEST_F (ChModPresetsTest, ListCommands)
{
    addProfile ("Default", {});
    addProfile ("Twin", {{1, overrideOf (1)}});
    addProfile ("Solo", {});
    // The list is now Default, Twin, Solo, Twin, so the equal names sit at indexes 1 and 3, and
    // only the first has an entry for channel 1. That entry tells below which of them was
    // selected.
    DmxUniverse::addChModPreset (*universe, "Twin");

    // Selection takes the first of two equal names; storing updates both.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Twin", true));
    EXPECT_NE (universe->getConfig().getEditedChModPreset().findChMod (1), nullptr);
    universe->setChannelChMod (4, rangeOf (1, 2));
    universe->storeChModPreset();
    EXPECT_NE (universe->getConfig().getChModPresets()[1].findChMod (4), nullptr);
    EXPECT_NE (universe->getConfig().getChModPresets()[3].findChMod (4), nullptr);

    // Renaming updates both, makes the profile current and unmodified, and saves the file.
    universe->setChannelChMod (6, rangeOf (3, 4));
    universe->renameChModPreset ("Pair");
    // The names come back sorted, while the list itself keeps its order: Default, Pair, Solo,
    // Pair. The indexes used below refer to the list.
    EXPECT_EQ (universe->getChModPresetNames(), (juce::StringArray{"Default", "Pair", "Pair", "Solo"}));
    EXPECT_EQ (universe->getCurrentChModPresetName(), "Pair");
    EXPECT_FALSE (universe->isChModPresetModified());
    // Renaming also stored the pending edit of channel 6, and in the second twin too.
    EXPECT_NE (universe->getConfig().getChModPresets()[3].findChMod (6), nullptr);
    EXPECT_TRUE (getDmxConfigFile (*universe).existsAsFile());

    // Renaming to the same name does nothing.
    universe->setChannelChMod (7, rangeOf (3, 4));
    universe->renameChModPreset ("Pair");
    EXPECT_TRUE (universe->isChModPresetModified());

    // Duplicating copies the edited map; adding appends an empty profile; names may repeat.
    universe->duplicateChModPreset ("Copy");
    DmxUniverse::addChModPreset (*universe, "Solo");
    // Four profiles plus the copy at index 4 and the new "Solo" at index 5.
    ASSERT_EQ (universe->getConfig().getChModPresets().size(), 6u);
    EXPECT_EQ (universe->getConfig().getChModPresets()[4].getName(), "Copy");
    // Channel 7 was edited but not stored, so finding it here proves that the copy comes from the
    // edited profile and not from the list.
    EXPECT_NE (universe->getConfig().getChModPresets()[4].findChMod (7), nullptr);
    EXPECT_TRUE (universe->getConfig().getChModPresets()[5].modifiers.empty());

    // Deleting removes the first profile of the current name and leaves the edited one alone.
    universe->deleteChModPreset();
    EXPECT_EQ (universe->getChModPresetNames(), (juce::StringArray{"Default", "Copy", "Pair", "Solo", "Solo"}));
    EXPECT_EQ (universe->getConfig().getEditedChModPreset().getName(), "Pair");

    // "Default" can be renamed but never deleted while current.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Default", true));
    universe->deleteChModPreset();
    EXPECT_EQ (universe->getConfig().getChModPresets().size(), 5u);
    universe->renameChModPreset ("House");
    // No name is "Default" any more, so nothing is moved to the front and "Copy" sorts before
    // "House".
    EXPECT_EQ (universe->getChModPresetNames()[0], "Copy");
    EXPECT_EQ (universe->getCurrentChModPresetName(), "House");
}

TEST_F (ChModPresetsTest, APassNeverSeesHalfOfOneProfileAndHalfOfAnother)
{
    // Profile A overrides channels 0..99 with 10, profile B channels 50..149 with 20.
    std::map<int, DmxChMod> a, b;

    // The two profiles share channels 50..99 with different values. A mixed state therefore shows
    // up either as a wrong count or range, or as values that are not all equal.
    for (int i = 0; i < 100; ++i)
    {
        a[i] = overrideOf (10);
        b[50 + i] = overrideOf (20);
    }

    addProfile ("Default", {});
    addProfile ("A", a);
    addProfile ("B", b);
    // The table must hold a full profile before the first pass, since an empty copy would count as
    // torn.
    ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "A", true));

    // A handler of its own is enough, because the channel table is static and shared by all
    // handlers.
    DmxHandler handler{0};
    handler.startThread();

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, passes{0};

    std::thread output (
        [&]
        {
            DmxTableCopy copy;

            while (!done.load())
            {
                handler.copyTable (copy);
                ++passes;

                const auto& m = copy.modifiers;
                // The size test comes first because front and back are undefined on an empty list.
                // Looking only at the two ends relies on the copy listing channels in ascending
                // order.
                const bool isA =
                    m.size() == 100 && m.front().first == 0 && m.back().first == 99 &&
                    std::all_of (m.begin(), m.end(), [] (auto& e) { return e.second.getOverrideVal() == 10; });
                const bool isB =
                    m.size() == 100 && m.front().first == 50 && m.back().first == 149 &&
                    std::all_of (m.begin(), m.end(), [] (auto& e) { return e.second.getOverrideVal() == 20; });

                if (!isA && !isB)
                    ++torn;
            }
        });

    // A is current at the start, so round 0 picks B and each round really switches profiles.
    for (int round = 0; round < 300; ++round)
        DmxUniverse::selectChModPreset (*universe, round % 2 == 0 ? "B" : "A", true);

    // The flag must be set before the join, or the loop in the output thread would not end.
    done = true;
    output.join();
    EXPECT_TRUE (handler.stopThread (4000));

    // Without a single pass, a torn count of 0 would prove nothing.
    EXPECT_GT (passes.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}
} // namespace
