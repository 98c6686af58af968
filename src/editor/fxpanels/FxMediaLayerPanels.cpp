#include "editor/fxpanels/FxMediaLayerPanels.h"

#include "editor/look/GuiColours.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "gui/media/MediaJobs.h"
#include "gui/media/MediaPanel.h"
#include "platform/Locks.h"
#include "video/media/FxImage.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"
#include "video/media/MediaLibrary.h"

namespace
{
namespace fx_media_layer_panels_detail
{
/** The height of a stacked part: a sixth of what is left, at most all of it. */
int sixthOf (int roomLeft)
{
    return juce::jmax (0, juce::jmin (roomLeft, roomLeft / 6));
}

/** True when the current show's folder of the media library exists. */
bool showMediaFolderExists()
{
    const auto folder = fx::showMediaFolderPath (ShowManager::instance().getCurrentShowName());
    return folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory();
}

const juce::Identifier pathId ("path");
const juce::Identifier nameId ("name");
} // namespace fx_media_layer_panels_detail
} // namespace

using namespace fx_media_layer_panels_detail;

//==============================================================================
FxTextPanel::FxTextPanel (FxText& textLayer)
    : FxShapePanel ("Text", textLayer, true), layer (&textLayer), layerRef (&textLayer),
      width (textLayer.width.get(), "Width", true, 0.01f, 4.0f, 0.001f, fxpanels::baseValueOf (textLayer.width.get()),
             false),
      height (textLayer.height.get(), "Height", true, 0.01f, 4.0f, 0.001f,
              fxpanels::baseValueOf (textLayer.height.get()), false)
{
    // The text: set with a change message, which writes the same text back later.
    getContent().addAndMakeVisible (textBox);
    textBox.addListener (this);
    textBox.setText (textLayer.getText(), true);

    getContent().addAndMakeVisible (fontList);
    fontList.setModel (this);
    fontList.setOutlineThickness (listOutline);
    fontList.getViewport()->setScrollBarThickness (scrollBarThickness);

    fontNames = juce::Font::findAllTypefaceNames();
    fontList.updateContent();

    // Showing the layer's typeface writes nothing; a name no installed face has selects no row.
    if (const int row = fontNames.indexOf (textLayer.getFont()); row >= 0)
    {
        const juce::ScopedValueSetter<bool> showing (showingLayersFont, true);
        fontList.selectRow (row);
    }

    getContent().addAndMakeVisible (width);
    getContent().addAndMakeVisible (height);
    fxpanels::makeNaturalSizeBar (width);
    fxpanels::makeNaturalSizeBar (height);
}

FxTextPanel::~FxTextPanel()
{
    textBox.removeListener (this);
    fontList.setModel (nullptr);
}

void FxTextPanel::resized()
{
    FxShapePanel::resized();
    auto& content = getContent();
    const int w = content.getWidth();
    const int h = content.getHeight();

    const int a = sixthOf (h);
    width.setBounds (0, 0, w, a);
    int y = a + fxpanels::gapWithin (h - a);

    const int b = sixthOf (h - y);
    height.setBounds (0, y, w, b);
    y += b;
    y += fxpanels::gapWithin (h - y);

    const int c = sixthOf (h - y);
    textBox.setBounds (0, y, w, c);
    y += c;
    y += fxpanels::gapWithin (h - y);

    const bool firstPlacing = fontList.getHeight() == 0;
    fontList.setBounds (0, y, w, juce::jmax (0, h - y));

    // The list had no size when the layer's typeface was selected: bring that row into view once
    // the list has one.
    if (firstPlacing && fontList.getHeight() > 0 && fontList.getSelectedRow() >= 0)
        fontList.scrollToEnsureRowIsOnscreen (fontList.getSelectedRow());
}

void FxTextPanel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (layerRef == nullptr)
        return;

    const juce::ScopedLock sceneEdit (platform::sceneLock());
    layer->setText (editor.getText());
}

int FxTextPanel::getNumRows()
{
    return fontNames.size();
}

void FxTextPanel::paintListBoxItem (int row, juce::Graphics& g, int rowWidth, int rowHeight, bool rowIsSelected)
{
    if (rowIsSelected)
    {
        g.setColour (guiLightColour());
        g.fillRect (0, 0, rowWidth - 4, rowHeight);
    }

    g.setColour (guiTextColour());
    g.setFont (gui::editorFont ("Arial", 14.0f));
    g.drawFittedText (fontNames[row], 4, 0, rowWidth, rowHeight, juce::Justification::centredLeft, 1);
}

void FxTextPanel::listBoxItemClicked (int, const juce::MouseEvent&)
{
    fontList.updateContent();
    repaint();
}

void FxTextPanel::backgroundClicked (const juce::MouseEvent&)
{
    // Deselecting changes the list only: the layer keeps its typeface.
    fontList.deselectAllRows();
    repaint();
}

