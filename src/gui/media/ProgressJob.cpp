#include "gui/media/ProgressJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace gui
{
namespace progress_job_detail
{
int& jobCount() noexcept
{
    static int count = 0;
    return count;
}

/**
    Hands the worker's progress to the window on the message thread, where the window's bar reads
    its value without a guard; the worker only ever writes the atomic.
*/
class ProgressRelay final : private juce::Timer
{
public:
    explicit ProgressRelay (juce::ThreadWithProgressWindow& windowToFeed) : window (windowToFeed) { startTimer (50); }
    ~ProgressRelay() override { stopTimer(); }

    std::atomic<double> proportion{0.0};

private:
    void timerCallback() override { window.setProgress (proportion.load (std::memory_order_relaxed)); }

    juce::ThreadWithProgressWindow& window;
};

/** One job and its window; deletes itself when the window closes. */
class ProgressJob final : public juce::ThreadWithProgressWindow, private ProgressSink
{
public:
    ProgressJob (const juce::String& title, std::function<void (ProgressSink&)> workToRun,
                 std::function<void()> whenFinished, platform::DialogOwner* owner, juce::Component* centreAround)
        : juce::ThreadWithProgressWindow (title, true, false, 10000, {}, centreAround), work (std::move (workToRun)),
          onFinished (std::move (whenFinished))
    {
        // The owner's going takes the window away at once; the thread is asked to stop and waited
        // for by the destructor.
        ticket = platform::DialogOwner::open (owner,
                                              [safe = juce::WeakReference<ProgressJob> (this)]
                                              {
                                                  if (auto* job = safe.get())
                                                      job->abandon();
                                              });
        ++jobCount();
    }

    ~ProgressJob() override
    {
        // Before the relay goes: the worker may still be writing to it.
        stopThread (10000);
        --jobCount();
    }

private:
    void run() override { work (*this); }

    void threadComplete (bool) override
    {
        const bool answer = !abandoned && platform::DialogOwner::deliver (ticket);
        auto finished = std::move (onFinished);
        delete this;

        if (answer && finished)
            finished();
    }

    void abandon()
    {
        abandoned = true;
        signalThreadShouldExit();
        delete this;
    }

    void setProgress (double proportion) override { relay.proportion.store (proportion, std::memory_order_relaxed); }
    void setStatus (const juce::String& text) override { setStatusMessage (text); }
    bool shouldStop() const override { return threadShouldExit(); }

    std::function<void (ProgressSink&)> work;
    std::function<void()> onFinished;
    platform::DialogOwner::Ticket ticket;
    bool abandoned = false;
    ProgressRelay relay{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProgressJob)
};
} // namespace progress_job_detail

void launchProgressJob (const juce::String& title, std::function<void (ProgressSink&)> work,
                        std::function<void()> onFinished, platform::DialogOwner* owner, juce::Component* centreAround)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* job =
        new progress_job_detail::ProgressJob (title, std::move (work), std::move (onFinished), owner, centreAround);
    job->launchThread();
}

int runningProgressJobs() noexcept
{
    return progress_job_detail::jobCount();
}
} // namespace gui
