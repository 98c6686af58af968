#pragma once

#include "design/DesignDocument.h"
#include "surface/PluginObjectListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginKnobView;

/**
    The message box of the control surfaces: a panel drawn over part of its parent (the editor's
    main view) that shows a title and a text and waits for OK, or for OK or Cancel. Its look is the
    DIALOGBOX element of the design text (design::DialogBox: the defaults when the text has none).

    The box adds itself to its parent as a hidden child at (0, 0) and stays hidden until
    showMessage() or askQuestion(). It is answered by its buttons, by Return (OK) and Escape
    (Cancel) while it has the keyboard focus, or by the input field's Return and Escape; every
    answer hides it, and nothing answers while it is hidden. The owner deletes it.

    Message thread only.
*/
class PluginUserMessage : public juce::Component, public PluginObjectListener, private juce::TextEditor::Listener
{
public:
    /** The answer of a question: 1 for OK, 0 for Cancel. */
    using AnswerCallback = std::function<void (int answer)>;

    /** A hidden box added to the parent (may be null: the owner then adds it somewhere itself),
        its look read from the design text. */
    PluginUserMessage (juce::Component* parent, const design::DialogBox& look);

    /** A hidden box added to the parent, its look read from the process's design text. */
    explicit PluginUserMessage (juce::Component* parent);

    ~PluginUserMessage() override;

    /** Shows a message with one OK button; an earlier question's callback is dropped. */
    void showMessage (const juce::String& title, const juce::String& text);

    /** Asks a question with OK and Cancel; the callback (may be empty) receives the answer. */
    void askQuestion (const juce::String& title, const juce::String& text, AnswerCallback callback);

    /** A button was pressed: the single OK answers 1, the question's OK takes the input field's
        text and answers 1, Cancel answers 0; nothing while the box is hidden. */
    void valueChanged (juce::Component* source) override;

    /** The buttons are laid out by the box. */
    void viewMoved (PluginObjectView* view, int x, int y) override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The input field's text as taken by the last OK of a question (or Return). */
    const juce::String& getEnteredText() const noexcept { return enteredText; }

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }
    const design::DialogBox& getLook() const noexcept { return look; }

    /** The rounded panel inside the box. */
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }

    /** The box the title is drawn in. */
    juce::Rectangle<int> getTitleBounds() const;

    PluginKnobView& getOkButton() const noexcept { return *okButton; }
    PluginKnobView& getQuestionOkButton() const noexcept { return *questionOkButton; }
    PluginKnobView& getCancelButton() const noexcept { return *cancelButton; }
    juce::TextEditor& getInputField() noexcept { return inputField; }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    void show (const juce::String& newTitle, const juce::String& newText, bool question);
    void confirm();
    void answer (int result);
    void renderBackground();
    std::unique_ptr<PluginKnobView> makeButton (int x, const juce::String& caption);

    const design::DialogBox look;
    juce::String title, text, enteredText;
    juce::Image background;
    juce::Rectangle<int> panel;

    std::unique_ptr<PluginKnobView> okButton, questionOkButton, cancelButton;
    juce::TextEditor inputField;
    AnswerCallback callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginUserMessage)
};
