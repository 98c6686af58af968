/*
 * Checks the path of a DMX value from a module's parameters to the process-wide channel table.
 * Setting a parameter changes only the module; its next clock call carries channel, value and
 * dimmable flag to the table. Those writes must not wait for the table's lock, so when another
 * thread holds it they stay pending, and whoever takes the lock next applies them in order. The
 * tests bring this about with a thread that sits on the lock, and read results through helpers
 * that apply pending writes first. Channels count from 1, table indexes from 0.
 */
#include "dmx/modules/DmxChannelModule.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "engine/clock/ParamClock.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "platform/Locks.h"

#include "../engine/CoreTestModules.h"
#include "../support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
/** Resets the process-wide channel table around each test. */
class ChannelTableTest : public ::testing::Test
{
protected:
    // Resetting in the constructor and destructor, not in SetUp and TearDown, puts it before the
    // members of a derived fixture are built and after they are destroyed.
    ChannelTableTest() { reset(); }
    ~ChannelTableTest() override { reset(); }

    static void reset()
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        // Writes left pending by an earlier test have to land before the fills. Otherwise the next
        // reader would apply them on top of the clean table.
        DmxHandler::applyPendingWrites();
        auto& t = DmxHandler::table();
        t.channelValues.fill (0);
        t.invertTable.fill (0);
        t.dimmableTable.fill (1);
    }

    // Applies pending writes first, so the result is what the table settles on. To see that a
    // write is still pending, a test has to read the table itself.
    static std::uint8_t valueOf (int channel)
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        DmxHandler::applyPendingWrites();
        return DmxHandler::table().channelValues[(size_t) channel - 1];
    }

    // Takes a table index from 0, unlike valueOf, which takes a channel from 1.
    static std::uint8_t dimmableOf (int index)
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        DmxHandler::applyPendingWrites();
        return DmxHandler::table().dimmableTable[(size_t) index];
    }

    // Stores the byte as it is, without inversion and without applying pending writes, to play the
    // part of another writer.
    static void setRaw (int channel, std::uint8_t value)
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        DmxHandler::table().channelValues[(size_t) channel - 1] = value;
    }
};

/** Holds the channel-table lock on another thread until released, as a long output pass would. */
class LockHolder
{
public:
    LockHolder()
        : thread (
              [this]
              {
                  const juce::ScopedLock lock (platform::channelTableLock());
                  held = true;

                  while (!release.load())
                      std::this_thread::yield();
              })
    {
        // Returning before the thread has the lock would let the test run with the lock free, and
        // its writes would not become pending.
        while (!held.load())
            std::this_thread::yield();
    }

    ~LockHolder() { stop(); }

    // Can be called twice, since the thread is no longer joinable after the first join. The
    // destructor relies on that. Once it returns, the lock is free.
    void stop()
    {
        release = true;

        if (thread.joinable())
            thread.join();
    }

private:
    // Both flags are declared before the thread so that they are initialised when it starts
    // running.
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
};

/** A DMX channel module under a root with a parameter clock. */
class DmxChannelModuleTest : public ChannelTableTest
{
protected:
    /** One slow tick of the root's clock: the module's clock call. */
    void clockTick() { root.getRootParamClock().tick (1001); }

    void setChannel (int channel) { module.getChannelParam()->setValue ((float) channel, ChangeCode::valueChanged); }

    // Takes 0..1, and the table gets value * 255 with the fraction cut: 0.5 gives 127.5, so 127.
    // Nothing reaches the table before the next clock call.
    void setValue (float value) { module.getValueParam()->setValue (value, ChangeCode::valueChanged); }

    // Declared before the module so that it is destroyed after it; the module still has to leave
    // the root's clock list.
    lumora::test::TestRoot root;
    DmxChannel module{DmxChannel::typeId, "DMX Channel", 48000.0, &root};
};
} // namespace

