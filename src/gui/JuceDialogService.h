#pragma once

#include "platform/DialogService.h"

namespace gui
{

/**
    The dialog service of the plug-in: JUCE alert windows put in their modal state with a callback
    (never a modal loop), so every call returns at once and the answer arrives on the message
    thread. Prompts and forms are alert windows with text editors and combo boxes.

    A dialog whose owner is a ComponentDialogOwner is centred over the owner's view; an owner that
    goes deletes its open windows, and their callbacks do not run.

    Message thread only.
*/
class JuceDialogService final : public platform::DialogService
{
public:
    JuceDialogService() = default;

    void showMessage (const platform::DialogRequest& request, std::function<void()> onClosed) override;
    void askQuestion (const platform::DialogRequest& request, std::function<void (int)> onAnswer) override;
    void askText (const platform::TextPromptRequest& request,
                  std::function<void (std::optional<juce::String>)> onAnswer) override;
    void showForm (const platform::FormRequest& request,
                   std::function<void (const platform::FormAnswer&)> onAnswer) override;

    /**
        Turns the result of an alert window into the index of its button. JUCE's windows return 0
        for the single button of a message, 1 and 0 for the first and second of two buttons, and 1,
        2 and 0 for three; Escape returns 0, the last button. Forms number their buttons the same
        way: 1, 2, ... from the left and 0 for the last.
    */
    static int buttonIndexFromResult (int result, int numButtons) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogService)
};

} // namespace gui
