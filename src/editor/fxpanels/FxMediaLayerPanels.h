#pragma once

#include "editor/fxpanels/FxShapePanel.h"
#include "gui/GuiDialogService.h"

#include <memory>

class FxImage;
class FxText;
class FxVPX;
class MediaPanel;

/*
    The editors of the layers whose content is not a number: the text layer's text and typeface,
    and the picture and video layers' files, chosen in a media window in pick mode that covers the
    editor while it is open. Each shows its layer's values when built and writes a value when the
    user changes it. Message thread.
*/

/** "Width" and "Height" of the text box, the text, and the list of the installed typefaces. */
class FxTextPanel : public FxShapePanel, private juce::TextEditor::Listener, private juce::ListBoxModel
{
public:
    static constexpr int listOutline = 3;
    static constexpr int scrollBarThickness = 20;

    explicit FxTextPanel (FxText& text);
    ~FxTextPanel() override;

    FxText& getTextLayer() const noexcept { return *layer; }

    /** The typefaces the list shows, as the system names them. */
    const juce::StringArray& getFontNames() const noexcept { return fontNames; }

    juce::TextEditor& getTextBox() noexcept { return textBox; }
    FxSlider& getWidthBar() noexcept { return width; }
    FxSlider& getHeightBar() noexcept { return height; }
    juce::ListBox& getFontList() noexcept { return fontList; }

    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor& editor) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;

    juce::StringArray fontNames;
    FxText* layer;
    juce::WeakReference<FxAudioTracker> layerRef;
    juce::TextEditor textBox;
    FxSlider width, height;
    juce::ListBox fontList;

    // Set while the list shows the layer's typeface at construction, which writes nothing.
    bool showingLayersFont = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxTextPanel)
};

//==============================================================================
/**
    What the picture and video editors share: the "Choose ..." button that opens the media window
    over the editor (after the show's media library has been checked, gui::ensureShowMediaLibrary),
    and what the window's answers do to the layer. A click on a tile shows that file in the layer at
    once; a double click or "Use selected" keeps it and closes the window; "Cancel" puts back what
    the layer showed when the window opened (a layer that had no file shows its placeholder again,
    with its stored path and name) and closes the window.
*/
class FxMediaFilePanel : public FxShapePanel, private juce::Button::Listener, private juce::ChangeListener
{
public:
    ~FxMediaFilePanel() override;

    /** The media window in pick mode, a hidden child of the editor until opened. */
    MediaPanel& getPicker() const noexcept { return *picker; }

    /** "Choose image..." or "Choose video...". */
    juce::TextButton& getChooseButton() noexcept { return chooseButton; }

    /** The layer's "path" when the window was opened last (what "Cancel" goes back to). */
    const juce::String& getRememberedName() const noexcept { return rememberedName; }

    /** Opens the window as the button does: once the media library is ready, with the tile of the
        layer's file selected. */
    void openPicker();

protected:
    /** An editor of the layer titled title, with the button of that text and a window showing
        pictures, videos or both. */
    FxMediaFilePanel (const juce::String& title, FxShape& layer, const juce::String& buttonText, bool showImages,
                      bool showVideos);

    /** Ends the construction: when asked to, opens the window at once (once the media library is
        ready), with no tile selected. Called last by the editors. */
    void finishConstruction (bool openPickerNow);

    /** Lays the window over the whole editor. */
    void placePicker();

    /** Shows the file (a name of the show's media folder, or a stored path) in the layer. */
    virtual void applyFile (const juce::String& path) = 0;

    /** True when the layer shows a file (not its placeholder). */
    virtual bool layerHasFile() const = 0;

    /** Makes the layer show its placeholder, with no file. */
    virtual void showPlaceholder() = 0;

    /** The layer while it exists, else null. */
    FxShape* liveLayer() const noexcept;

private:
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void askThenShowPicker (bool withLayersFile);
    void showPicker (bool withLayersFile);
    void restoreLayer();

    juce::WeakReference<FxAudioTracker> layerRef;
    std::unique_ptr<MediaPanel> picker;
    juce::String rememberedName;
    juce::TextButton chooseButton;

    // What the layer was when the window opened, and whether a pick has changed it since.
    juce::String rememberedLayerName;
    bool hadPath = false;
    bool hadNameProperty = false;
    bool hadFile = false;
    bool changedSinceOpening = false;

    // Set when the grid was read while the show had no media folder yet.
    bool builtWithoutMediaFolder = false;

    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxMediaFilePanel)
};

//==============================================================================
/** "Width" and "Height" of a picture, and "Choose image...". */
class FxImagePanel : public FxMediaFilePanel
{
public:
    /** Opens the media window at once when the layer has no file yet. */
    explicit FxImagePanel (FxImage& image);
    FxImagePanel (FxImage& image, bool openPickerNow);

    FxImage& getImage() const noexcept { return *image; }

    FxSlider& getWidthBar() noexcept { return width; }
    FxSlider& getHeightBar() noexcept { return height; }

    void resized() override;

private:
    void applyFile (const juce::String& path) override;
    bool layerHasFile() const override;
    void showPlaceholder() override;

    FxImage* image;
    FxSlider width, height;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxImagePanel)
};

//==============================================================================
/** "Width", "Height", "Speed", "Transparent" and "Loop" of a video, and "Choose video...". */
class FxVPXPanel : public FxMediaFilePanel
{
public:
    /** Opens the media window at once when the layer has no file yet. */
    explicit FxVPXPanel (FxVPX& video);
    FxVPXPanel (FxVPX& video, bool openPickerNow);

    FxVPX& getVideo() const noexcept { return *video; }

    FxSlider& getWidthBar() noexcept { return width; }
    FxSlider& getHeightBar() noexcept { return height; }
    FxEnumSlider& getTransparent() noexcept { return transparent; }
    FxSlider& getSpeed() noexcept { return speed; }
    FxEnumSlider& getLoop() noexcept { return loop; }

    void resized() override;

private:
    void applyFile (const juce::String& path) override;
    bool layerHasFile() const override;
    void showPlaceholder() override;

    FxVPX* video;
    FxSlider width, height;
    FxEnumSlider transparent;
    FxSlider speed;
    FxEnumSlider loop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxVPXPanel)
};
