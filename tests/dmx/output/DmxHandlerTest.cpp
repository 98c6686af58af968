/*
 * Drives DmxHandler from the channel setters through a render pass to the sinks that receive the
 * frames. Most tests call runPass directly, so results are there when it returns; others start the
 * handler's thread to check its pace, its stopping and writes made during passes. Channel table
 * and grand master are shared by the whole process and are put back to defaults before each
 * fixture test. Status texts travel separately, to a bound StringParam, and a text set on another
 * thread waits for the message loop when a message manager exists.
 */
#include "dmx/output/DmxHandler.h"

#include "engine/core/ChangeCodes.h"
#include "engine/core/Observer.h"
#include "engine/params/StringParam.h"
#include "platform/Locks.h"

#include "../engine/CoreTestModules.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
/** Counts the frames it receives and keeps the last one. */
class CountingSink : public DmxSink
{
public:
    // May run on the handler's thread while the test reads. The frame is copied under the lock and
    // counted afterwards, so whoever sees the new count finds that frame or a later one.
    void sendFrame (const DmxRenderedFrame& frame) override
    {
        const juce::ScopedLock lock (frameLock);
        lastFrame = frame;
        ++frames;
    }

    // Neither member is locked. They are read only in a test where the configuring calls come from
    // the test's own thread.
    void outputsChanged (const DmxOutputSettings& newSettings) override
    {
        settings = newSettings;
        ++configurations;
    }

    int frameCount() const { return frames.load(); }

    DmxRenderedFrame getLastFrame() const
    {
        const juce::ScopedLock lock (frameLock);
        return lastFrame;
    }

    std::atomic<int> frames{0};
    int configurations = 0;
    DmxOutputSettings settings;
    juce::CriticalSection frameLock;
    DmxRenderedFrame lastFrame;
};

/** Records the texts a status parameter notifies and the thread they arrived on. */
class StatusObserver : public Observer
{
public:
    void update (Observable* source, int code) override
    {
        if (code == ChangeCode::valueChanged)
        {
            // The cast is unchecked, so this observer may be attached only to a StringParam.
            texts.push_back (static_cast<StringParam*> (source)->getRawText());
            threads.push_back (std::this_thread::get_id());
        }
    }

    std::vector<juce::String> texts;
    std::vector<std::thread::id> threads;
};

/** A handler that is not running, over a reset channel table. */
class DmxHandlerTest : public ::testing::Test
{
protected:
    DmxHandlerTest()
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        auto& t = DmxHandler::table();
        t.channelValues.fill (0);
        t.invertTable.fill (0);
        // Neutral state: each channel follows the grand master, and -1 means that it has no
        // zero-master value.
        t.dimmableTable.fill (1);
        t.zeroMasterTable.fill (-1);

        for (auto& mod : t.chMods)
            mod.reset();

        DmxHandler::grandMaster() = 1.0f;
    }

    lumora::test::TestRoot root;
    // The argument is the wait before the first pass, here none. The sink below is destroyed
    // before the handler, so a test that starts the thread has to stop it before returning.
    DmxHandler handler{0};
    CountingSink sink;
};

TEST_F (DmxHandlerTest, ChannelWritesHonourInvertRangeAndPause)
{
    auto& t = DmxHandler::table();
    t.invertTable[4] = 1;

    // Channel numbers start at 1 here while the table starts at 0: channel 5 is entry 4, whose
    // flag turns the 0 into 255 as it is written.
    handler.setChannelValue (5, 0);
    handler.setChannelValue (6, 17);
    handler.setChannelValue (8192, 3);
    EXPECT_EQ (t.channelValues[4], 255) << "stored inverted";
    EXPECT_EQ (t.channelValues[5], 17);
    EXPECT_EQ (t.channelValues[8191], 3);

    t.invertTable[4] = 0;
    EXPECT_EQ (t.channelValues[4], 255) << "toggling the flag later keeps the stored value";

    // The whole table is compared, because a write just outside 1 to 8192 must not land on any
    // other entry either.
    const auto before = t.channelValues;
    handler.setChannelValue (0, 9);
    handler.setChannelValue (8193, 9);
    handler.setPaused (true);
    handler.setChannelValue (6, 99);
    EXPECT_EQ (t.channelValues, before);
    EXPECT_EQ (handler.getStatusText(), "Flash:Offline - unknown box connected!");

    handler.setPaused (false);
    EXPECT_EQ (handler.getStatusText(), "Timeout:USB connected!");
    handler.setChannelValue (6, 99);
    EXPECT_EQ (t.channelValues[5], 99);
}

