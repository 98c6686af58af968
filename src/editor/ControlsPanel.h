#pragma once

#include "editor/look/FxTitle.h"
#include "gui/GuiDialogService.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginViewContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class ADspParamListener;
class CompoundModule;

/**
    The content of the "Controls" tab: the settings of the selected DMX channels, as the global
    fade module's twelve channel parameters, in three sections, and the "Macros" button, which
    opens the Macros menu.

    - "Channel" (the top quarter, left 70 %): Enabled and Invert, with the Macros button to their
      right;
    - "Sound Tracker" (the next 35 %): Level, Band, Attack, Release and Dir;
    - "Oscillator" (the rest): Type, Amount, Offset, Speed and Shape.

    Choice parameters get choice controls, the others knobs; each is found by name on the engine's
    root and reports its gestures to the hook the main view gives.

    Message thread only.
*/
class ControlsPanel : public PluginViewContainer
{
public:
    /** The panel's margin, the inset of titles and cells, and the titles' height. */
    static constexpr int margin = 8;
    static constexpr int inset = 6;
    static constexpr int titleHeight = 20;

    /** The parameters of the controls, in the order they are made. */
    static constexpr std::array<const char*, 12> paramNames{
        "Enabled", "Invert", "Level", "Band", "Attack", "Release", "Dir", "Type", "Amount", "Offset", "Speed", "Shape"};

    ControlsPanel();
    ~ControlsPanel() override;

    /**
        Binds the panel to the engine's root: makes the twelve controls with the gesture hook and the
        held-control listener (both not owned; may be null) and lays the panel out. Only the first
        call does anything; a parameter the root lacks is logged and gets no control.
    */
    void bindControls (CompoundModule& root, ADspParamListener* hook, HeldControlListener* heldListener);

    bool isBound() const noexcept { return bound; }

    /** Calls poll() on every control; the main view does it every 500 ms. */
    void pollControls();

    /** The controls in the order of paramNames (null for a parameter the root lacks). */
    std::vector<PluginController*> getControllers() const;

    /** The control of the named parameter, or null. */
    PluginKnobController* getControl (const juce::String& paramName) const;

    juce::TextButton& getMacrosButton() noexcept { return macrosButton; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    bool bound = false;
    std::array<std::unique_ptr<PluginKnobController>, paramNames.size()> controls;
    FxTitle channelTitle{"Channel"};
    FxTitle soundTrackerTitle{"Sound Tracker"};
    FxTitle oscillatorTitle{"Oscillator"};
    juce::TextButton macrosButton{"Macros"};

    // Closes the Macros menu when the panel goes.
    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsPanel)
};
