#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The editor's look: JUCE's widgets in the GUI colours (GuiColours.h), with its own buttons,
    bar sliders, knobs, alert boxes and property panels. The colours are taken when it is made; a
    new set of colours needs a new instance (the instance is replaced, never edited). Texts it
    draws itself use "Arial" 14 (Liberation Sans here), popup menus "Arial" 16.

    A slider whose own Slider::backgroundColourId is pure red (0xFFFF0000) is drawn as a hue bar.

    Message thread, like every look-and-feel.
*/
class OrvixLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvixLookAndFeel();

    /** The colour a slider sets as its own background to be drawn as a hue bar. */
    static constexpr juce::uint32 hueBarColour = 0xFFFF0000;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    //==============================================================================
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    //==============================================================================
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    //==============================================================================
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    //==============================================================================
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;

    //==============================================================================
    /** Draws the layouts' family names ("Arial") in the typefaces installed here. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    void drawLinearBar (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    void drawLinearBarVertical (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixLookAndFeel)
};

//==============================================================================
/**
    Reads the GUI colours again (loadGuiColours()) and makes a look-and-feel in them. The plug-in's
    processor installs what this makes as the default look-and-feel of every new instance (see
    PluginAudioProcessor::setLookAndFeelFactory). Message thread, or a thread holding it.
*/
std::unique_ptr<juce::LookAndFeel> createLookAndFeel();

/**
    For a process without the plug-in's processor (tests, tools): reads the GUI colours again, takes
    down the look-and-feel this function installed before (the default becomes none and every
    component is told, then it is deleted), and makes a new OrvixLookAndFeel the default (every
    component is told again). The instance lives until the next call or JUCE's shutdown.
    Message thread.
*/
void installLookAndFeel();
