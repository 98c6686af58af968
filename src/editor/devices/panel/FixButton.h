#pragma once

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/**
    The button of the "Creating new fixture" dialog with which the user picks a fixture type: a
    click drops the fixture library (the "DmxLibrary" folder of the data folder, one ".dmx" file per
    type, sub-folders as sub-menus) as a menu; choosing a file records its path, shows its name on
    the button and calls onChosen with the path, which ends the dialog.

    Message thread.
*/
class FixButton : public juce::TextButton, private juce::Button::Listener
{
public:
    static constexpr const char* initialText = "Choose a fixture to patch...";
    static constexpr const char* chosenPrefix = "Fixture chosen : ";

    /** The dialog's owner closes the library menu when it goes (may be null). */
    explicit FixButton (platform::DialogOwner* owner = nullptr);
    ~FixButton() override;

    /** The path of the chosen library file; empty until a file is chosen. */
    const juce::String& getLastPath() const noexcept { return lastPath; }

    /** The file name less its last four characters (the ".dmx"): empty when four or fewer remain. */
    static juce::String fixtureNameOf (const juce::String& path);

    /** Called with the path once a file is chosen. */
    std::function<void (const juce::String& path)> onChosen;

private:
    void buttonClicked (juce::Button*) override;
    void menuChosen (int itemId);

    juce::String lastPath;
    platform::DialogOwner* dialogOwner = nullptr;

    // The menu's ids and sub-menus live until its answer has come.
    std::map<int, juce::String> menuPaths;
    std::vector<std::unique_ptr<juce::PopupMenu>> subMenus;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FixButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixButton)
};
