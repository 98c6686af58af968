#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DeviceIcon;

//==============================================================================
/** What the beam window asks of the panel that owns it (the device panel). */
class BeamWindowOwner
{
public:
    virtual ~BeamWindowOwner() = default;

    /** The user changed a value: apply the window's changed values to the selected heads
        (BeamWindow::applyTo() on each), then BeamWindow::clearChanges(). */
    virtual void applyBeamWindowChanges() = 0;

    /** The close button or Escape: the owner deletes the window. */
    virtual void toggleBeamWindow() = 0;
};

//==============================================================================
/**
    The floating "Beam properties" window: how the selected fixture heads' beams are drawn on the
    device panel (colour, distance, width and direction of static fixtures; pan and tilt ranges,
    reversal, mounting orientation and moving-head or scanner mechanics of moving heads).

    The owner fills it from its selection (loadValues() or loadSelection()); each change the user
    makes sets the value and its changed flag and calls BeamWindowOwner::applyBeamWindowChanges().
    Loading changes no head and leaves no flag set. Rows the selection has no use for are hidden
    and the window's height follows its visible rows. Message thread only.
*/
class BeamWindow : public juce::DialogWindow, private juce::Slider::Listener, private juce::Button::Listener
{
public:
    static constexpr int margin = 10;
    static constexpr int rowHeight = 26;
    static constexpr int rowGap = 4;
    static constexpr int titleBarHeight = 20;
    static constexpr int bottomSpace = 30;
    static constexpr int openWidth = 350;
    static constexpr int openHeight = 280;

    /** The values the window shows and writes. */
    struct Values
    {
        float direction = 180.0f;
        float distance = 0.0f;
        float beamWidth = 30.0f;
        float hue = 0.17f;
        float saturation = 0.2f;
        float panRange = 0.0f;
        float tiltRange = 0.0f;
        float orientX = 0.0f;
        float orientY = 0.0f;
        float orientZ = 0.0f;
        bool panRev = false;
        bool tiltRev = false;
        bool movingYoke = true;
    };

    /** Which property groups the user changed since the last clearChanges(). */
    struct Changes
    {
        bool colour = false;
        bool distance = false;
        bool direction = false;
        bool beamWidth = false;
        bool pan = false;
        bool tilt = false;
        bool orientX = false;
        bool orientY = false;
        bool orientZ = false;
        bool movingHead = false;
        bool scanner = false;

        bool any() const noexcept
        {
            return colour || distance || direction || beamWidth || pan || tilt || orientX || orientY || orientZ ||
                   movingHead || scanner;
        }
    };

    /** A window (not yet visible) that reports to owner. */
    explicit BeamWindow (BeamWindowOwner& owner);
    ~BeamWindow() override;

    /**
        Shows the given selection's values: sets which rows are visible, lays the window out and
        shows the values without reporting any of them as a change. showColour, hasRGB, hasPan and
        hasTilt are taken over all selected heads; the values come from the first selected icon.
        The rows that depend on the perspective view follow the setting "vis3D".
    */
    void loadValues (bool showColour, bool hasRGB, bool hasPan, bool hasTilt, juce::Colour colour, float distance,
                     float direction, float beamWidth, float panRange, float tiltRange, float orientX, float orientY,
                     float orientZ, bool panRev, bool tiltRev, bool movingYoke);

    /** loadValues() with the flags computed over the selected icons and the values of the first;
        nothing happens for an empty selection. */
    void loadSelection (const std::vector<DeviceIcon*>& selection);

    /**
        For each changed group, sets the icon's copy from the window's values, then copies all of
        the icon's beam fields to its head. The colour goes through an 8-bit colour of the hue and
        saturation, as the window shows it.
    */
    void applyTo (DeviceIcon& icon) const;

    const Values& getValues() const noexcept { return values; }
    const Changes& getChanges() const noexcept { return changes; }
    void clearChanges() noexcept { changes = {}; }

    /** The slider of a row by its label ("Hue", "Distance", "Orient X"...), or null. */
    juce::Slider* findSlider (const juce::String& name) const noexcept;

    /** A toggle by its role: "Pan Reverse", "Tilt Reverse", "Moving head" or "Scanner"; or null. */
    juce::TextButton* findToggle (const juce::String& role) const noexcept;

    /** The content component that holds every control. */
    juce::Component& getContent() const noexcept { return *content; }

    /** Stacks the visible rows and fits the window's height to them. */
    void layoutRows();

    void resized() override;
    /** The close button and Escape: the owner closes the window (BeamWindowOwner::toggleBeamWindow()). */
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    struct Row;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::Slider& addSlider (const juce::String& name, double maximum, double step);
    juce::TextButton& addToggle (const juce::String& name, const juce::String& text);
    void showValues();

    BeamWindowOwner& owner;
    juce::Component* content = nullptr; // owned by the window
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::TextButton>> toggles;
    juce::Slider *hue = nullptr, *saturation = nullptr, *direction = nullptr, *distance = nullptr, *beamWidth = nullptr,
                 *panRange = nullptr, *tiltRange = nullptr, *orientX = nullptr, *orientY = nullptr, *orientZ = nullptr;
    juce::TextButton *panReverse = nullptr, *tiltReverse = nullptr, *movingHead = nullptr, *scanner = nullptr;
    Values values;
    Changes changes;
    bool loading = false;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeamWindow)
};