void FxTextPanel::selectedRowsChanged (int lastRowSelected)
{
    if (showingLayersFont || lastRowSelected < 0 || lastRowSelected >= fontNames.size() || layerRef == nullptr)
        return;

    const juce::ScopedLock sceneEdit (platform::sceneLock());
    layer->setFont (fontNames[lastRowSelected]);
}

//==============================================================================
FxMediaFilePanel::FxMediaFilePanel (const juce::String& title, FxShape& layer, const juce::String& buttonText,
                                    bool showImages, bool showVideos)
    : FxShapePanel (title, layer, true), layerRef (&layer), picker (std::make_unique<MediaPanel>()),
      chooseButton (buttonText)
{
    chooseButton.setName (buttonText);
    getContent().addAndMakeVisible (chooseButton);
    chooseButton.addListener (this);

    builtWithoutMediaFolder = !showMediaFolderExists();
    picker->setMode (true, showImages, showVideos);
    addChildComponent (*picker);
    picker->addChangeListener (this);
}

FxMediaFilePanel::~FxMediaFilePanel()
{
    picker->removeChangeListener (this);
    chooseButton.removeListener (this);
}

void FxMediaFilePanel::finishConstruction (bool openPickerNow)
{
    if (openPickerNow)
        askThenShowPicker (false);
}

void FxMediaFilePanel::placePicker()
{
    picker->setBounds (getLocalBounds());
}

FxShape* FxMediaFilePanel::liveLayer() const noexcept
{
    return dynamic_cast<FxShape*> (layerRef.get());
}

void FxMediaFilePanel::openPicker()
{
    askThenShowPicker (true);
}

void FxMediaFilePanel::buttonClicked (juce::Button* button)
{
    if (button == &chooseButton)
        openPicker();
}

void FxMediaFilePanel::askThenShowPicker (bool withLayersFile)
{
    // Answered later (or never, when the editor goes first); the user may decline.
    juce::Component::SafePointer<FxMediaFilePanel> self (this);
    gui::ensureShowMediaLibrary (&dialogs,
                                 [self, withLayersFile] (bool ready)
                                 {
                                     if (self != nullptr && ready)
                                         self->showPicker (withLayersFile);
                                 });
}

void FxMediaFilePanel::showPicker (bool withLayersFile)
{
    auto* layer = liveLayer();

    // A second answer (the button pressed before the window of a new layer came) keeps what the
    // first one remembered.
    if (layer == nullptr || picker->isVisible())
        return;

    // A grid read before the show had a media folder (the check above may just have made one,
    // copying the show's files into it) is read again.
    if (builtWithoutMediaFolder)
    {
        builtWithoutMediaFolder = false;
        picker->getGrid().getContent().rebuild();
    }

    // What Cancel goes back to: the layer as it is now.
    rememberedName = layer->tree.getProperty (pathId).toString();
    rememberedLayerName = layer->getName();
    hadPath = layer->tree.hasProperty (pathId);
    hadNameProperty = layer->tree.hasProperty (nameId);
    hadFile = layerHasFile();
    changedSinceOpening = false;

    picker->preselect (withLayersFile ? rememberedName : juce::String());
    picker->setVisible (true);
    picker->toFront (false);
    picker->repaint();
}

void FxMediaFilePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A late change of a window that is closed already asks nothing of the layer.
    if (source != picker.get() || !picker->isVisible() || liveLayer() == nullptr)
        return;

    if (picker->isCancelled())
    {
        if (changedSinceOpening)
            restoreLayer();

        picker->setVisible (false);
        return;
    }

    // A click shows the file at once; no tile (an empty name) changes nothing.
    if (const auto chosen = picker->getChosenName(); chosen.isNotEmpty())
    {
        applyFile (chosen);
        changedSinceOpening = true;
    }

    if (!picker->isProvisional())
        picker->setVisible (false);
}

void FxMediaFilePanel::restoreLayer()
{
    auto* layer = liveLayer();

    if (layer == nullptr)
        return;

    // A layer without a file (a new one, or one whose file is missing) shows its placeholder again,
    // not the last file tried.
    if (hadFile)
        applyFile (rememberedName);
    else
        showPlaceholder();

    const juce::ScopedLock sceneEdit (platform::sceneLock());

    if (hadPath)
        layer->tree.setProperty (pathId, rememberedName, nullptr);
    else
        layer->tree.removeProperty (pathId, nullptr);

    // The name as it was; a layer that only had its type's default name keeps none in its tree.
    layer->setName (rememberedLayerName);

    if (!hadNameProperty)
        layer->tree.removeProperty (nameId, nullptr);
}

//==============================================================================
FxImagePanel::FxImagePanel (FxImage& imageLayer) : FxImagePanel (imageLayer, !imageLayer.hasLoadedFile()) {}

