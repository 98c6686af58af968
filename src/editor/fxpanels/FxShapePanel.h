#pragma once

#include "editor/fxpanels/FxModifierPanels.h"

class FxShape;

/*
    The parts every layer editor is made of: the general panel (mix, the lights and video switches
    and the modifier editors), the type panel the layer's editor fills, and the sound-trigger and
    oscillator panel of the property clicked last. An editor reads its layer once, when it is built,
    and is rebuilt whenever the scene or its selection changes. Message thread.
*/

/** "Mix", "Lights" and "Video" beside the colour, rotator and scroller editors of a layer. */
class FxGeneralPanel : public juce::Component
{
public:
    explicit FxGeneralPanel (FxShape& layer);

    FxShape& getLayer() const noexcept { return *layer; }
    FxColourPanel& getColourPanel() noexcept { return colourPanel; }
    FxScrollerPanel& getScrollerPanel() noexcept { return scrollerPanel; }
    FxRotatorPanel& getRotatorPanel() noexcept { return rotatorPanel; }
    FxSlider& getMix() noexcept { return mix; }
    FxEnumSlider& getVideo() noexcept { return video; }
    FxEnumSlider& getLights() noexcept { return lights; }

    void resized() override;

private:
    FxShape* layer;
    FxColourPanel colourPanel;
    FxScrollerPanel scrollerPanel;
    FxRotatorPanel rotatorPanel;
    FxSlider mix;
    FxEnumSlider video;
    FxEnumSlider lights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxGeneralPanel)
};

/**
    The sound trigger and the oscillator of the property clicked last (fx::currentFxProperty),
    followed every 200 ms. Showing a property writes nothing; a change of any of its controls
    writes all eight settings to that property. With no property the controls are hidden and a
    hint shows instead. Destroying the panel clears the current property.
*/
class FxSaPanel : public FxPanel, private juce::Slider::Listener, private juce::Timer
{
public:
    static constexpr int titleHeight = 36;
    static constexpr int followPeriodMs = 200;

    /** The title's first line, and the hint shown with no property. */
    static constexpr const char* titlePrefix = "Sound Trigger & Oscillator\n";
    static constexpr const char* hintText =
        "Click a parameter, then adjust audio trigger and oscillator settings here.";

    /** The layer is not read: the panel edits whichever property is current. */
    explicit FxSaPanel (FxShape& layer);
    ~FxSaPanel() override;

    /** The property shown, or null. */
    FxProperty* getShownProperty() const noexcept { return shown; }

    /** Looks at the current property now, as the timer does. */
    void followCurrentProperty();

    FxEnumSlider& getAudio() noexcept { return audio; }
    FxEnumSlider& getDirection() noexcept { return direction; }
    FxEnumSlider& getOscillate() noexcept { return oscillate; }
    FxEnumSlider& getSpeed() noexcept { return speed; }
    FxSlider& getTriggerLevel() noexcept { return triggerLevel; }
    FxSlider& getOscLevel() noexcept { return oscLevel; }
    FxSlider& getPhase() noexcept { return phase; }
    FxSlider& getShape() noexcept { return shape; }
    RoundedLbl& getHint() noexcept { return hint; }

    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;
    void refresh (FxProperty* property);
    std::array<FxSlider*, 8> controls() noexcept;

    FxProperty* shown = nullptr;
    juce::WeakReference<FxAudioTracker> shownOwner;
    FxEnumSlider audio, direction, oscillate, speed;
    FxSlider triggerLevel, oscLevel, phase, shape;
    RoundedLbl hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxSaPanel)
};

/**
    The base of every layer editor: the general panel on the left, the type panel (titled with the
    layer type's name, filled by the editor) in the middle and the property panel on the right; the
    projected area's editor has only the type panel.
*/
class FxShapePanel : public juce::Component
{
public:
    static constexpr int typeTitleHeight = 22;
    static constexpr int border = 10;

    FxShapePanel (const juce::String& title, FxShape& layer, bool withGeneralPanel);
    ~FxShapePanel() override;

    FxShape& getLayer() const noexcept { return *layer; }
    FxPanel& getTypePanel() noexcept { return typePanel; }
    /** The component the editor places its controls in. */
    juce::Component& getContent() noexcept { return typePanel.getContent(); }
    FxGeneralPanel* getGeneralPanel() const noexcept { return generalPanel.get(); }
    FxSaPanel* getSaPanel() const noexcept { return saPanel.get(); }

    void resized() override;

private:
    FxPanel typePanel;
    FxShape* layer;
    std::unique_ptr<FxGeneralPanel> generalPanel;
    std::unique_ptr<FxSaPanel> saPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxShapePanel)
};
