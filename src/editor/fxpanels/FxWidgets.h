#pragma once

#include "editor/look/FxTitle.h"
#include "video/FxAudioTracker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <vector>

class FxProperty;

/*
    The building blocks of the effect editors: a titled box, bar sliders bound to a layer's
    animatable properties, and a hint label. Message thread.

    The editors read and write the scene that the render thread draws: every write to a layer's
    values takes the scene lock (platform::sceneLock()). A control built for a layer keeps a weak
    reference to the property's owner and touches nothing once the owner has been deleted (the
    editor around it is rebuilt after every change of the scene).
*/

/** A box with an optional title on top and a content area below, which its owner fills. */
class FxPanel : public juce::Component
{
public:
    /** The gap between the title and the content, and the margin left and right of both. */
    static constexpr int margin = 5;

    /** A panel titled with the text (no title for an empty text), the title that many pixels high.
        The component name is the title text. */
    FxPanel (const juce::String& title, int titleHeight);
    ~FxPanel() override;

    /** The component the owner adds its controls to. */
    juce::Component& getContent() noexcept { return content; }

    /** The title, or null when the panel has none. */
    FxTitle* getTitle() const noexcept { return title.get(); }

    void resized() override;

private:
    juce::Component content;
    int titleHeight;
    std::unique_ptr<FxTitle> title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
};

//==============================================================================
/**
    A bar slider, optionally bound to an animatable property: moving it writes the property's base
    value, a press makes the property the one whose sound trigger and oscillator are edited
    (fx::currentFxProperty), and two small icons show whether the property has a sound trigger or
    an oscillator (checked every 200 ms).

    The value text is a percentage of minimum .. full-scale value unless the owner turns that off;
    typed text is read independently of the locale, and text that is no number leaves the value as
    it was. Building the slider shows the value without writing it to the property: the property
    is written only when the user changes the value.
*/
class FxSlider : public juce::Slider, private juce::Timer, private juce::Slider::Listener
{
public:
    /** The icons' period, in milliseconds. */
    static constexpr int iconPeriodMs = 200;

    /** The shortest drag, in pixels, that moves the slider across its whole range. */
    static constexpr int minimumDragLength = 300;

    /**
        A bar across (horizontal) or up, named name, over minimum .. maximum in steps of interval
        (0: continuous), showing initialValue (limited to the range). With hue the bar is drawn as
        a rainbow. The property (may be null) must belong to a layer or a modifier.
    */
    FxSlider (FxProperty* property, const juce::String& name, bool horizontal, float minimum, float maximum,
              float interval, float initialValue, bool hue);
    ~FxSlider() override;

    /** The value read as 100 %; the maximum until changed. Refreshes the text. */
    void setFullScaleValue (float value);
    float getFullScaleValue() const noexcept { return fullScaleValue; }

    /** Whether the text is a percentage (true after construction). Refreshes the text. */
    void setShowsPercent (bool shouldShowPercent);
    bool getShowsPercent() const noexcept { return showsPercent; }

    /** The property when one is bound and its owner still exists, else null. */
    FxProperty* getProperty() const noexcept;

    /** What the icons show: a sound trigger, an oscillator. */
    bool isShowingTrigger() const noexcept { return triggerShown; }
    bool isShowingOscillator() const noexcept { return oscillatorShown; }

    /** Looks at the property's sound trigger and oscillator now, as the timer does. */
    void refreshIcons();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

private:
    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    juce::String plainText (double value);

    juce::Image speaker, speakerShadow, oscillate, oscillateShadow;
    bool triggerShown = false, oscillatorShown = false;
    juce::String sliderName;
    FxProperty* boundProperty;
    juce::WeakReference<FxAudioTracker> propertyOwner;
    bool horizontal;
    float minimum, maximum;
    float fullScaleValue;
    bool showsPercent = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxSlider)
};

//==============================================================================
/**
    A slider that steps through named choices (its value is the index): a click steps to the next
    choice and from the last back to the first, a drag moves through them. Two empty names make an
    on/off switch that shows no text and a full bar when on.
*/
class FxEnumSlider : public FxSlider
{
public:
    /** The farthest, in pixels, the pointer may move between press and release for a click. */
    static constexpr int clickDistance = 3;

    /** Shows the choice at initialIndex, or the first one when the index is outside the list. */
    FxEnumSlider (FxProperty* property, const juce::String& name, bool horizontal,
                  const std::vector<juce::String>& choiceNames, int initialIndex);

    const std::vector<juce::String>& getChoices() const noexcept { return names; }

    void mouseUp (const juce::MouseEvent& e) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

private:
    std::vector<juce::String> names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxEnumSlider)
};

//==============================================================================
/** A label on a rounded plate in the accent colour, for hints. Its name is its text. */
class RoundedLbl : public juce::Label
{
public:
    static constexpr float cornerSize = 6.0f;

    explicit RoundedLbl (const juce::String& text);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundedLbl)
};

//==============================================================================
namespace fxpanels
{
/** The base value of a property as a control shows it when built (0 for no property). */
float baseValueOf (const FxProperty* property);

/** The base value truncated to a choice index. */
int choiceIndexOf (const FxProperty* property);

/** The gap between the controls of a layout: 5 pixels, or the room left when that is less. */
int gapWithin (int roomLeft) noexcept;

/** Two empty choice names: an on/off switch. */
const std::vector<juce::String>& onOffChoices();

/** Makes each control a visible child of the content. */
void addControls (juce::Component& content, std::initializer_list<juce::Component*> controls);

/** Makes a size bar read 100 % at the layer's natural size, with that size in the middle. */
void makeNaturalSizeBar (FxSlider& bar);
} // namespace fxpanels