TEST_F (DmxChannelModuleTest, HasFiveParametersInOrderAndJoinsTheSlowClockList)
{
    const auto& params = module.getParams();
    ASSERT_EQ (params.size(), 5u);

    EXPECT_EQ (params[0], module.getChannelParam());
    EXPECT_EQ (params[0]->getName(), "Channel");
    EXPECT_EQ (params[0]->getMin(), 1.0f);
    EXPECT_EQ (params[0]->getMax(), 8192.0f);
    EXPECT_EQ (params[0]->getValue(), 1.0f);
    EXPECT_TRUE (params[0]->isSmoothed());

    EXPECT_EQ (params[1], module.getMappingParam());
    EXPECT_EQ (params[1]->getName(), "Mapping");
    EXPECT_TRUE (params[1]->isExposed());
    EXPECT_EQ (module.getMappingParam()->getRawText(), "");

    EXPECT_EQ (params[2], module.getValueParam());
    EXPECT_EQ (params[2]->getName(), "Value");
    EXPECT_EQ (module.getValueParam()->getNumItems(), 256);
    EXPECT_EQ (module.getValueParam()->getItemText (255), "255");
    EXPECT_EQ (params[2]->getValue(), 0.0f);
    EXPECT_EQ (params[2]->getTag(), 1234) << "channel units find their value parameter by this tag";
    EXPECT_EQ (params[0]->getTag(), -1);

    EXPECT_EQ (params[3], module.getCanDimParam());
    EXPECT_EQ (params[3]->getName(), "CanDim");
    EXPECT_EQ (params[3]->getValue(), 1.0f);
    EXPECT_TRUE (params[3]->isSmoothed());

    EXPECT_EQ (params[4], module.getFunctionParam());
    EXPECT_EQ (params[4]->getName(), "Function");
    EXPECT_EQ (module.getFunctionParam()->getRawText(), "none");
    EXPECT_FALSE (params[4]->isExposed());

    // -1 means that no channel has been taken yet, which lasts until the first clock call.
    EXPECT_EQ (module.getCurrentChannel(), -1);
    EXPECT_EQ (module.getTypeId(), 11000);

    const auto& slow = root.getRootParamClock().getSlowModules();
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &module), 1);

    {
        DmxChannel other (DmxChannel::typeId, "DMX Channel", 48000.0, &root);
    }

    EXPECT_EQ (std::count (slow.begin(), slow.end(), &module), 1) << "a deleted module leaves the list";
    EXPECT_EQ (slow.size(), 1u);
}

TEST_F (DmxChannelModuleTest, FirstClockCallMovesToChannelOneAndWritesTheCachedValue)
{
    // The old content makes the first write visible: 0 over 0 could not be told from no write at
    // all.
    setRaw (1, 99);
    EXPECT_EQ (valueOf (1), 99) << "construction writes nothing";

    clockTick();
    EXPECT_EQ (module.getCurrentChannel(), 1);
    EXPECT_EQ (valueOf (1), 0);

    setValue (0.5f);
    clockTick();
    EXPECT_EQ (valueOf (1), 127);
    EXPECT_FLOAT_EQ (module.getCachedValue(), 0.5f);
}

TEST_F (DmxChannelModuleTest, MovingTheChannelLeavesZeroBehindAndTakesTheValueAlong)
{
    setChannel (5);
    setValue (1.0f);
    clockTick();
    ASSERT_EQ (valueOf (5), 255);

    // The foreign 42 shows that the move writes to the new channel although the value parameter
    // has not changed.
    setRaw (6, 42);
    setChannel (6);
    clockTick();
    EXPECT_EQ (valueOf (5), 0);
    EXPECT_EQ (valueOf (6), 255);
    EXPECT_EQ (module.getCurrentChannel(), 6);

    // An unchanged value is not written again: the table keeps what others wrote.
    setRaw (6, 7);
    clockTick();
    EXPECT_EQ (valueOf (6), 7);
}

TEST_F (DmxChannelModuleTest, WritesHonourTheInvertFlag)
{
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        // Index 2 is channel 3.
        DmxHandler::table().invertTable[2] = 1;
    }

    setChannel (3);
    setValue (0.2f);
    clockTick();
    // 0.2 * 255 = 51, which is inverted to 204.
    EXPECT_EQ (valueOf (3), 255 - 51);
}

