#pragma once

#include "editor/look/ColouredBox.h"
#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FxBrowserListBox;
class SpaceFx;

/**
    The effect browser: the layer list, the eight buttons that add layers ("Video", "Image",
    "Rectangle", "Text" over "Circle", "Star", "Star Field", "Mask"), and in a column on the left
    "Up", "Down", "Copy", "Delete" and the effects toggle ("FX ON" / "FX OFF"). While effects are off
    everything but the toggle is disabled. Over an empty list a hint asks for a first layer.

    The projected area cannot be deleted, copied or moved: those buttons explain why instead. Deleting
    asks first; a "Yes" deletes the layer that was selected when the question was asked, or nothing
    when it has gone since. "Image" and "Video" add their layer once the show's media library is
    ready (gui::ensureShowMediaLibrary), and nothing when the user declines to set it up.

    Message thread.
*/
class FxEditorBrowser : public ColouredBox, public juce::Button::Listener
{
public:
    /** The button height, and the height at or below which the buttons shrink. */
    static constexpr int buttonHeight = 28;
    static constexpr int compactHeight = 133;

    static constexpr const char* hintText = "Click buttons above to add some FX!";

    FxEditorBrowser();
    ~FxEditorBrowser() override;

    /** Reads the list again, shows the hint when the listed scene has no layers, and follows the
        effects flag with the toggle and the enabled state of the controls. */
    void refresh();

    /** Enables or disables every control but the effects toggle, then updates the list. */
    void setControlsEnabled (bool enabled);

    void resized() override;
    void lookAndFeelChanged() override;

    FxBrowserListBox& getList() const noexcept { return *list; }
    juce::Label& getHint() const noexcept { return *hint; }

    /** The button with that text ("Rectangle", "Delete", "FX ON" ...), or null. */
    juce::TextButton* findButton (const juce::String& text) const;
    juce::TextButton& getEffectsToggle() const noexcept { return *effectsToggle; }

    void buttonClicked (juce::Button* button) override;

private:
    /** The work of one button; false when it ended at a warning or waits for an answer. */
    bool perform (juce::Button* button);

    /** Asks before deleting the selected layer. */
    void askToDelete();

    /** Adds a picture or video layer once the show's media library is ready (it may ask the user
        first); adds nothing when the user declines. */
    void addMediaLayerWhenReady (bool video);

    /** Warns with the text when the projected area is selected; true when it warned. */
    bool refuseProjectedArea (const char* text);

    /** What follows every action that did not end at a warning. */
    void afterAction();

    void followEffectsFlag();

    SpaceFx* spaceFx;

    // Owned as children of the box (which deletes them, the last made first).
    FxBrowserListBox* list = nullptr;
    juce::TextButton* deleteButton = nullptr;
    juce::TextButton* copyButton = nullptr;
    juce::TextButton* upButton = nullptr;
    juce::TextButton* downButton = nullptr;
    juce::TextButton* effectsToggle = nullptr;
    juce::TextButton* videoButton = nullptr;
    juce::TextButton* imageButton = nullptr;
    juce::TextButton* rectangleButton = nullptr;
    juce::TextButton* textButton = nullptr;
    juce::TextButton* circleButton = nullptr;
    juce::TextButton* starButton = nullptr;
    juce::TextButton* starFieldButton = nullptr;
    juce::TextButton* maskButton = nullptr;
    juce::Label* hint = nullptr;

    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxEditorBrowser)
};