FxImagePanel::FxImagePanel (FxImage& imageLayer, bool openPickerNow)
    : FxMediaFilePanel ("Image", imageLayer, "Choose image...", true, false), image (&imageLayer),
      width (imageLayer.width.get(), "Width", false, 0.01f, 4.0f, 0.001f,
             fxpanels::baseValueOf (imageLayer.width.get()), false),
      height (imageLayer.height.get(), "Height", false, 0.01f, 4.0f, 0.001f,
              fxpanels::baseValueOf (imageLayer.height.get()), false)
{
    fxpanels::addControls (getContent(), {&width, &height});
    fxpanels::makeNaturalSizeBar (width);
    fxpanels::makeNaturalSizeBar (height);
    finishConstruction (openPickerNow);
}

void FxImagePanel::resized()
{
    FxShapePanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();

    const int d = juce::jmax (0, juce::jmin (h, (int) (h * 0.8)));
    const int c = juce::jmax (0, juce::jmin (w, (w - 5) / 2));
    const int gx = fxpanels::gapWithin (w - c);
    width.setBounds (0, 0, c, d);
    height.setBounds (c + gx, 0, juce::jmax (0, w - c - gx), d);

    const int gy = fxpanels::gapWithin (h - d);
    getChooseButton().setBounds (0, d + gy, w, juce::jmax (0, h - d - gy));

    placePicker();
}

void FxImagePanel::applyFile (const juce::String& path)
{
    if (liveLayer() != nullptr)
        image->setPath (path);
}

bool FxImagePanel::layerHasFile() const
{
    return liveLayer() != nullptr && image->hasLoadedFile();
}

void FxImagePanel::showPlaceholder()
{
    if (liveLayer() != nullptr)
        image->showPlaceholder();
}

//==============================================================================
FxVPXPanel::FxVPXPanel (FxVPX& videoLayer) : FxVPXPanel (videoLayer, videoLayer.getResolvedPath().isEmpty()) {}

FxVPXPanel::FxVPXPanel (FxVPX& videoLayer, bool openPickerNow)
    : FxMediaFilePanel ("Video", videoLayer, "Choose video...", false, true), video (&videoLayer),
      width (videoLayer.width.get(), "Width", false, 0.01f, 4.0f, 0.001f,
             fxpanels::baseValueOf (videoLayer.width.get()), false),
      height (videoLayer.height.get(), "Height", false, 0.01f, 4.0f, 0.001f,
              fxpanels::baseValueOf (videoLayer.height.get()), false),
      transparent (videoLayer.transparent.get(), "Transparent", true, fxpanels::onOffChoices(),
                   fxpanels::choiceIndexOf (videoLayer.transparent.get())),
      speed (videoLayer.speed.get(), "Speed", false, 0.5f, 2.0f, 0.001f, fxpanels::baseValueOf (videoLayer.speed.get()),
             false),
      loop (videoLayer.loop.get(), "Loop", true, fxpanels::onOffChoices(),
            fxpanels::choiceIndexOf (videoLayer.loop.get()))
{
    fxpanels::addControls (getContent(), {&width, &height, &transparent, &speed, &loop});

    fxpanels::makeNaturalSizeBar (width);
    fxpanels::makeNaturalSizeBar (height);
    speed.setShowsPercent (false);
    finishConstruction (openPickerNow);
}

void FxVPXPanel::resized()
{
    FxShapePanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();

    // Three columns: the first two col wide (or what is left), the third with the rest.
    const int col = (w - 10) / 3;
    const int c1 = juce::jmax (0, juce::jmin (w, col));
    const int x2 = c1 + fxpanels::gapWithin (w - c1);
    const int c2 = juce::jmax (0, juce::jmin (w - x2, col));
    const int x3 = x2 + c2 + fxpanels::gapWithin (w - x2 - c2);
    const int c3 = juce::jmax (0, w - x3);

    const int d = juce::jmax (0, juce::jmin (h, (int) (h * 0.8)));
    const int y2 = d + fxpanels::gapWithin (h - d);
    const int rest = juce::jmax (0, h - y2);

    width.setBounds (0, 0, c1, d);
    height.setBounds (x2, 0, c2, d);
    speed.setBounds (x3, 0, c3, d);
    transparent.setBounds (0, y2, c1, rest);
    loop.setBounds (x2, y2, c2, rest);
    getChooseButton().setBounds (x3, y2, c3, rest);

    placePicker();
}

void FxVPXPanel::applyFile (const juce::String& path)
{
    if (liveLayer() != nullptr)
        video->openVideo (path);
}

bool FxVPXPanel::layerHasFile() const
{
    return liveLayer() != nullptr && video->getResolvedPath().isNotEmpty();
}

void FxVPXPanel::showPlaceholder()
{
    if (liveLayer() != nullptr)
        video->closeVideo();
}
