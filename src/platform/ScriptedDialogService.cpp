/*
 * Pairs dialogs with scripted answers, using two queues for each kind that needs an answer:
 * scripts and waiting dialogs. Asking takes the oldest script or, when there is none, joins the
 * waiting dialogs; the answerPending functions take the oldest waiting dialog instead. Both paths
 * end in deliver(), which checks a button index or form values and calls back only if
 * DialogOwner::deliver() accepts the ticket. A ticket's closing function leads to forget(), which
 * drops the waiting dialog by its id.
 */
#include "platform/ScriptedDialogService.h"

#include "platform/Log.h"

#include <algorithm>

namespace platform
{

namespace
{
// The queue must not be empty. The item leaves the queue before it is delivered, so a callback
// that asks or answers another dialog finds the queues up to date.
template <typename Queue> auto takeFront (Queue& queue)
{
    auto item = std::move (queue.front());
    queue.pop_front();
    return item;
}

/** Fills the form's fields from a script; false (with a log line) when the script does not fit. */
bool applyValues (std::vector<FormField>& fields, const ScriptedDialogService::FieldValues& values)
{
    // Entries apply in order, so the last one wins when a field is named twice. On failure the
    // earlier entries stay applied, and the caller has to discard the fields.
    for (const auto& entry : values)
    {
        const auto& name = entry.first; // a plain reference: a lambda may capture it
        const auto& value = entry.second;
        auto field = std::find_if (fields.begin(), fields.end(), [&] (const FormField& f) { return f.name == name; });

        if (field == fields.end())
        {
            log ("ScriptedDialogService: the form has no field '" + name + "'");
            return false;
        }

        if (field->kind == FormField::Kind::text)
        {
            field->text = value;
            continue;
        }

        const auto index = field->choices.indexOf (value);

        if (index < 0)
        {
            log ("ScriptedDialogService: the choice '" + name + "' has no item '" + value + "'");
            return false;
        }

        // Index and text are set together: with the choices "Low" and "High", the value "High"
        // gives choice 1 and text "High".
        field->choice = index;
        field->text = value;
    }

    return true;
}
} // namespace

//==============================================================================
void ScriptedDialogService::showMessage (const DialogRequest& request, std::function<void()> onClosed)
{
    // Recorded before the callback runs, so a dialog opened from onClosed comes later in the
    // records.
    records.push_back ({request, false});

    if (onClosed)
        onClosed();
}

void ScriptedDialogService::askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer)
{
    records.push_back ({request, true});

    PendingQuestion question;
    // One counter serves all three kinds, so an id alone identifies a waiting dialog in forget().
    question.id = nextId++;
    question.ticket = openFor (request.owner, question.id);
    question.onAnswer = std::move (onAnswer);
    question.numButtons = request.buttons.size();

    if (answers.empty())
        questions.push_back (std::move (question));
    else
        deliver (std::move (question), takeFront (answers));
}

void ScriptedDialogService::askText (const TextPromptRequest& request,
                                     std::function<void (std::optional<juce::String>)> onAnswer)
{
    promptRecords.push_back (request);

    PendingPrompt prompt;
    prompt.id = nextId++;
    prompt.ticket = openFor (request.owner, prompt.id);
    prompt.onAnswer = std::move (onAnswer);

    if (texts.empty())
        prompts.push_back (std::move (prompt));
    else
        deliver (std::move (prompt), takeFront (texts));
}

void ScriptedDialogService::showForm (const FormRequest& request, std::function<void (const FormAnswer&)> onAnswer)
{
    formRecords.push_back (request);

    PendingForm form;
    form.id = nextId++;
    form.ticket = openFor (request.owner, form.id);
    form.onAnswer = std::move (onAnswer);
    // The form may wait long after this call returns, and deliver() needs its buttons, fields and
    // title, so the request is copied.
    form.request = request;

    if (formScripts.empty())
        forms.push_back (std::move (form));
    else
        deliver (std::move (form), takeFront (formScripts));
}

//==============================================================================
void ScriptedDialogService::queueAnswer (int buttonIndex)
{
    // This does not answer a question that is already waiting; the index stays queued for the next
    // askQuestion().
    answers.push_back (buttonIndex);
}

