#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The small bar of image buttons that floats above the device panel's selection: light yellow
    silhouettes in a row on a rounded dark-grey plate. The owner of the buttons is the toolbar (as
    children); the device panel listens to them.

    Message thread.
*/
class FloatingToolbar : public juce::Component
{
public:
    static constexpr int buttonSize = 20;
    static constexpr int buttonStep = 28;
    static constexpr int margin = 6;
    static constexpr int height = 32;

    FloatingToolbar();
    ~FloatingToolbar() override;

    /** Gives the button the image in all its states as a light yellow silhouette, adds it as a
        child, appends it and lays the row out again. The toolbar owns the button. */
    void addButton (juce::ImageButton* button, const juce::Image& image);

    void paint (juce::Graphics& g) override;

    /** Button k at (6 + 28k, 6, 20, 20); the toolbar takes the size (6 + 28n, 32), keeping its place. */
    void resized() override;

    const std::vector<juce::ImageButton*>& getButtons() const noexcept { return buttons; }

private:
    std::vector<juce::ImageButton*> buttons;
    juce::OwnedArray<juce::ImageButton> owned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingToolbar)
};
