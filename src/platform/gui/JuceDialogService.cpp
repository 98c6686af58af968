/*
 * Shows dialog requests as asynchronous JUCE alert windows and reports the outcome through a
 * callback. Both entry points settle the button list first, turn the request into JUCE options,
 * and return before the user has answered. Questions also translate JUCE's result number into a
 * button index.
 */
#include "platform/gui/JuceDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{

namespace
{
juce::MessageBoxIconType toJuceIcon (DialogIcon icon) noexcept
{
    switch (icon)
    {
        case DialogIcon::info:
            return juce::MessageBoxIconType::InfoIcon;
        case DialogIcon::warning:
            return juce::MessageBoxIconType::WarningIcon;
        case DialogIcon::question:
            return juce::MessageBoxIconType::QuestionIcon;
        case DialogIcon::none:
            break;
    }

    return juce::MessageBoxIconType::NoIcon;
}

juce::MessageBoxOptions toOptions (const DialogRequest& request, const juce::StringArray& buttons)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (toJuceIcon (request.icon))
                       .withTitle (request.title)
                       .withMessage (request.message);

    // withButton returns a changed copy, hence the reassignment. The order added here is the order
    // the result numbers refer to.
    for (auto& text : buttons)
        options = options.withButton (text);

    return options;
}
} // namespace

void JuceDialogService::showMessage (const DialogRequest& request, std::function<void()> onClosed)
{
    // A message has a single button: further ones in the request are ignored.
    const auto buttonText = request.buttons.isEmpty() ? TRANS ("OK") : request.buttons[0];

    juce::AlertWindow::showAsync (toOptions (request, {buttonText}),
                                  [onClosed = std::move (onClosed)] (int)
                                  {
                                      // The callback may be empty, and calling an empty
                                      // std::function throws.
                                      if (onClosed)
                                          onClosed();
                                  });
}

void JuceDialogService::askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer)
{
    // JUCE's alert windows have one to three buttons.
    auto buttons = request.buttons;
    jassert (buttons.size() >= 2 && buttons.size() <= 3);

    if (buttons.isEmpty())
        buttons.add (TRANS ("OK"));

    // The second argument is a count, which JUCE clips to the array's end: five buttons lose the
    // last two, three or fewer lose none.
    buttons.removeRange (3, buttons.size());
    // Counted after filling in and trimming, so it matches the buttons shown; captured by value
    // because the callback outlives this call.
    const auto numButtons = buttons.size();

    juce::AlertWindow::showAsync (toOptions (request, buttons),
                                  [numButtons, onAnswer = std::move (onAnswer)] (int result)
                                  {
                                      if (onAnswer)
                                          onAnswer (buttonIndexFromResult (result, numButtons));
                                  });
}

int JuceDialogService::buttonIndexFromResult (int result, int numButtons) noexcept
{
    if (numButtons <= 1)
        return 0;

    // 1 is the first button, 2 the second of three, 0 the last.
    if (result <= 0 || result >= numButtons)
        return numButtons - 1;

    // With three buttons, 1 gives 0 and 2 gives 1, while 0 has already given 2 above.
    return result - 1;
}

} // namespace platform