TEST_F (DmxChannelModuleTest, CanDimSetsTheDimmableFlagOnlyWhenExactlyOne)
{
    struct Case
    {
        float canDim;
        std::uint8_t expected;
    };

    auto* canDim = module.getCanDimParam();
    canDim->markModulated();

    // 0.5 must not round up to dimmable, and the second 1.0 shows that a cleared flag comes back.
    for (const auto& c : {Case{1.0f, 1}, Case{0.0f, 0}, Case{0.5f, 0}, Case{1.0f, 1}})
    {
        SCOPED_TRACE (c.canDim);
        // The whole slice is filled, so it does not matter which sample the module reads.
        std::fill_n (canDim->getModulationBuffer(), ADspParam::sliceSize, c.canDim);
        clockTick();
        EXPECT_EQ (dimmableOf (0), c.expected);
    }
}

TEST_F (DmxChannelModuleTest, MappingFollowsTheValueParametersName)
{
    setValue (0.3f);
    EXPECT_EQ (module.getMappingParam()->getName(), "ValueMAP");

    module.getValueParam()->setName ("Spot1");
    // The name follows at once, without a clock call.
    EXPECT_EQ (module.getMappingParam()->getName(), "Spot1MAP");

    module.getMappingParam()->setText ("dimmer 4", false);
    EXPECT_EQ (module.getMappingText(), "dimmer 4");
}

TEST_F (DmxChannelModuleTest, ClockCallAllocatesNothingAndLosesNoWriteWhileTheTableIsBusy)
{
    // Puts the module on channel 1, so the next call is a real move with two writes: 0 to channel
    // 1 and the value to channel 10.
    clockTick();
    setChannel (10);

    {
        // The holder keeps the lock until stop, so a clock call that waited for it would hang
        // here.
        LockHolder holder;
        LUMORA_EXPECT_NO_ALLOCATIONS (module.paramClockTick (0));

        setValue (0.6f);
        LUMORA_EXPECT_NO_ALLOCATIONS (module.paramClockTick (0));

        holder.stop();
    }

    EXPECT_EQ (valueOf (1), 0);
    // 0.6 * 255 = 153, the value of the second call, which must win over the 0 written by the
    // move.
    EXPECT_EQ (valueOf (10), 153) << "the writes left pending reach the table";

    setValue (0.8f);
    LUMORA_EXPECT_NO_ALLOCATIONS (module.paramClockTick (0));
    EXPECT_EQ (valueOf (10), 204);
}

TEST_F (DmxChannelModuleTest, OnAddedPublishesMappingInTheParentCompound)
{
    // addModule builds by type id, so the factory needs a creator that returns a real DmxChannel,
    // or the cast below gives null.
    DspModuleFactory::getInstance().replaceCreator (
        DmxChannel::typeId,
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<DmxChannel> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    CompoundModule compound{CompoundModule::typeId, "Lumora", 48000, nullptr, true};
    auto* added = dynamic_cast<DmxChannel*> (compound.addModule (DmxChannel::typeId, {}));
    ASSERT_NE (added, nullptr);

    auto* record = compound.getParamTweaks (added->getMappingParam());
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->isPublished());
    EXPECT_FALSE (record->isHeld());

    const auto& params = compound.getParams();
    EXPECT_NE (std::find (params.begin(), params.end(), added->getMappingParam()), params.end());
}

