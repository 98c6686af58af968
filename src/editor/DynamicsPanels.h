#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MultibandDisplay;
class PanVolGuiModule;

/**
    The pan/volume panel: four channel strips, each titled with its number, with a pan knob over a
    volume fader. The controls set the panel module's "Pan k" and "Vol k" parameters and follow them
    when something else (a preset, MIDI, the host) changes them.

    Layout, for a strip width w = width / 4 (strip k starts at k × w): the title takes the top 18
    pixels; the knob is a square of side s = min (w - 8, 40) centred in the strip at y = 20; the
    fader spans the strip less 4 pixels each side, from y = 24 + s to 4 pixels above the bottom.

    Message thread.
*/
class PanVolPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int numChannels = 4;

    explicit PanVolPanel (PanVolGuiModule& module);
    ~PanVolPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider& getPanKnob (int channel) noexcept { return strips[(size_t) channel].pan; }
    juce::Slider& getVolumeFader (int channel) noexcept { return strips[(size_t) channel].volume; }

    /** Moves every control that is not being dragged to its parameter's value. */
    void followParameters();

private:
    struct Strip
    {
        juce::Label title;
        juce::Slider pan{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
        juce::Slider volume{juce::Slider::LinearVertical, juce::Slider::NoTextBox};
    };

    void timerCallback() override { followParameters(); }

    PanVolGuiModule& module;
    std::array<Strip, numChannels> strips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanVolPanel)
};

/**
    The multiband display's meters: per band ("Low", "Mid", "High") a level bar that rises from the
    bottom and a gain bar that hangs from the top (its length is the gain reduction). Each refresh
    reads every meter once, which advances its hold and decay; a timer refreshes 30 times a second.

    Layout, for a column width c = width / 3 and a gap g = 6: the bar width is b = (c - 3g) / 2; band
    n's level bar starts at x = n × c + g, its gain bar at x = n × c + 2g + b; bars run from y = g to
    18 + g pixels above the bottom, where the band's name stands.

    Message thread.
*/
class MultibandDisplayView : public juce::Component, private juce::Timer
{
public:
    static constexpr int gap = 6;
    static constexpr int labelHeight = 18;

    explicit MultibandDisplayView (MultibandDisplay& module);
    ~MultibandDisplayView() override;

    void paint (juce::Graphics&) override;

    /** The bar of band 0..2: its level bar, or its gain bar when gain is set. */
    juce::Rectangle<int> barBounds (int band, bool gain) const noexcept;

    /** Reads each meter once and repaints. */
    void refresh();

    /** What the bar of a band shows now, 0..1 (a gain bar's 1 is no reduction). */
    float getShown (int band, bool gain) const noexcept { return shown[(size_t) (band * 2 + (gain ? 1 : 0))]; }

    static juce::Colour levelColour() noexcept { return juce::Colour (0xff3fbf5f); }
    static juce::Colour gainColour() noexcept { return juce::Colour (0xffe08a2a); }

private:
    void timerCallback() override { refresh(); }

    MultibandDisplay& module;
    std::array<float, 6> shown{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandDisplayView)
};
