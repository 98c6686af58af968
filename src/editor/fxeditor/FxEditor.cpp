/*
 * Stacks a title strip over the effect browser and passes each scene notification on to it as a
 * refresh.
 */
#include "editor/fxeditor/FxEditor.h"

#include "editor/look/FxTitle.h"
#include "editor/look/GuiColours.h"
#include "editor/PanelLayout.h"
#include "editor/fxeditor/FxEditorBrowser.h"

FxEditor::FxEditor() : ColouredBox (guiBaseColour()), spaceFx (SpaceFx::getInstance())
{
    setName (panelNames::fxEditor);

    browser = new FxEditorBrowser();
    addAndMakeVisible (browser);

    title = new FxTitle ("Active FX");
    addAndMakeVisible (title);

    spaceFx->addListener (this);
}

FxEditor::~FxEditor()
{
    spaceFx->removeListener (this);
}

void FxEditor::resized()
{
    // The title gets 24 pixels, less in a box under 44 high: a height of 30 gives the title 10 and
    // the browser 0.
    const int t = juce::jmax (0, juce::jmin (24, getHeight() - 20));
    title->setBounds (10, 10, juce::jmax (0, getWidth() - 20), t);
    browser->setBounds (10, 10 + t, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20 - t));
}

void FxEditor::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

void FxEditor::sceneChanged()
{
    browser->refresh();
}
