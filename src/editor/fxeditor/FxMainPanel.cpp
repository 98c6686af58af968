/*
 * Wraps one owned child component, sized to fill it, or stays an empty component when it is
 * constructed without one.
 */
#include "editor/fxeditor/FxMainPanel.h"

FxMainPanel::FxMainPanel (std::unique_ptr<juce::Component> layerEditor) : editor (std::move (layerEditor))
{
    setName ("FxMainPanel");

    if (editor != nullptr)
        addAndMakeVisible (*editor);
}

FxMainPanel::~FxMainPanel()
{
    if (editor != nullptr)
        removeChildComponent (editor.get());
}

void FxMainPanel::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}
