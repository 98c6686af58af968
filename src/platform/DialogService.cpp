/*
 * Passes message boxes, questions, prompts and forms to whichever DialogService is installed, or
 * to a headless one when the slot is empty. showMessageBox() and askYesNo() build a request and
 * look the service up anew on each call, so a swap takes effect with the next dialog. The form
 * helpers build fields and read an answer back by field name.
 */
#include "platform/DialogService.h"

#include "platform/Log.h"

namespace platform
{

namespace
{
/** Used while no other service is installed: logs and decides nothing. */
class HeadlessDialogService final : public DialogService
{
public:
    void showMessage (const DialogRequest& request, std::function<void()> onClosed) override
    {
        log ("Message: " + request.title + ": " + request.message);

        // Runs before showMessage() returns, so the caller must be ready for its callback within
        // the call.
        if (onClosed)
            onClosed();
    }

    void askQuestion (const DialogRequest& request, std::function<void (int)>) override
    {
        log ("Question left unanswered (no dialog service): " + request.title + ": " + request.message);
    }

    void askText (const TextPromptRequest& request, std::function<void (std::optional<juce::String>)>) override
    {
        log ("Prompt left unanswered (no dialog service): " + request.title + ": " + request.message);
    }

    void showForm (const FormRequest& request, std::function<void (const FormAnswer&)>) override
    {
        log ("Form left unanswered (no dialog service): " + request.title + ": " + request.message);
    }
};

std::unique_ptr<DialogService>& installedService()
{
    // Starts null, and is the one slot that getDialogService() and setDialogService() share.
    static std::unique_ptr<DialogService> service;
    return service;
}

DialogService& headlessService()
{
    static HeadlessDialogService service;
    return service;
}
} // namespace

FormField FormField::textField (const juce::String& name, const juce::String& label, const juce::String& text)
{
    FormField field;
    field.kind = Kind::text;
    field.name = name;
    field.label = label;
    field.text = text;
    return field;
}

FormField FormField::choiceField (const juce::String& name, const juce::String& label, const juce::StringArray& choices,
                                  int choice)
{
    FormField field;
    field.kind = Kind::choice;
    field.name = name;
    field.label = label;
    field.choices = choices;
    // With three choices, 7 becomes 2 and -1 becomes 0. With none, the inner jmax turns -1 into 0,
    // so the limits stay in order, and choices[0] yields an empty string.
    field.choice = juce::jlimit (0, juce::jmax (0, choices.size() - 1), choice);
    field.text = choices[field.choice];
    return field;
}

const FormField* FormAnswer::find (const juce::String& name) const noexcept
{
    // The first match wins when two fields share a name.
    for (auto& field : fields)
        if (field.name == name)
            return &field;

    return nullptr;
}

juce::String FormAnswer::getText (const juce::String& name) const
{
    auto* field = find (name);
    return field != nullptr ? field->text : juce::String();
}

int FormAnswer::getChoice (const juce::String& name) const
{
    auto* field = find (name);
    // The kind is checked because a text field also carries a choice, 0 by default, which would
    // pass for the first item.
    return field != nullptr && field->kind == FormField::Kind::choice ? field->choice : -1;
}

DialogService& getDialogService()
{
    auto& service = installedService();
    return service != nullptr ? *service : headlessService();
}

std::unique_ptr<DialogService> setDialogService (std::unique_ptr<DialogService> service)
{
    // The old service moves out to the caller, so ignoring the result destroys it at once.
    return std::exchange (installedService(), std::move (service));
}

void showMessageBox (DialogIcon icon, const juce::String& title, const juce::String& message,
                     std::function<void()> onClosed, DialogOwner* owner)
{
    getDialogService().showMessage ({icon, title, message, {"OK"}, owner}, std::move (onClosed));
}

void askYesNo (DialogIcon icon, const juce::String& title, const juce::String& message,
               std::function<void (bool)> onAnswer, DialogOwner* owner)
{
    // "Yes" has index 0, so index 1 gives false; a box closed without a button reports the last
    // button and so counts as "No".
    getDialogService().askQuestion ({icon, title, message, {"Yes", "No"}, owner},
                                    [onAnswer = std::move (onAnswer)] (int buttonIndex)
                                    {
                                        // Calling an empty std::function would throw.
                                        if (onAnswer)
                                            onAnswer (buttonIndex == 0);
                                    });
}

} // namespace platform
