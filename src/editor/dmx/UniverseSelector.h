#pragma once

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FaderRack;
class FaderScroller;
class OrvixButton;

/**
    The column at the right of the fader panel: which universe the rack and the overview strip
    show, whether unused channels are hidden, the output configuration and the channel-tweak
    window.

    The hide-unused toggle starts from the setting "hideUnused" (1 = on) and is not written back.

    Message thread only.
*/
class UniverseSelector : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int columnWidth = 120;

    UniverseSelector (FaderRack& rack, FaderScroller& scroller);
    ~UniverseSelector() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Shows the given universe (0-based) in the rack and the strip, as choosing it in the menu does. */
    void chooseUniverse (int newUniverse);

    /** The menu of the universes: "Universe n" with the number of fixtures touching it, if any. */
    juce::PopupMenu createUniverseMenu() const;

    int getUniverse() const noexcept { return universe; }
    juce::TextButton& getSelectButton() const noexcept { return *selectButton; }
    juce::TextButton& getHideUnusedButton() const noexcept { return *hideUnusedButton; }
    juce::TextButton& getConfigureButton() const noexcept;
    juce::TextButton& getModifyButton() const noexcept { return *modifyButton; }

private:
    int universe = 0;
    juce::TextButton* hideUnusedButton = nullptr; // the children are owned and deleted here
    OrvixButton* configureButton = nullptr;
    juce::TextButton* selectButton = nullptr;
    juce::TextButton* modifyButton = nullptr;
    FaderRack& rack;
    FaderScroller& scroller;
    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UniverseSelector)
};
