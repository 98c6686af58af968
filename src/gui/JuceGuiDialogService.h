#pragma once

#include "gui/GuiDialogService.h"

namespace gui
{

/**
    The GUI's menus and windows as JUCE shows them: popup menus through
    juce::PopupMenu::showMenuAsync, content dialogs as dialog windows beside the others (not modal),
    file choosers through juce::FileChooser::launchAsync. It keeps nothing itself: every window
    deletes itself once closed, and an owner that goes dismisses its menus and choosers and deletes
    its windows.

    Message thread only.
*/
class JuceGuiDialogService final : public GuiDialogService
{
public:
    JuceGuiDialogService() = default;

    void showMenu (const MenuRequest& request, std::function<void (int)> onChosen) override;
    void showContentDialog (ContentDialogRequest request, std::function<void()> onClosed) override;
    bool closeContentDialog (juce::Component& content) override;
    void chooseFilesToOpen (const FileChooserRequest& request,
                            std::function<void (const juce::Array<juce::File>&)> onChosen) override;

private:
    JUCE_DECLARE_NON_COPYABLE (JuceGuiDialogService)
};

} // namespace gui
