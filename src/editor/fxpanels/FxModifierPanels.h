#pragma once

#include "editor/fxpanels/FxWidgets.h"

class FxColour;
class FxRotator;
class FxScroller;

/*
    The editors of a layer's modifiers: its rotation and spin, its scrolling, and its two-colour
    fill. Every bar bound to a modifier property writes that property when the user moves it.
    Message thread.
*/

/** Rotation ("Rotate") and spin ("Spin"), under the title "Effects". */
class FxRotatorPanel : public FxPanel
{
public:
    explicit FxRotatorPanel (FxRotator& rotator);

    FxRotator* getModifier() const noexcept { return modifier; }
    FxSlider& getRotate() noexcept { return rotate; }
    FxSlider& getSpin() noexcept { return spin; }

    void resized() override;

private:
    FxRotator* modifier;
    FxSlider rotate, spin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRotatorPanel)
};

/** Horizontal and vertical scroll speeds ("H", "V"), each with its "Reverse" switch; no title. */
class FxScrollerPanel : public FxPanel
{
public:
    explicit FxScrollerPanel (FxScroller& scroller);

    FxScroller* getModifier() const noexcept { return modifier; }
    FxSlider& getHorizontal() noexcept { return horizontal; }
    FxSlider& getVertical() noexcept { return vertical; }
    FxEnumSlider& getHorizontalReverse() noexcept { return horizontalReverse; }
    FxEnumSlider& getVerticalReverse() noexcept { return verticalReverse; }

    void resized() override;

private:
    FxScroller* modifier;
    FxSlider horizontal, vertical;
    FxEnumSlider horizontalReverse, verticalReverse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxScrollerPanel)
};

/**
    One colour of the fill: "Hue" (a rainbow bar), "Saturation" and "Brightness" beside a swatch
    of the colour they describe. The colour is kept as hue and saturation at brightness 1, with the
    brightness in the alpha byte.
*/
class FxColourEditor : public juce::Component, private juce::Slider::Listener
{
public:
    /** The outer listener hears every bar before the editor does (and the bar's own write comes
        last). */
    FxColourEditor (juce::Slider::Listener* outerListener, juce::Colour startingColour, FxProperty* hue,
                    FxProperty* saturation, FxProperty* brightness);
    ~FxColourEditor() override;

    /** The colour in the editor's form (brightness in the alpha byte). */
    juce::Colour getColour() const noexcept { return colour; }

    /** The colour the three bars describe, in the editor's form. */
    juce::Colour colourFromBars() const;

    /** The colour the swatch shows (opaque). */
    juce::Colour getSwatchColour() const;

    FxSlider& getHue() noexcept { return hueBar; }
    FxSlider& getSaturation() noexcept { return saturationBar; }
    FxSlider& getBrightness() noexcept { return brightnessBar; }
    juce::Component& getSwatch() noexcept { return swatch; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The editor's form of a colour: hue, saturation, brightness 1, alpha from the brightness. */
    static juce::Colour editorColour (float hue, float saturation, float brightness);

private:
    void sliderValueChanged (juce::Slider* slider) override;

    juce::Colour colour;
    juce::Slider::Listener* outer;
    FxSlider hueBar, saturationBar, brightnessBar;
    juce::Component swatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxColourEditor)
};

/** The fill: colour editors A and B, "Repeat", "Blur" and "Style", under the title "Colour". */
class FxColourPanel : public FxPanel, private juce::Slider::Listener
{
public:
    explicit FxColourPanel (FxColour& colourModifier);
    ~FxColourPanel() override;

    FxColourEditor& getEditorA() noexcept { return editorA; }
    FxColourEditor& getEditorB() noexcept { return editorB; }
    FxSlider& getRepeat() noexcept { return repeat; }
    FxEnumSlider& getStyle() noexcept { return style; }
    FxSlider& getBlur() noexcept { return blur; }

    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    FxColour* modifier;
    juce::WeakReference<FxAudioTracker> modifierAlive;
    FxColourEditor editorA, editorB;
    FxSlider repeat;
    FxEnumSlider style;
    FxSlider blur;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxColourPanel)
};
