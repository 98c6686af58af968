/*
 * Drives a modal-looking box through one cycle: showMessage() or askQuestion() stores the
 * callback, show() picks the buttons, and a press or key ends in answer(). The constructor fixes
 * the geometry and draws the background once from the look, so paint() copies an image and adds
 * the two texts. An OK to a question passes through confirm(), which saves the typed text before
 * answer() hides the box and runs the callback. Visibility is the shared state: the input handlers
 * do nothing while the box is hidden.
 */
#include "surface/PluginUserMessage.h"

#include "engine/files/EmbeddedResources.h"
#include "surface/DesignRenderer.h"
#include "surface/PluginKnobView.h"

namespace
{
/** The buttons are toggles (control type 4): every press reports a change. */
constexpr int buttonTag = 4;
constexpr int buttonDrawStyle = 2;

/** The text fitted into the title's and the text's boxes: at most this many lines. */
constexpr int maxTextLines = 10;

// Shared by the input field, the drawn texts and getTitleBounds(), so the measured title height
// matches the font it is drawn in.
juce::Font boxFont (const design::DialogBox& look)
{
    return juce::Font ((float) look.fontSize, juce::Font::plain);
}
} // namespace

PluginUserMessage::PluginUserMessage (juce::Component* parent)
    : PluginUserMessage (parent, design::readDesignDocument (getDesignText()).dialogBox)
{
}

PluginUserMessage::PluginUserMessage (juce::Component* parent, const design::DialogBox& lookToUse) : look (lookToUse)
{
    const auto w = (float) look.w;
    const auto h = (float) look.h;
    // Centres the panel: a box 800 wide with an hratio of 0.5 gives x = 400 - 200 = 200 and a
    // width of 400. The casts drop fractions. This must come before the makeButton() calls, which
    // place the buttons from the panel.
    panel = juce::Rectangle<int> ((int) (w / 2.0f - look.hratio * w / 2.0f), (int) (h / 2.0f - look.vratio * h / 2.0f),
                                  (int) (look.hratio * w), (int) (look.vratio * h));

    renderBackground();
    setBounds (0, 0, look.w, look.h);
    setWantsKeyboardFocus (true);

    // The single OK sits in the middle, the question's pair around the one-third and two-thirds
    // points. With a panel at x 200, 400 wide, and bw 80, the left edges are 360, 293 and 427.
    okButton = makeButton (panel.getX() + panel.getWidth() / 2 - look.bw / 2, "OK");
    questionOkButton = makeButton (panel.getX() + panel.getWidth() / 3 - look.bw / 2, "OK");
    cancelButton = makeButton (panel.getX() + panel.getWidth() - panel.getWidth() / 3 - look.bw / 2, "Cancel");

    inputField.setFont (boxFont (look));
    inputField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    inputField.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    inputField.setColour (juce::TextEditor::highlightColourId, juce::Colours::white);
    inputField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    inputField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    inputField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    inputField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    inputField.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    // Centred on the box, two thirds of the panel wide and two font sizes high.
    inputField.setBounds (look.w / 2 - panel.getWidth() / 3, look.h / 2 - look.fontSize, 2 * panel.getWidth() / 3,
                          2 * look.fontSize);
    inputField.addListener (this);
    addChildComponent (inputField);

    if (parent != nullptr)
        parent->addChildComponent (this);
}

PluginUserMessage::~PluginUserMessage()
{
    inputField.removeListener (this);
}

// Places the button 10 pixels above the panel's bottom edge and adds it hidden. The child list
// does not own it, so the caller has to keep the returned pointer.
std::unique_ptr<PluginKnobView> PluginUserMessage::makeButton (int x, const juce::String& caption)
{
    const auto y = panel.getBottom() - look.bh - 10;
    auto button = std::make_unique<PluginKnobView> (nullptr, this, nullptr, juce::String(), x, y, (float) look.fontSize,
                                                    buttonDrawStyle, look.bw, look.bh, 0, juce::Colour (look.bcol));
    button->setTag (buttonTag);
    button->setLabel (caption);
    addChildComponent (*button);
    return button;
}

