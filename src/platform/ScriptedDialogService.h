#pragma once

#include "platform/DialogService.h"

#include <deque>
#include <utility>
#include <vector>

namespace platform
{

/**
    A dialog service that a test answers in place of a person. It records every dialog, closes
    messages at once, and answers each question, prompt and form with the next answer queued for
    its kind; one asked while no answer is queued waits until the test answers it (answerPending(),
    answerPendingText(), answerPendingForm()). A waiting dialog whose owner goes is dropped
    unanswered, as the real service closes it.

    Message thread only (the thread the test runs on).
*/
class ScriptedDialogService final : public DialogService
{
public:
    /** One message or question that was shown, in the order shown. */
    struct Record
    {
        DialogRequest request;
        bool isQuestion = false;
    };

    /** Values a test enters into a form, by field name: a text field's text, or the text of the
        item to choose in a choice field. */
    using FieldValues = std::vector<std::pair<juce::String, juce::String>>;

    ScriptedDialogService() = default;

    void showMessage (const DialogRequest& request, std::function<void()> onClosed) override;
    void askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer) override;
    void askText (const TextPromptRequest& request,
                  std::function<void (std::optional<juce::String>)> onAnswer) override;
    void showForm (const FormRequest& request, std::function<void (const FormAnswer&)> onAnswer) override;

    //==============================================================================
    /** Queues the answer (a button index) to the next question that is asked. */
    void queueAnswer (int buttonIndex);

    /** Answers the oldest waiting question; false when none waits. */
    bool answerPending (int buttonIndex);

    /** The number of questions waiting for an answer. */
    int getNumPending() const noexcept { return (int) questions.size(); }

    /** Every message and question shown so far. */
    const std::vector<Record>& getRecords() const noexcept { return records; }

    //==============================================================================
    /** Queues the answer to the next prompt: the text "OK" returns, or no value for "Cancel". */
    void queueText (std::optional<juce::String> text);

    /** Answers the oldest waiting prompt; false when none waits. */
    bool answerPendingText (std::optional<juce::String> text);

    /** The number of prompts waiting for an answer. */
    int getNumPendingTexts() const noexcept { return (int) prompts.size(); }

    /** Every prompt shown so far. */
    const std::vector<TextPromptRequest>& getPrompts() const noexcept { return promptRecords; }

    //==============================================================================
    /**
        Queues the answer to the next form: the button chosen and the values entered; fields not
        named keep what they started with. A button the form does not have, a field it does not
        have or an item a choice does not offer answers with the last button, as Escape would, and
        is logged.
    */
    void queueFormAnswer (int buttonIndex, FieldValues values = {});

    /** Answers the oldest waiting form as queueFormAnswer() describes; false when none waits. */
    bool answerPendingForm (int buttonIndex, FieldValues values = {});

    /** The number of forms waiting for an answer. */
    int getNumPendingForms() const noexcept { return (int) forms.size(); }

    /** Every form shown so far. */
    const std::vector<FormRequest>& getForms() const noexcept { return formRecords; }

private:
    template <typename Callback> struct Pending
    {
        int id = 0;
        DialogOwner::Ticket ticket;
        Callback onAnswer;
    };

    struct PendingQuestion : Pending<std::function<void (int)>>
    {
        int numButtons = 0;
    };

    using PendingPrompt = Pending<std::function<void (std::optional<juce::String>)>>;

    struct PendingForm : Pending<std::function<void (const FormAnswer&)>>
    {
        FormRequest request;
    };

    struct FormScript
    {
        int buttonIndex = 0;
        FieldValues values;
    };

    DialogOwner::Ticket openFor (DialogOwner* owner, int id);
    void forget (int id);

    static void deliver (PendingQuestion&& question, int buttonIndex);
    static void deliver (PendingPrompt&& prompt, std::optional<juce::String> text);
    static void deliver (PendingForm&& form, const FormScript& script);

    std::vector<Record> records;
    std::vector<TextPromptRequest> promptRecords;
    std::vector<FormRequest> formRecords;

    std::deque<int> answers;
    std::deque<std::optional<juce::String>> texts;
    std::deque<FormScript> formScripts;

    std::deque<PendingQuestion> questions;
    std::deque<PendingPrompt> prompts;
    std::deque<PendingForm> forms;
    int nextId = 1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedDialogService)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedDialogService)
};

} // namespace platform