bool ScriptedDialogService::answerPending (int buttonIndex)
{
    if (questions.empty())
        return false;

    deliver (takeFront (questions), buttonIndex);
    return true;
}

void ScriptedDialogService::queueText (std::optional<juce::String> text)
{
    // An empty optional is a real entry meaning "Cancel"; only an empty queue means that no answer
    // was scripted.
    texts.push_back (std::move (text));
}

bool ScriptedDialogService::answerPendingText (std::optional<juce::String> text)
{
    if (prompts.empty())
        return false;

    deliver (takeFront (prompts), std::move (text));
    return true;
}

void ScriptedDialogService::queueFormAnswer (int buttonIndex, FieldValues values)
{
    formScripts.push_back ({buttonIndex, std::move (values)});
}

bool ScriptedDialogService::answerPendingForm (int buttonIndex, FieldValues values)
{
    if (forms.empty())
        return false;

    deliver (takeFront (forms), {buttonIndex, std::move (values)});
    return true;
}

//==============================================================================
DialogOwner::Ticket ScriptedDialogService::openFor (DialogOwner* owner, int id)
{
    // The closing function may run after the service is gone, so it holds a weak reference and
    // then does nothing. It captures the id because a pointer into a deque would not survive the
    // moves and erasures.
    return DialogOwner::open (owner,
                              [service = juce::WeakReference<ScriptedDialogService> (this), id]
                              {
                                  if (auto* s = service.get())
                                      s->forget (id);
                              });
}

void ScriptedDialogService::forget (int id)
{
    // At most one entry matches. An id whose dialog has already been taken out for delivery
    // matches none, which is harmless. The erased callback is destroyed without being called.
    const auto hasId = [id] (const auto& pending) { return pending.id == id; };
    questions.erase (std::remove_if (questions.begin(), questions.end(), hasId), questions.end());
    prompts.erase (std::remove_if (prompts.begin(), prompts.end(), hasId), prompts.end());
    forms.erase (std::remove_if (forms.begin(), forms.end(), hasId), forms.end());
}

void ScriptedDialogService::deliver (PendingQuestion&& question, int buttonIndex)
{
    // A script that names a button the question does not have gets the last one, as Escape would.
    if (buttonIndex < 0 || buttonIndex >= question.numButtons)
    {
        log ("ScriptedDialogService: no button " + juce::String (buttonIndex) + ", answering with the last one");
        // With three buttons, index 7 becomes 2; with no buttons, jmax gives 0 instead of -1.
        buttonIndex = juce::jmax (0, question.numButtons - 1);
    }

    // The ticket is tested first, so it is settled even when there is no callback to run.
    if (DialogOwner::deliver (question.ticket) && question.onAnswer)
        question.onAnswer (buttonIndex);
}

void ScriptedDialogService::deliver (PendingPrompt&& prompt, std::optional<juce::String> text)
{
    if (DialogOwner::deliver (prompt.ticket) && prompt.onAnswer)
        prompt.onAnswer (std::move (text));
}

void ScriptedDialogService::deliver (PendingForm&& form, const FormScript& script)
{
    const auto numButtons = form.request.buttons.size();
    const auto lastButton = juce::jmax (0, numButtons - 1);

    FormAnswer answer;
    answer.buttonIndex = script.buttonIndex;
    // Starting from the form's own fields lets those the script does not name keep their initial
    // values.
    answer.fields = form.request.fields;

    if (script.buttonIndex < 0 || script.buttonIndex >= numButtons)
    {
        log ("ScriptedDialogService: no button " + juce::String (script.buttonIndex) + ", answering with the last one");
        answer.buttonIndex = lastButton;
    }
    else if (!applyValues (answer.fields, script.values))
    {
        log ("ScriptedDialogService: answering the form '" + form.request.title + "' with its last button");
        answer.buttonIndex = lastButton;
        // applyValues() may have filled some fields before it met the one that did not fit, so the
        // initial values are put back as a whole.
        answer.fields = form.request.fields;
    }

    if (DialogOwner::deliver (form.ticket) && form.onAnswer)
        form.onAnswer (answer);
}

} // namespace platform
