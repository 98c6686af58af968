#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A text button without text that shows a picture: the button's background as a TextButton draws
    it, and the image fitted into the button less 6 pixels on every side, its aspect ratio kept and
    centred. A null image draws only the background.

    Message thread.
*/
class IcButton : public juce::TextButton
{
public:
    /** The margin around the image, on every side. */
    static constexpr int imageMargin = 6;

    /** A button showing the image (a shared handle). */
    explicit IcButton (const juce::Image& image);

    void paint (juce::Graphics& g) override;

    const juce::Image& getImage() const noexcept { return image; }

    /** Where the image is drawn within the button's bounds. */
    juce::Rectangle<float> getImageArea() const noexcept;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IcButton)
};
