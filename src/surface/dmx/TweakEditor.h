#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The row height and spacing of the channel-tweak window's panels. */
namespace tweak_layout
{
constexpr int rowHeight = 34;
constexpr int gap = 10;
} // namespace tweak_layout

class DmxChannelParam;
class DmxChMod;
class DmxUniverse;
class TweakChannelsPanel;

/** Brings the open main view's faders and fixture views in line with changed channel modifiers. */
void refreshEditorAfterTweak();

//==============================================================================
/**
    The transfer curve of one channel's modifier: output against fader level 0..255, between the
    range lines, with the channel's live level. Disabled (override on) it shows the fixed value.

    Message thread; the 40 ms timer reads the channel's value.
*/
class CurveEditor : public juce::Component, private juce::Timer
{
public:
    explicit CurveEditor (DmxUniverse* universe);
    ~CurveEditor() override;

    void setChannel (DmxChannelParam* channelToShow);
    DmxChannelParam* getChannel() const noexcept { return channel; }
    int getLevel() const noexcept { return level; }

    /** The top-left of the square drawn for input level i (0..255) in a display of this size. */
    static juce::Point<float> squareAt (int i, float output, int width, int height);

    void paint (juce::Graphics& g) override;
    void enablementChanged() override;

    /** Reads the channel's level; public for tests. */
    void timerCallback() override;

private:
    DmxUniverse* universe;
    DmxChannelParam* channel = nullptr;
    bool enabled = true;
    int level = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};

//==============================================================================
/**
    Edits the channel modifier of the channels chosen in the tweak panel's list: override, curve
    shape and symmetry, output range, scale and shift. Every change goes to the edited profile for
    each chosen channel (as a copy of the primary channel's modifier) and is published at once.

    Message thread only.
*/
class TweakEditor : public juce::Component, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    TweakEditor (TweakChannelsPanel* panel, DmxUniverse* universe);
    ~TweakEditor() override;

    void setChannels (const std::vector<DmxChannelParam*>& channels);
    void refreshControls();
    void storeToSelection();

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** The primary channel's entry in the edited profile, or null. */
    DmxChMod* getCurrentModifier() const;

    const std::vector<DmxChannelParam*>& getChannels() const noexcept { return channels; }
    CurveEditor& getCurve() const noexcept { return *curve; }
    juce::Slider& getCurveShape() const noexcept { return *curveShape; }
    juce::Slider& getMinimum() const noexcept { return *minimum; }
    juce::Slider& getMaximum() const noexcept { return *maximum; }
    juce::Slider& getOverrideValue() const noexcept { return *overrideValue; }
    juce::Slider& getScale() const noexcept { return *scale; }
    juce::Slider& getShift() const noexcept { return *shift; }
    juce::TextButton& getSymmetric() const noexcept { return *symmetric; }
    juce::TextButton& getOverride() const noexcept { return *overrideButton; }
    juce::TextButton& getReset() const noexcept { return *reset; }

private:
    /** The primary channel's entry, made neutral first when it has none; null without a primary. */
    DmxChMod* ensureModifier();
    void resetConfirmed();

    TweakChannelsPanel* panel;
    DmxUniverse* universe;
    std::vector<DmxChannelParam*> channels;
    DmxChannelParam* primary = nullptr;

    std::unique_ptr<juce::TextButton> overrideButton;
    std::unique_ptr<juce::Slider> overrideValue;
    std::unique_ptr<CurveEditor> curve;
    std::unique_ptr<juce::TextButton> symmetric;
    std::unique_ptr<juce::Slider> curveShape, minimum, maximum, scale, shift;
    std::unique_ptr<juce::TextButton> reset;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TweakEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TweakEditor)
};