TEST_F (DmxHandlerTest, AChannelWriteSaysWhetherItChangedTheTable)
{
    auto& t = DmxHandler::table();
    t.invertTable[4] = 1;

    EXPECT_TRUE (handler.setChannelValue (6, 17));
    EXPECT_FALSE (handler.setChannelValue (6, 17)) << "the byte was there already";
    // The comparison is made on the stored byte, after inversion: the entry goes from 0 to 255 the
    // first time and stays at 255 the second.
    EXPECT_TRUE (handler.setChannelValue (5, 0)) << "0 stored inverted is 255";
    EXPECT_FALSE (handler.setChannelValue (5, 0));
    EXPECT_FALSE (handler.setChannelValue (8193, 9)) << "out of range";

    handler.setPaused (true);
    EXPECT_FALSE (handler.setChannelValue (6, 99)) << "ignored while paused";
    handler.setPaused (false);
    // The result is true because the entry still holds 17; the write refused during the pause was
    // not kept for later.
    EXPECT_TRUE (handler.setChannelValue (6, 99));
}

TEST_F (DmxHandlerTest, OverridesAreClampedAndIndexesChecked)
{
    auto& t = DmxHandler::table();
    // Overrides and dimmable flags take a 0-based index, unlike setChannelValue, so 8192 is
    // already past the end. Values are limited to -1 to 255: 300 becomes 255 and -5 becomes -1,
    // meaning none.
    handler.setChannelOverride (0, 300);
    handler.setChannelOverride (1, -5);
    handler.setChannelOverride (2, 80);
    handler.setChannelOverride (8192, 80);
    handler.setChannelDimmable (3, false);
    handler.setChannelDimmable (-1, false);

    EXPECT_EQ (t.zeroMasterTable[0], 255);
    EXPECT_EQ (t.zeroMasterTable[1], -1);
    EXPECT_EQ (t.zeroMasterTable[2], 80);
    EXPECT_EQ (t.dimmableTable[3], 0);
    EXPECT_EQ (t.dimmableTable[4], 1);
}

TEST_F (DmxHandlerTest, APassSendsTheShapedTableToEverySink)
{
    CountingSink second;
    handler.addSink (&sink);
    handler.addSink (&second);
    handler.configureOutputs ({DmxOut{}});

    handler.setChannelValue (1, 200);
    handler.setChannelValue (2, 100);
    // Index 1 is channel 2, which therefore keeps its 100 when the master halves the others.
    handler.setChannelDimmable (1, false);
    DmxChMod mod;
    mod.setOverrideOn (true);
    mod.setOverrideVal (7);
    handler.setChannelModifier (2, mod);
    handler.addPatch (1, 513);
    DmxHandler::grandMaster() = 0.5f;

    // Channel 1 goes from 200 to 100 and moves to channel 513, the first of universe 2, which
    // leaves its own place dark. Channel 3 is forced to 7 and halved to 3.5, truncated to 3.
    handler.runPass();

    ASSERT_EQ (sink.frameCount(), 1);
    ASSERT_EQ (second.frameCount(), 1);
    const auto frame = sink.getLastFrame();
    EXPECT_EQ (frame.universes[0], 0);
    EXPECT_EQ (frame.universes[512], 100) << "dimmed and patched into universe 2";
    EXPECT_EQ (frame.universes[1], 100);
    EXPECT_EQ (frame.universes[2], 3) << "override 7 then halved";
    EXPECT_EQ (frame.usbFrame[2], 100);

    handler.clearPatch();
    handler.outputSuspended = true;
    handler.runPass();
    EXPECT_EQ (sink.frameCount(), 1) << "a suspended pass sends nothing";

    handler.removeSink (&second);
    handler.outputSuspended = false;
    handler.runPass();
    EXPECT_EQ (sink.frameCount(), 2);
    EXPECT_EQ (second.frameCount(), 1);
    EXPECT_EQ (sink.getLastFrame().universes[0], 100) << "the patch was cleared";
}

