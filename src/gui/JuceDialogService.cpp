#include "gui/JuceDialogService.h"

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui
{

namespace
{
using platform::DialogOwner;

juce::MessageBoxIconType toJuceIcon (platform::DialogIcon icon) noexcept
{
    switch (icon)
    {
        case platform::DialogIcon::info:
            return juce::MessageBoxIconType::InfoIcon;
        case platform::DialogIcon::warning:
            return juce::MessageBoxIconType::WarningIcon;
        case platform::DialogIcon::question:
            return juce::MessageBoxIconType::QuestionIcon;
        case platform::DialogIcon::none:
            break;
    }

    return juce::MessageBoxIconType::NoIcon;
}

/** The look-and-feel a dialog over this component is made by (as JUCE's own message boxes do). */
juce::LookAndFeel& lookAndFeelFor (juce::Component* component)
{
    return component != nullptr ? component->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
}

/**
    Puts the window into its modal state (without a loop) and deletes it once it is dismissed.
    onResult runs once with the window, still there, and its result; the window's owner, going
    first, deletes the window and onResult never runs.
*/
void showAlert (std::unique_ptr<juce::AlertWindow> window, DialogOwner* owner,
                std::function<void (juce::AlertWindow*, int)> onResult)
{
    juce::Component::SafePointer<juce::AlertWindow> alert (window.get());
    auto ticket = DialogOwner::open (owner, [alert]() mutable { alert.deleteAndZero(); });

    // JUCE calls back (after the window is deleted by other means, with 0) from its modal
    // manager's asynchronous update, and deletes the window after the callback.
    window.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [alert, ticket, onResult = std::move (onResult)] (int result)
                                           {
                                               if (DialogOwner::deliver (ticket) && onResult)
                                                   onResult (alert.getComponent(), result);
                                           }),
                                       true);
}

std::unique_ptr<juce::AlertWindow> createAlert (const platform::DialogRequest& request,
                                                const juce::StringArray& buttons)
{
    auto* component = componentOf (request.owner);
    return std::unique_ptr<juce::AlertWindow> (lookAndFeelFor (component).createAlertWindow (
        request.title, request.message, buttons[0], buttons[1], buttons[2], toJuceIcon (request.icon), buttons.size(),
        component));
}

/** The fields as the window holds them now (the request's when the window is gone). */
std::vector<platform::FormField> readFields (const juce::AlertWindow* window, std::vector<platform::FormField> fields)
{
    if (window == nullptr)
        return fields;

    for (auto& field : fields)
    {
        if (field.kind == platform::FormField::Kind::text)
        {
            if (auto* editor = window->getTextEditor (field.name))
                field.text = editor->getText();
        }
        else if (auto* box = window->getComboBoxComponent (field.name))
        {
            field.choice = juce::jmax (0, box->getSelectedItemIndex());
            field.text = field.choices[field.choice];
        }
    }

    return fields;
}
} // namespace

void JuceDialogService::showMessage (const platform::DialogRequest& request, std::function<void()> onClosed)
{
    const auto buttonText = request.buttons.isEmpty() ? TRANS ("OK") : request.buttons[0];

    showAlert (createAlert (request, {buttonText}), request.owner,
               [onClosed = std::move (onClosed)] (juce::AlertWindow*, int)
               {
                   if (onClosed)
                       onClosed();
               });
}

void JuceDialogService::askQuestion (const platform::DialogRequest& request, std::function<void (int)> onAnswer)
{
    // JUCE's alert windows have one to three buttons.
    auto buttons = request.buttons;
    jassert (buttons.size() >= 2 && buttons.size() <= 3);

    if (buttons.isEmpty())
        buttons.add (TRANS ("OK"));

    buttons.removeRange (3, buttons.size());
    const auto numButtons = buttons.size();

    showAlert (createAlert (request, buttons), request.owner,
               [numButtons, onAnswer = std::move (onAnswer)] (juce::AlertWindow*, int result)
               {
                   if (onAnswer)
                       onAnswer (buttonIndexFromResult (result, numButtons));
               });
}

void JuceDialogService::askText (const platform::TextPromptRequest& request,
                                 std::function<void (std::optional<juce::String>)> onAnswer)
{
    platform::FormRequest form;
    form.title = request.title;
    form.message = request.message;
    form.fields.push_back (platform::FormField::textField ("Name", request.fieldLabel, request.initialText));
    form.buttons = {"OK", "Cancel"};
    form.owner = request.owner;

    showForm (form,
              [onAnswer = std::move (onAnswer)] (const platform::FormAnswer& answer)
              {
                  if (!onAnswer)
                      return;

                  if (answer.buttonIndex == 0)
                      onAnswer (answer.getText ("Name"));
                  else
                      onAnswer (std::nullopt);
              });
}

void JuceDialogService::showForm (const platform::FormRequest& request,
                                  std::function<void (const platform::FormAnswer&)> onAnswer)
{
    auto buttons = request.buttons;

    if (buttons.isEmpty())
        buttons.add (TRANS ("OK"));

    auto window = std::make_unique<juce::AlertWindow> (request.title, request.message, toJuceIcon (request.icon),
                                                       componentOf (request.owner));
    bool editorFocused = false;

    for (auto& field : request.fields)
    {
        if (field.kind == platform::FormField::Kind::text)
        {
            window->addTextEditor (field.name, field.text, field.label);

            // The first text field is the first to take the keyboard focus (before the buttons,
            // which come first otherwise).
            if (!std::exchange (editorFocused, true))
                window->getTextEditor (field.name)->setExplicitFocusOrder (1);
        }
        else
        {
            window->addComboBox (field.name, field.choices, field.label);
            window->getComboBoxComponent (field.name)->setSelectedItemIndex (field.choice, juce::dontSendNotification);
        }
    }

    // Results as JUCE's own boxes number them: 1, 2, ... from the left and 0 for the last button,
    // which Escape chooses; Return chooses the first.
    const auto numButtons = buttons.size();

    for (int i = 0; i < numButtons; ++i)
    {
        const auto isLast = i == numButtons - 1;
        window->addButton (buttons[i], isLast ? 0 : i + 1,
                           i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                           isLast ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
    }

    showAlert (
        std::move (window), request.owner,
        [numButtons, fields = request.fields, onAnswer = std::move (onAnswer)] (juce::AlertWindow* alert, int result)
        {
            if (!onAnswer)
                return;

            platform::FormAnswer answer;
            answer.buttonIndex = buttonIndexFromResult (result, numButtons);
            answer.fields = readFields (alert, fields);
            onAnswer (answer);
        });
}

int JuceDialogService::buttonIndexFromResult (int result, int numButtons) noexcept
{
    if (numButtons <= 1)
        return 0;

    // 1 is the first button, 2 the second of three, 0 the last.
    if (result <= 0 || result >= numButtons)
        return numButtons - 1;

    return result - 1;
}

} // namespace gui
