#include "gui/media/ProgressJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui
{
namespace
{
int& jobCount() noexcept
{
    static int count = 0;
    return count;
}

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

    void setProgress (double proportion) override { juce::ThreadWithProgressWindow::setProgress (proportion); }
    void setStatus (const juce::String& text) override { setStatusMessage (text); }
    bool shouldStop() const override { return threadShouldExit(); }

    std::function<void (ProgressSink&)> work;
    std::function<void()> onFinished;
    platform::DialogOwner::Ticket ticket;
    bool abandoned = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProgressJob)
};
} // namespace

void launchProgressJob (const juce::String& title, std::function<void (ProgressSink&)> work,
                        std::function<void()> onFinished, platform::DialogOwner* owner, juce::Component* centreAround)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* job = new ProgressJob (title, std::move (work), std::move (onFinished), owner, centreAround);
    job->launchThread();
}

int runningProgressJobs() noexcept
{
    return jobCount();
}
} // namespace gui