TEST_F (DmxHandlerTest, ReconfiguringKeepsTheTableAndPatch)
{
    handler.addSink (&sink);
    // Adding a sink already hands it the current settings, so the count is 1 before any
    // reconfiguration.
    EXPECT_EQ (sink.configurations, 1);
    handler.setChannelValue (3, 33);
    handler.addPatch (3, 4);
    DmxHandler::table().invertTable[9] = 1;

    DmxOut artNet;
    artNet.isArtnet = true;
    // Masks hold one bit per universe: 3 selects universes 1 and 2, and 4 selects universe 3. The
    // frame's USB mask must come from the USB record alone, although it is listed with the other
    // output.
    artNet.universeMask = 3;
    DmxOut usb;
    usb.isOpenBox = true;
    usb.universeMask = 4;
    usb.hwSerial = "1234";
    handler.configureOutputs ({usb, artNet});

    EXPECT_EQ (sink.configurations, 2);
    EXPECT_TRUE (sink.settings.usbConfigured);
    EXPECT_TRUE (sink.settings.usbOpenDmx);
    EXPECT_EQ (sink.settings.usbSerial, 1234);
    EXPECT_EQ (sink.settings.outputs.size(), 2u);

    handler.runPass();
    const auto frame = sink.getLastFrame();
    EXPECT_EQ (frame.universes[3], 33);
    EXPECT_EQ (frame.usbUniverseMask, 4);
    EXPECT_EQ (DmxHandler::table().invertTable[9], 1);

    handler.configureOutputs ({artNet});
    EXPECT_FALSE (sink.settings.usbConfigured) << "no USB record: nothing to probe";
}

TEST_F (DmxHandlerTest, ThreadRunsTwentyFivePassesASecondAndStopsPromptly)
{
    handler.addSink (&sink);
    handler.startThread (juce::Thread::Priority::high);

    std::this_thread::sleep_for (std::chrono::seconds (2));
    // 25 passes a second make about 50 in two seconds; the margin of 5 either way allows for
    // scheduling.
    const int sent = sink.frameCount();
    EXPECT_GE (sent, 45);
    EXPECT_LE (sent, 55);

    handler.outputSuspended = true;
    // A pass takes its turn about every 40 ms, so after 100 ms one that was under way when the
    // flag was set has finished and the count is stable.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const int atSuspend = sink.frameCount();
    const auto passesAtSuspend = handler.getPassCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    EXPECT_EQ (sink.frameCount(), atSuspend);
    EXPECT_GT (handler.getPassCount(), passesAtSuspend) << "the thread keeps running while suspended";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (handler.stopThread (4000));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (4));
}

TEST_F (DmxHandlerTest, StopDuringTheStartupWaitSendsNothing)
{
    DmxHandler waiting{3000};
    waiting.addSink (&sink);
    waiting.startThread();
    // Stops well inside the long startup wait, so ending the wait must lead to an exit and not to
    // a first pass.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (waiting.stopThread (4000));
    EXPECT_EQ (sink.frameCount(), 0);
    EXPECT_EQ (waiting.getPassCount(), 0u);
}

