/*
 * Shows a caption on a control surface by splitting the work: the view paints background, outline
 * and selection, while a child label stretched over it draws the text and runs the editor. Presses
 * on the label are handed up to the view, which reports them to the listener as labelPressed. A
 * finished edit arrives through the label's own listener callback and goes on as valueChanged,
 * whereas setText() stays silent. The listener may be null, so both reports check it first.
 */
#include "surface/PluginLabelView.h"

#include "gui/Fonts.h"
#include "surface/look/LabelLF.h"
#include "surface/PluginObjectListener.h"
#include "editor/look/GuiColours.h"

MyLbl::MyLbl (const juce::String& componentName, const juce::String& text) : juce::Label (componentName, text) {}

void MyLbl::mouseDown (const juce::MouseEvent& event)
{
    // The position is converted to the parent's coordinates, since the parent handles the event as
    // its own. Editing still works because juce::Label opens its editor on mouse-up and double
    // click, which are not overridden here.
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

//==============================================================================
PluginLabelView::PluginLabelView (PluginObjectListener* listenerToUse, int x, int y, int width, int height,
                                  const juce::String& text, bool editable, juce::Colour textColour, float fontHeight,
                                  bool hasBackgroundToUse)
    : PluginObjectView (listenerToUse), withBackground (hasBackgroundToUse)
{
    label = std::make_unique<MyLbl> ("PluginLabelView", text);
    label->setBounds (0, 0, width, height);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, textColour);
    label->setMinimumHorizontalScale (0.1f);
    label->setLookAndFeel (&LabelLF::shared());

    // For example, 0 gives 14, 0.05 is raised to 0.1 and 20000 is cut to 10000.
    const auto labelFontHeight = fontHeight > 0.0f ? juce::jlimit (0.1f, maxFontHeight, fontHeight) : defaultFontHeight;
    label->setFont (gui::editorFont ("Arial", labelFontHeight));

    if (editable)
    {
        label->setEditable (true, true, false);
        label->addListener (this);
    }

    addAndMakeVisible (*label);
    // This must come after the label exists, because a change of size calls resized(), which
    // dereferences it.
    setBounds (x, y, width, height);
}

PluginLabelView::~PluginLabelView()
{
    label->removeListener (this);
    // The look-and-feel is shared and not owned by the label, so it is detached before the label
    // is destroyed.
    label->setLookAndFeel (nullptr);
}

void PluginLabelView::setText (const juce::String& text)
{
    // Without a notification labelTextChanged() is not called, so a listener that updates the text
    // in reply to a value cannot set off a loop.
    label->setText (text, juce::dontSendNotification);
}

juce::String PluginLabelView::getText() const
{
    return label->getText();
}

void PluginLabelView::setJustification (juce::Justification justification)
{
    if (label->getJustificationType() != justification)
    {
        label->setJustificationType (justification);
        repaint();
    }
}

void PluginLabelView::setReadOnly()
{
    label->setEditable (false, false, false);
}

void PluginLabelView::setBackgroundColour (juce::Colour colour)
{
    if (backgroundColour != colour)
    {
        backgroundColour = colour;
        repaint();
    }
}

void PluginLabelView::setHasBackground (bool shouldHaveBackground)
{
    if (withBackground == shouldHaveBackground)
        return;

    withBackground = shouldHaveBackground;
    repaint();
}

void PluginLabelView::setOutlined (bool shouldBeOutlined)
{
    if (outlined != shouldBeOutlined)
    {
        outlined = shouldBeOutlined;
        repaint();
    }
}

void PluginLabelView::mouseDown (const juce::MouseEvent& event)
{
    if (listener != nullptr)
        listener->labelPressed (this, event);
}

void PluginLabelView::labelTextChanged (juce::Label* labelThatHasChanged)
{
    if (labelThatHasChanged == label.get() && listener != nullptr)
        listener->valueChanged (this);
}

void PluginLabelView::lookAndFeelChanged()
{
    // Replaces the text colour given to the constructor with the current GUI text colour.
    label->setColour (juce::Label::textColourId, guiTextColour());
}

void PluginLabelView::resized()
{
    label->setBounds (getLocalBounds());
}

void PluginLabelView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (withBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

        if (outlined)
        {
            // The line is 2 pixels thick and centred 2 pixels inside the edge, so it covers the
            // pixels from 1 to 3. It takes its colour from the background and therefore follows
            // setBackgroundColour().
            g.setColour (backgroundColour.brighter (2.0f));
            g.drawRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 3.0f, 2.0f);
        }
    }

    // Drawn last so that the background cannot cover it, and also when there is no background.
    if (selected)
        paintSelection (g);
}
