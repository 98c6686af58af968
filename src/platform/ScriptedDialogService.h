#pragma once

#include "platform/DialogService.h"

#include <deque>
#include <vector>

namespace platform
{

/**
    A dialog service that a test answers in place of a person. It records every dialog, closes
    messages at once, and answers each question with the next queued answer; a question asked while
    no answer is queued waits until answerPending() is called.

    Message thread only (the thread the test runs on).
*/
class ScriptedDialogService final : public DialogService
{
public:
    /** One dialog that was shown, in the order shown. */
    struct Record
    {
        DialogRequest request;
        bool isQuestion = false;
    };

    ScriptedDialogService() = default;

    void showMessage (const DialogRequest& request, std::function<void()> onClosed) override;
    void askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer) override;

    /** Queues the answer (a button index) to the next question that is asked. */
    void queueAnswer (int buttonIndex);

    /** Answers the oldest waiting question; false when none waits. */
    bool answerPending (int buttonIndex);

    /** The number of questions waiting for an answer. */
    int getNumPending() const noexcept { return (int) pending.size(); }

    /** Every dialog shown so far. */
    const std::vector<Record>& getRecords() const noexcept { return records; }

private:
    struct Pending
    {
        int numButtons = 0;
        std::function<void (int)> onAnswer;
    };

    static void deliver (Pending&& question, int buttonIndex);

    std::vector<Record> records;
    std::deque<int> answers;
    std::deque<Pending> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedDialogService)
};

} // namespace platform