TEST_F (DmxHandlerTest, MessageThreadWritersAgainstRunningPasses)
{
    handler.addSink (&sink);
    handler.startThread();
    // Lives on this stack frame, so it is unbound from the handler at the end, before it goes out
    // of scope.
    StringParam status (&root, "Status", {}, false);
    handler.setStatusParam (&status);

    std::thread writer (
        [&]
        {
            // Changes everything a pass reads, from a second thread, while passes run. The master
            // cycles through 0, 0.5 and 1, and output is suspended on every seventh round, so
            // passes meet many mixed states.
            for (int round = 0; round < 200; ++round)
            {
                handler.setChannelValue (1 + round % 8192, (std::uint8_t) round);
                handler.setChannelDimmable (round, round % 2 == 0);
                handler.setChannelOverride (round, round);
                DmxChMod mod;
                mod.setMinVal (round % 100);
                handler.setChannelModifier (round, mod);
                handler.addPatch (round + 1, round + 2);
                DmxHandler::grandMaster() = (float) (round % 3) * 0.5f;
                handler.outputSuspended = round % 7 == 0;
                handler.setStatusText ("Timeout:" + juce::String (round));
                handler.configureOutputs ({DmxOut{}});

                if (round % 50 == 0)
                    handler.clearPatch();

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    writer.join();
    // Suspension is lifted and 100 ms allowed, enough for at least one pass to send even if few
    // got through during the writes.
    handler.outputSuspended = false;
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (handler.stopThread (4000));
    EXPECT_GT (sink.frameCount(), 0);
    EXPECT_EQ (status.getRawText(), "Timeout:199");
    handler.setStatusParam (nullptr);
}

TEST_F (DmxHandlerTest, StatusReachesTheParameterOnlyWhileBound)
{
    // The direct delivery checked below relies on there being no message manager in the process,
    // so any test that creates one has to delete it again.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    handler.setStatusText ("Flash:first");

    StringParam status (&root, "Status", {}, false);
    StatusObserver observer;
    status.addObserver (&observer);

    handler.setStatusParam (&status);
    ASSERT_EQ (observer.texts.size(), 1u) << "binding hands over the current text";
    EXPECT_EQ (observer.texts[0], "Flash:first");

    handler.setStatusText ("Timeout:second");
    EXPECT_EQ (status.getRawText(), "Timeout:second");

    handler.setStatusParam (nullptr);
    handler.setStatusText ("Timeout:third");
    // Once unbound, the parameter keeps the last text it was given while the handler goes on
    // storing new ones.
    EXPECT_EQ (status.getRawText(), "Timeout:second");
    EXPECT_EQ (handler.getStatusText(), "Timeout:third");
    status.removeObserver (&observer);
}

TEST_F (DmxHandlerTest, StatusFromAnotherThreadArrivesOnTheMessageThread)
{
    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->setCurrentThreadAsMessageThread();

    StringParam status (&root, "Status", {}, false);
    StatusObserver observer;
    status.addObserver (&observer);
    handler.setStatusParam (&status);

    std::thread other (
        [&]
        {
            handler.setStatusText ("Timeout:from the output thread");
            // Queued after the status text, and messages run in the order they were posted, so the
            // loop ends only once the text has been delivered.
            juce::MessageManager::callAsync ([messageManager] { messageManager->stopDispatchLoop(); });
        });
    other.join();

    EXPECT_TRUE (observer.texts.empty()) << "nothing is delivered on the sending thread";
    // Returns when the queued stop call runs. Until then this thread, as the message thread,
    // delivers the waiting text.
    messageManager->runDispatchLoop();

    ASSERT_EQ (observer.texts.size(), 1u);
    EXPECT_EQ (observer.texts[0], "Timeout:from the output thread");
    EXPECT_EQ (observer.threads[0], std::this_thread::get_id());

    handler.setStatusParam (nullptr);
    status.removeObserver (&observer);
    // Comes last, after the parameter is unbound, so that later tests start without a message
    // manager.
    juce::MessageManager::deleteInstance();
}

TEST (DmxHandlerSingleton, ConcurrentFirstCallsMakeOneHandler)
{
    std::vector<DmxHandler*> seen (8, nullptr);
    std::vector<std::thread> threads;

    // The vector already has its full size and each thread writes only its own element, so the
    // results need no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = DmxHandler::getInstance(); });

    for (auto& t : threads)
        t.join();

    for (auto* h : seen)
        EXPECT_EQ (h, seen[0]);

    // The getInstance calls above take no reference. Two are added and one released, which must
    // leave the same object in place; the last release gives up the remaining one.
    DmxHandler::addReference();
    DmxHandler::addReference();
    DmxHandler::release();
    EXPECT_EQ (DmxHandler::getInstance(), seen[0]) << "one reference left";
    DmxHandler::release();
}
} // namespace