//==============================================================================
TEST_F (ChannelTableTest, AudioThreadWritesKeepTheirOrderAndRangeRules)
{
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        // Index 1 is channel 2, so 10 is expected there as 255 - 10 = 245.
        DmxHandler::table().invertTable[1] = 1;
    }

    DmxHandler::trySetChannelValue (1, 10);
    DmxHandler::trySetChannelValue (2, 10);
    // These four lie just outside the valid ranges, channels 1..8192 and indexes 0..8191, and must
    // be ignored without touching a neighbour.
    DmxHandler::trySetChannelValue (0, 9);
    DmxHandler::trySetChannelValue (8193, 9);
    DmxHandler::trySetChannelDimmable (-1, false);
    DmxHandler::trySetChannelDimmable (8192, false);
    EXPECT_EQ (valueOf (1), 10);
    EXPECT_EQ (valueOf (2), 245);

    {
        LockHolder holder;
        DmxHandler::trySetChannelValue (1, 20);
        DmxHandler::trySetChannelValue (1, 30);
        DmxHandler::trySetChannelValue (2, 30);
        DmxHandler::trySetChannelValue (8192, 1);
        DmxHandler::trySetChannelDimmable (8191, false);
        holder.stop();
    }

    {
        // Reads the table directly, because valueOf would apply the pending writes and hide that
        // they had not landed.
        const juce::ScopedLock lock (platform::channelTableLock());
        EXPECT_EQ (DmxHandler::table().channelValues[0], 10) << "still pending";
    }

    EXPECT_EQ (valueOf (1), 30) << "the last pending write wins";
    EXPECT_EQ (valueOf (2), 225) << "inverted when it reaches the table";
    EXPECT_EQ (valueOf (8192), 1);
    EXPECT_EQ (dimmableOf (8191), 0);

    // A later write through the blocking path is not overtaken by an older pending one.
    {
        LockHolder holder;
        DmxHandler::trySetChannelValue (3, 50);
        holder.stop();
    }

    DmxHandler handler{0};
    // The blocking write has to apply the pending 50 before storing 60. Otherwise valueOf would
    // apply it afterwards and return 50.
    handler.setChannelValue (3, 60);
    EXPECT_EQ (valueOf (3), 60);

    // The output pass folds pending writes into its copy.
    {
        LockHolder holder;
        DmxHandler::trySetChannelValue (4, 70);
        holder.stop();
    }

    DmxTableCopy copy;
    handler.copyTable (copy);
    // Index 3 is channel 4. The copy is checked instead of valueOf, which would apply the pending
    // write by itself.
    EXPECT_EQ (copy.values[3], 70);
}

TEST_F (ChannelTableTest, AudioThreadWritesAreIgnoredWhileTheSingletonIsPaused)
{
    auto* handler = DmxHandler::getInstance();
    handler->setPaused (true);
    DmxHandler::trySetChannelValue (1, 80);
    // Still 0 although valueOf applies pending writes, so a write made during the pause is dropped
    // and not queued.
    EXPECT_EQ (valueOf (1), 0);

    handler->setPaused (false);
    DmxHandler::trySetChannelValue (1, 80);
    EXPECT_EQ (valueOf (1), 80);

    DmxHandler::release();
}

TEST_F (ChannelTableTest, AudioWriterAgainstLockHoldersLosesNothing)
{
    // One thread writes as the audio thread does while others hold the lock and read the table.
    std::atomic<bool> done{false};
    DmxHandler handler{0};

    std::thread reader (
        [&]
        {
            DmxTableCopy copy;

            while (!done.load())
            {
                handler.copyTable (copy);
                // This write goes through the blocking path, so the writer meets the lock held for
                // changes as well as for copies.
                handler.setChannelDimmable (100, true);
            }
        });

    std::thread writer (
        [&]
        {
            for (int round = 0; round < 2000; ++round)
                for (int ch = 1; ch <= 64; ++ch)
                    DmxHandler::trySetChannelValue (ch, (std::uint8_t) ((round + ch) & 0xff));

            // Set by the writer after its last write, so the reader competes for the lock during
            // the whole run. That is also why the writer is joined first.
            done = true;
        });

    writer.join();
    reader.join();

    // Only the last round, 1999, counts: channel 1 ends at 2000 & 0xff = 208. Writes still pending
    // after the joins are applied by valueOf.
    for (int ch = 1; ch <= 64; ++ch)
        EXPECT_EQ (valueOf (ch), (std::uint8_t) ((1999 + ch) & 0xff)) << ch;
}
