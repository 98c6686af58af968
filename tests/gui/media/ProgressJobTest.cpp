// The progress window of the media library's background jobs under Xvfb: where the work and its
// ending run, what the window shows, and what happens when the job's owner goes first.

#include "gui/media/ProgressJob.h"

#include "gui/GuiTest.h"

#include <atomic>

namespace
{
using lumora::test::GuiTest;

// Fixture for launching jobs and looking at their windows from outside. Each test runs on the
// message thread, so a job's window and ending only move on while the test pumps the message loop.
class ProgressJobTest : public GuiTest
{
protected:
    ~ProgressJobTest() override
    {
        // The tests compare the number of running jobs with exact values, so a job left over from
        // one test would upset the next one's count.
        EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }));
    }

    /** The open window of that title, if any. */
    static juce::AlertWindow* windowTitled (const juce::String& title)
    {
        // The cast skips top-level windows that are not alert windows, and a hidden window of the
        // right title counts as none.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (alert->getName() == title && alert->isVisible())
                    return alert;

        return nullptr;
    }

    /** Waits on the worker thread, generously, for the condition; whether it came true. */
    static bool waitOnWorker (const std::function<bool()>& condition)
    {
        // At most 3000 sleeps of 10 ms, about 30 seconds, ending early once the condition holds.
        // It handles no messages, so a caller on the message thread holds back everything queued
        // there.
        for (int i = 0; i < 3000 && !condition(); ++i)
            juce::Thread::sleep (10);

        // Asked once more, so that a condition that came true during the last sleep still counts.
        return condition();
    }

    static bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
};

TEST_F (ProgressJobTest, WorkRunsOnItsOwnThreadAndOnFinishedAfterItOnTheMessageThread)
{
    platform::DialogOwner owner;
    // The first and last flags start at the opposite of what is expected, so work that never ran
    // fails the checks below. They are atomic because the worker writes them and the test reads
    // them.
    std::atomic<bool> workOnMessageThread{true}, workDone{false}, stopAsked{true};
    int finishedCount = 0;
    bool finishedOnMessageThread = false, workDoneFirst = false;

    gui::launchProgressJob (
        "Test job",
        [&] (gui::ProgressSink& sink)
        {
            workOnMessageThread = onMessageThread();
            sink.setStatus ("Halfway");
            sink.setProgress (0.5);
            stopAsked = sink.shouldStop();
            workDone = true;
        },
        [&]
        {
            // A count and not a flag, so that a second ending would show.
            ++finishedCount;
            finishedOnMessageThread = onMessageThread();
            workDoneFirst = workDone;
        },
        &owner);

    // No message has been handled since the launch, so the job still counts as running even if its
    // work is already done.
    EXPECT_EQ (gui::runningProgressJobs(), 1);
    EXPECT_EQ (finishedCount, 0) << "the call returns at once";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return finishedCount > 0; }, 20000));

    EXPECT_FALSE (workOnMessageThread.load());
    EXPECT_FALSE (stopAsked.load());
    EXPECT_TRUE (finishedOnMessageThread);
    EXPECT_TRUE (workDoneFirst);
    EXPECT_EQ (gui::runningProgressJobs(), 0);
    EXPECT_EQ (windowTitled ("Test job"), nullptr);
    EXPECT_EQ (owner.getNumOpen(), 0) << "the owner forgets a job that has ended";

    // Leaves time for a wrongly repeated ending to arrive before the count is checked again.
    runMessageLoop (300);
    EXPECT_EQ (finishedCount, 1);
}

TEST_F (ProgressJobTest, TheWindowShowsTheTitleAndStatusWhileTheWorkRunsAndIsModal)
{
    // Holds the worker inside its work, so that the window stays open until the test has looked at
    // it.
    juce::WaitableEvent release;
    std::atomic<bool> started{false};
    bool finished = false;

    gui::launchProgressJob (
        "Scanning media library",
        [&] (gui::ProgressSink& sink)
        {
            sink.setStatus ("Processing show Live");
            sink.setProgress (0.4);
            started = true;
            release.wait (60000);
        },
        [&] { finished = true; });

    // The worker sets the flag while the window belongs to the message thread, so either may come
    // first and both are awaited.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return started && windowTitled ("Scanning media library") != nullptr; }));
    auto* window = windowTitled ("Scanning media library");
    EXPECT_TRUE (window->isCurrentlyModal());

    // The window's timer copies the status over; give it a few ticks before the picture.
    runMessageLoop (400);
    savePng (snapshot (*window), "progress-window");

    // From here the work can return and the window close, so the window pointer must not be used
    // any more.
    release.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return finished; }, 20000));
    EXPECT_EQ (windowTitled ("Scanning media library"), nullptr);
}

TEST_F (ProgressJobTest, AnOwnerThatGoesWhileTheWorkRunsStopsItAndNothingFinishes)
{
    // Held by pointer so that the test can end the owner's life in the middle of the job.
    auto owner = std::make_unique<platform::DialogOwner>();
    std::atomic<bool> started{false}, stopSeen{false};
    bool finished = false;

    gui::launchProgressJob (
        "Stopping job",
        [&] (gui::ProgressSink& sink)
        {
            started = true;
            stopSeen = waitOnWorker ([&] { return sink.shouldStop(); });
        },
        [&] { finished = true; }, owner.get());

    ASSERT_TRUE (runMessageLoopUntil ([&] { return started.load(); }));
    ASSERT_TRUE (windowTitled ("Stopping job") != nullptr);

    // The owner's going asks the worker to stop and waits for it.
    owner.reset();
    // Read with no message loop in between, so it holds only if the owner's destructor waited
    // until the worker had seen the stop request.
    EXPECT_TRUE (stopSeen.load());
    EXPECT_EQ (gui::runningProgressJobs(), 0);
    EXPECT_EQ (windowTitled ("Stopping job"), nullptr);

    // An ending still queued would be delivered in this time and set the flag.
    runMessageLoop (300);
    EXPECT_FALSE (finished);
}

TEST_F (ProgressJobTest, AnOwnerThatGoesAfterTheWorkButBeforeItsEndingIsDeliveredGetsNothing)
{
    auto owner = std::make_unique<platform::DialogOwner>();
    std::atomic<bool> workDone{false};
    bool finished = false;

    gui::launchProgressJob (
        "Quick job", [&] (gui::ProgressSink&) { workDone = true; }, [&] { finished = true; }, owner.get());

    // No message is handled meanwhile, so the window cannot have seen the thread end.
    ASSERT_TRUE (waitOnWorker ([&] { return workDone.load(); }));
    // The work is over but its ending is still undelivered, so this must cancel the ending, not
    // the work.
    owner.reset();

    runMessageLoop (500);
    EXPECT_FALSE (finished);
    EXPECT_EQ (gui::runningProgressJobs(), 0);
}

TEST_F (ProgressJobTest, JobsWithoutAnOwnerRunSideBySide)
{
    // A plain int is enough, as the endings run one after another on the message thread.
    int finished = 0;

    for (int i = 0; i < 3; ++i)
        gui::launchProgressJob (
            "Job " + juce::String (i), [] (gui::ProgressSink& sink) { sink.setProgress (1.0); }, [&] { ++finished; });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return finished == 3; }, 20000));
    EXPECT_EQ (gui::runningProgressJobs(), 0);
}
} // namespace
