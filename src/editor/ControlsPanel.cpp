/*
 * Shows a fixed set of the engine root's parameters as knobs and choice controls in three titled
 * sections, beside a button that opens the macro menu. bindControls() looks the parameters up by
 * name and creates the controls once; resized() then finds each control by the same name to place
 * it. A name without a parameter leaves an empty slot that polling and layout skip, so the other
 * controls still work.
 */
#include "editor/ControlsPanel.h"

#include "editor/MacroMenu.h"
#include "editor/PanelLayout.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "platform/Log.h"
#include "surface/PluginEnumController.h"

namespace
{
using Rect = juce::Rectangle<int>;

/** The control of a root parameter: a choice control for a choice parameter, else a knob. */
std::unique_ptr<PluginKnobController> makeControl (PluginViewContainer& container, CompoundModule& root,
                                                   const juce::String& name, ADspParamListener* hook)
{
    auto* param = root.findParamByName (name);

    if (param == nullptr)
    {
        platform::log ("Controls tab: no parameter named \"" + name + "\"");
        return nullptr;
    }

    // A choice control converts to the knob type, so the panel stores and handles both kinds
    // alike.
    if (auto* choice = dynamic_cast<EnumParam*> (param))
        return std::make_unique<PluginEnumController> (container, *choice, hook);

    return std::make_unique<PluginKnobController> (container, *param, hook);
}
} // namespace

ControlsPanel::ControlsPanel() : PluginViewContainer ({}, false, false, 1000, 1000)
{
    setName (panelNames::controlsPanel);

    for (auto* title : {&channelTitle, &soundTrackerTitle, &oscillatorTitle})
        addAndMakeVisible (*title);

    macrosButton.addListener (this);
    addAndMakeVisible (macrosButton);
}

ControlsPanel::~ControlsPanel()
{
    macrosButton.removeListener (this);
}

void ControlsPanel::bindControls (CompoundModule& root, ADspParamListener* hook, HeldControlListener* heldListener)
{
    if (bound)
        return;

    // Binding renders the container at the engine's surface size; the layout keeps its own.
    const auto bounds = getBounds();
    attachToEngine (root);
    setBounds (bounds);

    // Slot i belongs to name i; getControl() relies on this pairing.
    for (size_t i = 0; i < paramNames.size(); ++i)
    {
        controls[i] = makeControl (*this, root, paramNames[i], hook);

        if (controls[i] != nullptr)
            controls[i]->setHeldControlListener (heldListener);
    }

    // Must be set before resized(), which places nothing while it is false.
    bound = true;
    resized();
}

void ControlsPanel::pollControls()
{
    for (auto& control : controls)
        if (control != nullptr)
            control->poll();
}

std::vector<PluginController*> ControlsPanel::getControllers() const
{
    std::vector<PluginController*> result;

    // Keeps one entry for each slot, so an entry is null where no control was made and callers
    // have to test for it.
    for (auto& control : controls)
        result.push_back (control.get());

    return result;
}

PluginKnobController* ControlsPanel::getControl (const juce::String& paramName) const
{
    for (size_t i = 0; i < paramNames.size(); ++i)
        if (paramName == paramNames[i])
            return controls[i].get();

    // Null means either an unknown name or, from the loop above, a known one whose control was not
    // made.
    return nullptr;
}

void ControlsPanel::resized()
{
    PluginViewContainer::resized();

    if (!bound)
        return;

    const int width = juce::jmax (0, getWidth() - 2 * margin);
    const int height = juce::jmax (0, getHeight() - 2 * margin);
    const int channelHeight = juce::jmin (height, (int) ((float) height * 0.25f));
    const int trackerHeight = juce::jmin (height - channelHeight, (int) ((float) height * 0.35f));
    // The last section takes the remainder, so rounding leaves no gap: a height of 402 gives 100,
    // 140 and 162.
    const int oscillatorHeight = height - channelHeight - trackerHeight;
    const int channelWidth = juce::jmin (width, (int) ((float) width * 0.7f));

    // Places a section's title over its top and returns the strip below it for the cells.
    auto placeTitle = [] (FxTitle& title, Rect section)
    {
        // A section lower than the title goes to the title entirely, and the cells get an empty
        // strip.
        const auto titleArea = section.removeFromTop (juce::jmin (titleHeight, section.getHeight()));
        title.setBounds (titleArea.reduced (inset, 0));
        return section;
    };

    auto placeCell = [this] (const juce::String& name, Rect slice)
    {
        if (auto* control = getControl (name))
            control->setBounds (slice.reduced (inset));
    };

    // Cells run from left to right in the order of the names. At a width of 303 each is 60 wide,
    // and 3 pixels stay free at the right. The slice is cut even when the control is missing, so
    // the others keep their places.
    auto placeFive = [&] (Rect strip, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            placeCell (name, strip.removeFromLeft (juce::jmin (strip.getWidth(), width / 5)));
    };

    {
        auto strip = placeTitle (channelTitle, Rect (margin, margin, channelWidth, channelHeight));
        placeCell ("Enabled", strip.removeFromLeft (channelWidth / 2));
        placeCell ("Invert", strip);

        // The button fills what the channel section leaves: 303 - 212 = 91 pixels. The inset comes
        // off its right and bottom edges only, and the limits keep its size from going negative in
        // a tiny panel.
        const int buttonWidth = width - channelWidth;
        macrosButton.setBounds (margin + channelWidth, margin, buttonWidth - juce::jmin (buttonWidth, inset),
                                channelHeight - juce::jmin (channelHeight, inset));
    }

    placeFive (placeTitle (soundTrackerTitle, Rect (margin, margin + channelHeight, width, trackerHeight)),
               {"Level", "Band", "Attack", "Release", "Dir"});
    placeFive (
        placeTitle (oscillatorTitle, Rect (margin, margin + channelHeight + trackerHeight, width, oscillatorHeight)),
        {"Type", "Amount", "Offset", "Speed", "Shape"});
}

void ControlsPanel::buttonClicked (juce::Button* button)
{
    if (button == &macrosButton)
        macroMenu::runMacroMenu (false, &dialogs, &macrosButton);
}
