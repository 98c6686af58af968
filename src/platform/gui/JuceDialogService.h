#pragma once

#include "platform/DialogService.h"

namespace platform
{

/**
    The dialog service of the plug-in: JUCE alert windows shown with juce::AlertWindow::showAsync,
    which returns at once and calls back on the message thread. Needs juce_gui_basics, so it is
    built into the plug-in, not into the headless engine.

    Message thread only.
*/
class JuceDialogService final : public DialogService
{
public:
    JuceDialogService() = default;

    void showMessage (const DialogRequest& request, std::function<void()> onClosed) override;
    void askQuestion (const DialogRequest& request, std::function<void (int)> onAnswer) override;

    /**
        Turns the result of an alert window into the index of its button. JUCE's windows return 0
        for the single button of a message, 1 and 0 for the first and second of two buttons, and 1,
        2 and 0 for three; Escape returns 0, the last button.
    */
    static int buttonIndexFromResult (int result, int numButtons) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogService)
};

} // namespace platform
