#include "platform/ScriptedDialogService.h"

#include "platform/Log.h"

namespace platform
{

void ScriptedDialogService::showMessage (const DialogRequest& request, std::function<void()> onClosed)
{
    records.push_back ({request, false});

    if (onClosed)
        onClosed();
}

void ScriptedDialogService::askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer)
{
    records.push_back ({request, true});
    Pending question{request.buttons.size(), std::move (onAnswer)};

    if (answers.empty())
    {
        pending.push_back (std::move (question));
        return;
    }

    const auto answer = answers.front();
    answers.pop_front();
    deliver (std::move (question), answer);
}

void ScriptedDialogService::queueAnswer (int buttonIndex)
{
    answers.push_back (buttonIndex);
}

bool ScriptedDialogService::answerPending (int buttonIndex)
{
    if (pending.empty())
        return false;

    auto question = std::move (pending.front());
    pending.pop_front();
    deliver (std::move (question), buttonIndex);
    return true;
}

void ScriptedDialogService::deliver (Pending&& question, int buttonIndex)
{
    // A script that names a button the question does not have gets the last one, as Escape would.
    if (buttonIndex < 0 || buttonIndex >= question.numButtons)
    {
        log ("ScriptedDialogService: no button " + juce::String (buttonIndex) + ", answering with the last one");
        buttonIndex = juce::jmax (0, question.numButtons - 1);
    }

    if (question.onAnswer)
        question.onAnswer (buttonIndex);
}

} // namespace platform
