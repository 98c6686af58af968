#pragma once

#include "surface/PluginObjectView.h"

#include <memory>

/**
    The label inside a PluginLabelView. A press on its text goes on to the parent's mouseDown, so
    that the view hears it.
*/
class MyLbl : public juce::Label
{
public:
    MyLbl (const juce::String& componentName, const juce::String& text);

    void mouseDown (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLbl)
};

/**
    The text item of a control surface: the name and value captions of knobs, faders and choice
    views, on an optional rounded background, optionally editable so that the user can type a
    value. A typed text reaches the listener as valueChanged (the listener reads getText()), a
    press as labelPressed. Texts set by the program never report back.

    The text is drawn by the child label through the shared LabelLF; the view draws the background
    and the selection outline.

    Message thread only.
*/
class PluginLabelView : public PluginObjectView, private juce::Label::Listener
{
public:
    /** The background colour until an owner sets one. */
    static constexpr juce::uint32 defaultBackground = 0xFF6060A0;

    /** The font height when none above 0 is given, and the largest one taken. */
    static constexpr float defaultFontHeight = 14.0f;
    static constexpr float maxFontHeight = 10000.0f;

    /**
        A label with the text at (x, y, width, height), centred, in the text colour, in "Arial" of
        the font height (14 when it is not above 0, at most 10000). An editable label opens its
        editor on a single or double click and keeps the typed text when it loses the focus.
    */
    PluginLabelView (PluginObjectListener* listener, int x, int y, int width, int height, const juce::String& text,
                     bool editable, juce::Colour textColour, float fontHeight, bool hasBackground);
    ~PluginLabelView() override;

    /** Sets the text without telling anybody. */
    void setText (const juce::String& text);
    juce::String getText() const;

    /** Changes the text's justification (and repaints) when it differs. */
    void setJustification (juce::Justification justification);

    /** Makes the label not editable (it stays this view's label listener). */
    void setReadOnly();

    /** The colour of the background (drawn only when the view has one). */
    void setBackgroundColour (juce::Colour colour);
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    /** Draws an inner outline with the background. */
    void setOutlined (bool shouldBeOutlined);
    bool isOutlined() const noexcept { return outlined; }

    bool hasBackground() const noexcept { return withBackground; }

    /** Whether the background is drawn (repaints when it changes). */
    void setHasBackground (bool shouldHaveBackground);

    /** The child label. */
    juce::Label& getLabel() noexcept { return *label; }

    void mouseDown (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void labelTextChanged (juce::Label* labelThatHasChanged) override;

    std::unique_ptr<MyLbl> label;
    bool withBackground = false;
    juce::Colour backgroundColour{defaultBackground};
    bool outlined = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLabelView)
};
