#pragma once

#include "editor/look/ColouredBox.h"
#include "editor/look/ColouredViewport.h"
#include "surface/PluginController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class ADspParamListener;
class CompoundModule;
class DmxChannelController;
class DmxUniverse;
class PluginViewContainer;
class UniverseSelector;
class XYControl;

/** The running width of every fader in pixels; a rebuild takes it from the setting "faderw" (34). */
extern int faderWidth;

//==============================================================================
/**
    The horizontally scrolling rack of one universe's 512 channel faders (DmxChannelController),
    in a container attached to the engine. With hideUnused, channels without a fixture or whose
    override is on get no fader.

    The main view registers getTicker() as one controller: each tick refreshes every visible
    fader, every fifth polls them, and a selection change seen by any fader brings the global
    controls in line once.

    Message thread only.
*/
class FaderRack : public ColouredViewport
{
public:
    static constexpr int firstX = 10;
    static constexpr int gap = 8;
    static constexpr int faderTop = 44;
    static constexpr int faderHeightMargin = 94;

    /** An empty rack of the root's first universe; root may be null (the rack then stays empty). */
    explicit FaderRack (CompoundModule* root);
    ~FaderRack() override;

    /** Deletes every fader. */
    void clearFaders();

    /** Replaces the stored listener and X-Y control where given, re-reads the fader width and
        builds the faders of the shown universe. */
    void rebuild (ADspParamListener* listener, XYControl* xyControl);

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The up and down arrow keys step every selected fader by one DMX step (ten with Shift).
        Whether the key was one of them. */
    bool nudgeSelected (const juce::KeyPress& key);

    /** The wheel steps every selected fader by int(deltaY × 64) DMX steps, at least one. */
    void wheelSelected (const juce::MouseWheelDetails& wheel);

    void setUniverse (int newUniverse) noexcept { universe = newUniverse; }
    int getUniverse() const noexcept { return universe; }
    void setHideUnused (bool shouldHide) noexcept { hideUnused = shouldHide; }
    bool getHideUnused() const noexcept { return hideUnused; }

    ADspParamListener* getListener() const noexcept { return listener; }
    XYControl* getXYControl() const noexcept { return xyControl; }
    DmxUniverse* getDmxUniverse() const noexcept { return dmxUniverse; }
    PluginViewContainer& getContent() const noexcept { return *content; }
    const std::vector<std::unique_ptr<DmxChannelController>>& getFaders() const noexcept { return faders; }

    /** The fader of the 1-based channel, or null when the rack shows none for it. */
    DmxChannelController* findFader (int channel) const noexcept;

    /** The controller the main view refreshes and polls on behalf of every fader. */
    PluginController& getTicker() noexcept { return ticker; }

    /** Whether the channel counts as unused: no fixture on it, or its override on. */
    static bool isUnused (const DmxUniverse& universe, int channel);

private:
    class Ticker : public PluginController
    {
    public:
        explicit Ticker (FaderRack& owner) : PluginController (nullptr, nullptr), rack (owner) {}
        void refresh() override;
        void poll() override;
        void setBounds (juce::Rectangle<int>) override {}

    private:
        FaderRack& rack;
    };

    void stepSelected (int steps, bool clampToRange);

    PluginViewContainer* content = nullptr; // the viewed component, deleted with the viewport
    DmxUniverse* dmxUniverse = nullptr;
    std::vector<std::unique_ptr<DmxChannelController>> faders;
    ADspParamListener* listener = nullptr;
    XYControl* xyControl = nullptr;
    int universe = 0;
    bool hideUnused = false;
    std::atomic<bool> globalsSyncRequest{false};
    Ticker ticker{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderRack)
};

//==============================================================================
/**
    The overview strip under the rack: the shown universe's fixtures as coloured blocks, and a
    thumb over the visible part of the rack that scrolls it. Dragging the thumb's edges changes
    the fader width (16 .. 60); a press beside the thumb pages.

    Message thread only.
*/
class FaderScroller : public ColouredBox
{
public:
    static constexpr int edgeZone = 10;

    explicit FaderScroller (FaderRack& rack);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;

    /** Stores the flag, recomputes the thumb width and repaints. */
    void setHideUnused (bool shouldHide);

    void setUniverse (int newUniverse) noexcept { universe = newUniverse; }
    int getUniverse() const noexcept { return universe; }

    /** Thumb width = strip width × rack's visible width ÷ content width, at least 10. */
    void updateThumbWidth();

    /** Scrolls the rack to the thumb's position. */
    void scrollRack();

    int getThumbX() const noexcept { return thumbX; }
    int getThumbWidth() const noexcept { return thumbWidth; }
    int getDragMode() const noexcept { return dragMode; }

private:
    FaderRack& rack;
    int thumbX = 0;
    int thumbWidth = 150;
    int dragMode = 0;
    bool dragging = false;
    int pressX = 0;
    int pressThumbX = 0;
    int universe = 0;
    bool hideUnused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderScroller)
};

//==============================================================================
/** "-" and "+": the fader width one pixel narrower or wider, within 20 .. 40. */
class FaderButtons : public ColouredBox, public juce::Button::Listener
{
public:
    static constexpr int minimumWidth = 20;
    static constexpr int maximumWidth = 40;

    explicit FaderButtons (FaderRack& rack);
    ~FaderButtons() override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::TextButton& getMinusButton() const noexcept { return *minus; }
    juce::TextButton& getPlusButton() const noexcept { return *plus; }

private:
    FaderRack& rack;
    juce::TextButton* minus = nullptr; // owned through the box
    juce::TextButton* plus = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderButtons)
};

//==============================================================================
/**
    The Controls tab's bottom view: the rack, the overview strip, the width buttons and the
    universe selector column. Wheel events over it step the selected faders.
*/
class FaderPanel : public ColouredBox
{
public:
    explicit FaderPanel (CompoundModule* root);

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    FaderRack& getRack() const noexcept { return *rack; }
    FaderScroller& getScroller() const noexcept { return *scroller; }
    FaderButtons& getButtons() const noexcept { return *buttons; }
    UniverseSelector& getSelector() const noexcept { return *selector; }

private:
    // Owned through the box.
    FaderRack* rack = nullptr;
    FaderScroller* scroller = nullptr;
    FaderButtons* buttons = nullptr;
    UniverseSelector* selector = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderPanel)
};