void PluginUserMessage::renderBackground()
{
    // Cleared to transparent, so a bgcolour with an alpha below full lets the parent show through
    // around the panel.
    background = juce::Image (juce::Image::ARGB, look.w, look.h, true);
    juce::Graphics g (background);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto f = 1.0f / (look.bright + 1.0f);
    const auto w = (float) look.w;
    const auto h = (float) look.h;
    const auto left = w / 2.0f - look.hratio * w / 2.0f;
    const auto right = w / 2.0f + look.hratio * w / 2.0f;
    const auto top = h / 2.0f - look.vratio * h / 2.0f;
    const auto bottom = h / 2.0f + look.vratio * h / 2.0f;

    // Starting half-way along the top edge, so that every corner is rounded alike.
    juce::Path outline;
    outline.startNewSubPath (w / 2.0f, top);
    outline.lineTo (right, top);
    outline.lineTo (right, bottom);
    outline.lineTo (left, bottom);
    outline.lineTo (left, top);
    outline.lineTo (w / 2.0f, top);
    outline.closeSubPath();

    g.fillAll (juce::Colour (look.bgcolour));
    // The gradient runs over the whole box height, not the panel's: with a vratio of 0.5 the panel
    // shows only the stretch from a quarter to three quarters of it.
    g.setGradientFill (juce::ColourGradient (designLightShade (look.colour, f), 0.0f, 0.0f,
                                             designDarkShade (look.colour, f), 0.0f, h, false));
    g.fillPath (outline.createPathWithRoundedCorners (look.corner));
}

//==============================================================================
void PluginUserMessage::showMessage (const juce::String& newTitle, const juce::String& newText)
{
    // Without this, OK on the message would answer a question asked earlier.
    callback = nullptr;
    show (newTitle, newText, false);
}

void PluginUserMessage::askQuestion (const juce::String& newTitle, const juce::String& newText,
                                     AnswerCallback newCallback)
{
    callback = std::move (newCallback);
    show (newTitle, newText, true);
}

// Both kinds of box come through here after the callback is set. The input field is hidden each
// time but keeps its text, so a caller that wants input shows and fills it after askQuestion().
void PluginUserMessage::show (const juce::String& newTitle, const juce::String& newText, bool question)
{
    title = newTitle;
    text = newText;

    okButton->setVisible (!question);
    questionOkButton->setVisible (question);
    cancelButton->setVisible (question);
    inputField.setVisible (false);

    setVisible (true);
    toFront (true);

    // JUCE expects a component to be on screen when it grabs the focus; the parent may not be
    // showing yet.
    if (isShowing())
        grabKeyboardFocus();

    repaint();
}

void PluginUserMessage::valueChanged (juce::Component* source)
{
    if (!isVisible())
        return;

    if (source == okButton.get())
        answer (1);
    else if (source == questionOkButton.get())
        confirm();
    else if (source == cancelButton.get())
        answer (0);
}

void PluginUserMessage::viewMoved (PluginObjectView*, int, int) {}

void PluginUserMessage::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (isVisible())
        confirm();
}

void PluginUserMessage::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (isVisible())
        answer (0);
}

bool PluginUserMessage::keyPressed (const juce::KeyPress& key)
{
    if (!isVisible())
        return false;

    if (key == juce::KeyPress::returnKey)
    {
        // Return takes this path for a plain message too, so it also updates enteredText, which
        // the message's own OK button leaves alone.
        confirm();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        answer (0);
        return true;
    }

    return false;
}

// The text is copied before answer() runs, so the callback can already read it with
// getEnteredText().
void PluginUserMessage::confirm()
{
    enteredText = inputField.getText();
    answer (1);
}

void PluginUserMessage::answer (int result)
{
    // Hidden first: the callback may show the box again, or delete it.
    setVisible (false);

    // Calls a local copy: the callback may replace the member through askQuestion() or delete the
    // box, and the running function has to outlive both. No member is touched after the call.
    if (auto answerCallback = callback)
        answerCallback (result);
}

//==============================================================================
juce::Rectangle<int> PluginUserMessage::getTitleBounds() const
{
    const auto lineHeight = boxFont (look).getHeight();
    // Counts the line breaks plus two, which leaves one spare line: "A\nB" gives 3 lines, 60
    // pixels at font size 20. A single line at size 12 needs 24 and is raised to the minimum of
    // 30.
    const auto lines = 2 + title.length() - title.removeCharacters ("\n").length();
    const auto height = juce::jmax ((int) ((float) lines * lineHeight), 30);
    return {panel.getX() + 10, panel.getY() + 10, panel.getWidth() - 20, height};
}

void PluginUserMessage::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
    g.setFont (boxFont (look));

    if (title.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFFFFFF00));
        g.drawFittedText (title, getTitleBounds(), juce::Justification::centred, maxTextLines);
    }

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        // Ends bh above the panel's bottom to leave room for the buttons; a panel narrower than 60
        // pixels gives an empty area instead of a negative width.
        const juce::Rectangle<int> area (panel.getX() + 30, panel.getY(), juce::jmax (0, panel.getWidth() - 60),
                                         juce::jmax (0, panel.getHeight() - look.bh));
        g.drawFittedText (text, area, juce::Justification::centred, maxTextLines);
    }
}
