// The editors of the text, picture and video layers, made through the scene's panel registry: the
// text box and the typeface list of the text editor; the bars of the picture and video editors and
// their media window in pick mode, driven through its tiles and buttons over real pictures
// (ImageMagick) and real VP8 clips (vpxenc) in the show's media folder, with the media library's
// check answered through the scripted dialog service; a pick seen in the rendered scene; and the
// effect browser's "Image" and "Video" buttons, which add their layer only once the library is ready.

#include "FxPanelTest.h"

#include "RunCommand.h"
#include "editor/fxeditor/FxEditorBrowser.h"
#include "editor/fxpanels/FxMediaLayerPanels.h"
#include "editor/look/GuiColours.h"
#include "gui/media/MediaGrid.h"
#include "gui/media/MediaPanel.h"
#include "platform/GlobalStatics.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/FxCompoundShape.h"
#include "video/media/FxImage.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"
#include "video/media/MediaLibrary.h"

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

constexpr int longWait = 20000;

class FxMediaLayerPanelsTest : public FxPanelTest
{
protected:
    FxMediaLayerPanelsTest()
    {
        registerFxLayerPanels();
        auto service = std::make_unique<platform::ScriptedDialogService>();
        dialogs = service.get();
        previousService = platform::setDialogService (std::move (service));

        // The media folder of these folders; the window's tip stays away.
        createSettings();
        setSetting (Setting::mediaWinTip, 1);
        initMediaFolder();
        showFolder = juce::File (fx::showMediaFolderPath ("Default Show"));
    }

    ~FxMediaLayerPanelsTest() override
    {
        SpaceFx::deleteInstance();
        platform::setDialogService (std::move (previousService));
        releaseSettings();
    }

    /** The show's media folder, created: the library's check then answers at once. */
    void makeShowFolder() const { ASSERT_TRUE (showFolder.createDirectory()); }

    /** A picture in the show's media folder, made by ImageMagick (a size and a colour, or any
        ImageMagick drawing). */
    juce::File writePicture (const juce::String& name, const juce::String& drawing) const
    {
        const auto file = showFolder.getChildFile (name);
        runCommand ("convert " + drawing.toStdString() + " '" + file.getFullPathName().toStdString() + "' 2>&1");
        EXPECT_TRUE (file.existsAsFile()) << name;
        return file;
    }

    juce::File writeSolidPicture (const juce::String& name, const char* colour) const
    {
        return writePicture (name, juce::String ("-size 40x30 xc:") + colour);
    }

    /** A one-second VP8 clip of one colour (Y, Cb, Cr) in the show's media folder, made by vpxenc. */
    juce::File writeClip (const juce::String& name, int y, int cb, int cr) const
    {
        constexpr int w = 64, h = 48;
        juce::MemoryOutputStream y4m;
        y4m << "YUV4MPEG2 W" << w << " H" << h << " F10:1 Ip A1:1 C420jpeg\n";

        for (int f = 0; f < 10; ++f)
        {
            y4m << "FRAME\n";
            const std::vector<juce::uint8> luma ((size_t) (w * h), (juce::uint8) y);
            const std::vector<juce::uint8> blue ((size_t) (w * h / 4), (juce::uint8) cb);
            const std::vector<juce::uint8> red ((size_t) (w * h / 4), (juce::uint8) cr);
            y4m.write (luma.data(), luma.size());
            y4m.write (blue.data(), blue.size());
            y4m.write (red.data(), red.size());
        }

        const auto source = folders.root().getChildFile (name + ".y4m");
        source.replaceWithData (y4m.getData(), y4m.getDataSize());
        const auto clip = showFolder.getChildFile (name);
        runCommand ("vpxenc --codec=vp8 --webm --good --cpu-used=4 --lag-in-frames=0 --end-usage=q --cq-level=4 -o '" +
                    clip.getFullPathName().toStdString() + "' '" + source.getFullPathName().toStdString() +
                    "' 2>/dev/null");
        EXPECT_TRUE (clip.existsAsFile()) << name;
        return clip;
    }

    /** The layer's editor from the registry, laid out at the editor panel's usual size. */
    template <typename Editor>
    static std::unique_ptr<Editor> editorFor (FxShape& layer, int width = 1020, int height = 250)
    {
        std::unique_ptr<juce::Component> made (layer.createPanel());
        auto* editor = dynamic_cast<Editor*> (made.get());
        EXPECT_NE (editor, nullptr) << layer.tree.getType().toString();

        if (editor == nullptr)
            return {};

        made.release();
        editor->setSize (width, height);
        editor->setVisible (true); // as in the editor panel, so that hit tests find what it shows
        return std::unique_ptr<Editor> (editor);
    }

    /** The editor's picture for a person to look at, over the GUI's base colour. */
    static void savePicture (juce::Component& editor, const char* name)
    {
        juce::Image picture (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.fillAll (guiBaseColour());
        g.drawImageAt (snapshot (editor), 0, 0);
        savePng (picture, name);
    }

    //==============================================================================
    /** The window's button of that component name ("useBtn", "cancelBtn" ...). */
    static juce::Button* pickerButton (MediaPanel& picker, const char* name)
    {
        for (auto* child : picker.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);

        return nullptr;
    }

    static MediaItem* tileOf (MediaPanel& picker, const juce::String& fileName)
    {
        for (auto& tile : picker.getGrid().getContent().getTiles())
            if (tile->getFileName() == fileName)
                return tile.get();

        return nullptr;
    }

    static juce::StringArray tileNames (MediaPanel& picker)
    {
        juce::StringArray names;

        for (auto& tile : picker.getGrid().getContent().getTiles())
            names.add (tile->getFileName());

        return names;
    }

    /** A click (or a double click) on the file's tile, where the editor shows it. */
    static void clickTile (FxMediaFilePanel& editor, const juce::String& fileName, bool twice = false)
    {
        auto& content = editor.getPicker().getGrid().getContent();
        auto* tile = tileOf (editor.getPicker(), fileName);
        ASSERT_NE (tile, nullptr) << fileName;

        // The tile is what the user sees at that place of the editor: the window covers the rest.
        const auto centre = tile->getBounds().getCentre();
        auto* hit = editor.getComponentAt (editor.getLocalPoint (&content, centre));
        ASSERT_TRUE (hit == tile || hit == &content) << fileName;

        const auto p = centre.toFloat();
        content.mouseDown (makeMouseEvent (content, p, p));
        content.mouseUp (makeMouseEvent (content, p, p));

        if (twice)
        {
            content.mouseDown (makeMouseEvent (content, p, p, {}, 2));
            content.mouseDoubleClick (makeMouseEvent (content, p, p, {}, 2));
            content.mouseUp (makeMouseEvent (content, p, p, {}, 2));
        }
    }

    /** Presses a button of the window or the editor as a click would, and lets the message loop
        deliver what follows. */
    static void press (juce::Button* button)
    {
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        runMessageLoop (20);
    }

    static juce::String storedPath (const FxShape& layer) { return layer.tree.getProperty ("path").toString(); }

    /** The colour near the top left corner of the picture the layer shows now (away from the
        placeholders' words). */
    template <typename Layer> static juce::Colour shownColour (const Layer& layer)
    {
        const auto picture = layer.getPicture();
        return picture.isValid() ? picture.getPixelAt (juce::jmin (4, picture.getWidth() - 1),
                                                       juce::jmin (4, picture.getHeight() - 1))
                                 : juce::Colours::transparentBlack;
    }

    template <typename Layer> static bool shows (const Layer& layer, juce::Colour colour, int tolerance = 24)
    {
        return colourDistance (shownColour (layer), colour) <= tolerance;
    }

    int numLayers() const
    {
        const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);
        return edit.displayed().getNumLayers();
    }

    bool wasAsked (const juce::String& title) const
    {
        for (const auto& record : dialogs->getRecords())
            if (record.request.title == title)
                return true;

        return false;
    }

    platform::ScriptedDialogService* dialogs = nullptr;
    juce::File showFolder;

    static constexpr const char* oldShowTitle = "Old show detected (media library is empty)";

private:
    std::unique_ptr<platform::DialogService> previousService;
};

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, TheTextEditorShowsTheLayerAndWritesEachChange)
{
    const auto typefaces = juce::Font::findAllTypefaceNames();
    ASSERT_GE (typefaces.size(), 3);

    // The last face, so that showing it needs the list to scroll.
    auto& text = addToScene (std::make_unique<FxText>());
    text.setText ("Hello");
    text.setFont (typefaces[typefaces.size() - 1]);
    text.width->setBaseValue (0.5f);
    const auto before = text.tree.createCopy();

    auto editor = editorFor<FxTextPanel> (text);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getTypePanel().getTitle()->getText(), "Text");
    EXPECT_EQ (editor->getTextBox().getText(), "Hello");
    EXPECT_EQ (editor->getFontNames(), typefaces);
    auto& list = editor->getFontList();
    EXPECT_EQ (list.getModel()->getNumRows(), typefaces.size());
    EXPECT_EQ (list.getSelectedRow(), typefaces.size() - 1);
    EXPECT_EQ (list.getOutlineThickness(), 3);
    EXPECT_EQ (list.getViewport()->getScrollBarThickness(), 20);

    // The type panel's content of a 1020 x 250 editor is 160 x 203: a sixth of what is left for
    // each bar and the box, 5-pixel gaps, the list with the rest.
    ASSERT_EQ (editor->getContent().getBounds(), R (5, 27, 160, 203));
    EXPECT_EQ (editor->getWidthBar().getBounds(), R (0, 0, 160, 33));
    EXPECT_EQ (editor->getHeightBar().getBounds(), R (0, 38, 160, 27));
    EXPECT_EQ (editor->getTextBox().getBounds(), R (0, 70, 160, 22));
    EXPECT_EQ (list.getBounds(), R (0, 97, 160, 106));
    const auto selectedRow = list.getRowPosition (list.getSelectedRow(), true);
    EXPECT_TRUE (list.getViewport()->getBounds().contains (selectedRow)) << selectedRow.toString();

    for (auto* bar : {&editor->getWidthBar(), &editor->getHeightBar()})
    {
        EXPECT_EQ (bar->getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_DOUBLE_EQ (bar->getMinimum(), 0.01);
        EXPECT_DOUBLE_EQ (bar->getMaximum(), 4.0);
        EXPECT_DOUBLE_EQ (bar->getInterval(), 0.001);
        EXPECT_NEAR (bar->valueToProportionOfLength (1.0), 0.5, 1e-9);
    }
    EXPECT_EQ (editor->getWidthBar().getProperty(), text.width.get());
    EXPECT_EQ (editor->getHeightBar().getProperty(), text.height.get());
    EXPECT_EQ (shownText (editor->getWidthBar()), "49.5%");
    EXPECT_EQ (shownText (editor->getHeightBar()), "100.0%");
    savePicture (*editor, "fx-editor-text");

    // Building the editor writes nothing new: the text it sets comes back unchanged.
    runMessageLoop (50);
    EXPECT_TRUE (text.tree.isEquivalentTo (before));

    // Typing sets the layer's text after every key, without a confirming key.
    auto& box = editor->getTextBox();
    box.selectAll();
    juce::String typed;

    for (const auto character : juce::String ("Hi there"))
    {
        typeText (box, juce::String::charToString (character));
        typed += juce::String::charToString (character);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return text.getText() == typed; }, longWait)) << typed;
        EXPECT_EQ (storedPath (text), "");
        EXPECT_EQ (text.tree.getProperty ("text").toString(), typed);
    }

    // Return confirms nothing and changes nothing.
    pressKey (box, juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoop (20);
    EXPECT_EQ (text.getText(), "Hi there");

    // The bars write their keys.
    typeInto (editor->getHeightBar(), "50");
    EXPECT_NEAR (stored (text, "height"), 0.505, 1e-6);
}

TEST_F (FxMediaLayerPanelsTest, TheFontListSetsTheTypefaceAndABackgroundClickOnlyDeselects)
{
    auto& text = addToScene (std::make_unique<FxText>());
    text.setText ("Lumora");

    // A name no installed face has selects nothing and stays the layer's.
    text.setFont ("No Such Typeface");
    auto editor = editorFor<FxTextPanel> (text, 1020, 250);
    ASSERT_NE (editor, nullptr);
    auto& list = editor->getFontList();
    EXPECT_EQ (list.getSelectedRow(), -1);
    runMessageLoop (20);
    EXPECT_EQ (text.getFont(), "No Such Typeface");

    // A click on a row sets that face.
    auto clickRow = [&list] (int row)
    {
        const auto area = list.getRowPosition (row, true);
        const juce::Point<int> point (area.getX() + 20, area.getCentreY());
        auto* component = list.getComponentAt (point);
        ASSERT_NE (component, nullptr);
        ASSERT_NE (component, &list) << "row " << row;
        click (*component, component->getLocalPoint (&list, point).toFloat());
    };

    clickRow (1);
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_EQ (text.getFont(), editor->getFontNames()[1]);
    EXPECT_EQ (text.tree.getProperty ("font").toString(), editor->getFontNames()[1]);

    clickRow (2);
    EXPECT_EQ (text.getFont(), editor->getFontNames()[2]);

    // The selected row is filled with the light colour (to 4 pixels from its right end), the
    // others are not.
    {
        const auto picture = snapshot (list);
        savePng (picture, "fx-editor-text-font-list");
        const auto selected = list.getRowPosition (2, true);
        const auto other = list.getRowPosition (0, true);
        const int x = selected.getRight() - 6;
        EXPECT_TRUE (pixelNear (picture, x, selected.getY() + 2, guiLightColour(), 2));
        EXPECT_GT (colourDistance (picture.getPixelAt (x, other.getY() + 2), guiLightColour()), 10);
        EXPECT_FALSE (pixelNear (picture, selected.getRight() - 2, selected.getY() + 2, guiLightColour(), 2));
    }

    // A taller editor leaves room below the last row: a click there deselects, the face stays.
    int height = 250;

    do
    {
        height += 200;
        editor->setSize (1020, height);
    } while (list.getRowPosition (list.getModel()->getNumRows() - 1, true).getBottom() + 20 >= list.getHeight() - 3 &&
             height < 6000);

    const juce::Point<int> below (40, list.getHeight() - 10);
    ASSERT_EQ (list.getComponentAt (below), &list);
    click (list, below.toFloat());
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_EQ (text.getFont(), editor->getFontNames()[2]);
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, PictureAndVideoEditorsHaveTheirControlsInTheirPlaces)
{
    makeShowFolder();
    writeSolidPicture ("red.png", "red");
    writeClip ("red.webm", 81, 90, 240);

    // Layers with a file: their windows stay closed.
    auto& image = addToScene (std::make_unique<FxImage>());
    image.setPath ("red.png");
    image.width->setBaseValue (0.5f);
    ASSERT_TRUE (image.hasLoadedFile());
    auto& video = addToScene (std::make_unique<FxVPX>());
    ASSERT_TRUE (video.openVideo ("red.webm"));
    video.transparent->setBaseValue (1.0f);

    {
        auto editor = editorFor<FxImagePanel> (image);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getTypePanel().getTitle()->getText(), "Image");
        auto& button = editor->getChooseButton();
        EXPECT_EQ (button.getButtonText(), "Choose image...");
        EXPECT_EQ (button.getName(), "Choose image...");
        EXPECT_EQ (button.getParentComponent(), &editor->getContent());

        // Content 160 x 203: the bars side by side over 80 % of the height, the button below.
        EXPECT_EQ (editor->getWidthBar().getBounds(), R (0, 0, 77, 162));
        EXPECT_EQ (editor->getHeightBar().getBounds(), R (82, 0, 78, 162));
        EXPECT_EQ (button.getBounds(), R (0, 167, 160, 36));

        for (auto* bar : {&editor->getWidthBar(), &editor->getHeightBar()})
        {
            EXPECT_EQ (bar->getSliderStyle(), juce::Slider::LinearBarVertical);
            EXPECT_DOUBLE_EQ (bar->getMinimum(), 0.01);
            EXPECT_DOUBLE_EQ (bar->getMaximum(), 4.0);
            EXPECT_DOUBLE_EQ (bar->getInterval(), 0.001);
            EXPECT_NEAR (bar->valueToProportionOfLength (1.0), 0.5, 1e-9);
        }
        EXPECT_EQ (editor->getWidthBar().getProperty(), image.width.get());
        EXPECT_EQ (editor->getHeightBar().getProperty(), image.height.get());
        EXPECT_EQ (shownText (editor->getWidthBar()), "49.5%");
        EXPECT_EQ (shownText (editor->getHeightBar()), "100.0%");

        // The window: a hidden child of the editor itself, over all of it, in pick mode with
        // pictures only.
        auto& picker = editor->getPicker();
        EXPECT_EQ (picker.getParentComponent(), editor.get());
        EXPECT_FALSE (picker.isVisible());
        EXPECT_TRUE (picker.isPickMode());
        EXPECT_EQ (picker.getBounds(), R (0, 0, 1020, 250));
        EXPECT_EQ (tileNames (picker), juce::StringArray ("red.png"));
        savePicture (*editor, "fx-editor-image");

        typeInto (editor->getHeightBar(), "25");
        EXPECT_NEAR (stored (image, "height"), 0.258, 1e-6);
    }

    {
        auto editor = editorFor<FxVPXPanel> (video);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getTypePanel().getTitle()->getText(), "Video");
        auto& button = editor->getChooseButton();
        EXPECT_EQ (button.getButtonText(), "Choose video...");
        EXPECT_EQ (button.getName(), "Choose video...");

        // Three columns of (160 - 10) / 3 = 50 with 5-pixel gaps: "Width", "Height", "Speed" over
        // "Transparent", "Loop" and the button.
        EXPECT_EQ (editor->getWidthBar().getBounds(), R (0, 0, 50, 162));
        EXPECT_EQ (editor->getHeightBar().getBounds(), R (55, 0, 50, 162));
        EXPECT_EQ (editor->getSpeed().getBounds(), R (110, 0, 50, 162));
        EXPECT_EQ (editor->getTransparent().getBounds(), R (0, 167, 50, 36));
        EXPECT_EQ (editor->getLoop().getBounds(), R (55, 167, 50, 36));
        EXPECT_EQ (button.getBounds(), R (110, 167, 50, 36));

        struct Bar
        {
            FxSlider& bar;
            FxProperty* property;
            juce::Slider::SliderStyle style;
            double minimum, maximum, interval;
            const char* text;
        };

        for (const auto& b :
             {Bar{editor->getWidthBar(), video.width.get(), juce::Slider::LinearBarVertical, 0.01, 4.0, 0.001,
                  "100.0%"},
              Bar{editor->getHeightBar(), video.height.get(), juce::Slider::LinearBarVertical, 0.01, 4.0, 0.001,
                  "100.0%"},
              Bar{editor->getSpeed(), video.speed.get(), juce::Slider::LinearBarVertical, 0.5, 2.0, 0.001, "1.000"},
              Bar{editor->getTransparent(), video.transparent.get(), juce::Slider::LinearBar, 0.0, 1.0, 1.0, ""},
              Bar{editor->getLoop(), video.loop.get(), juce::Slider::LinearBar, 0.0, 1.0, 1.0, ""}})
        {
            SCOPED_TRACE (b.bar.getName());
            EXPECT_EQ (b.bar.getProperty(), b.property);
            EXPECT_EQ (b.bar.getSliderStyle(), b.style);
            EXPECT_DOUBLE_EQ (b.bar.getMinimum(), b.minimum);
            EXPECT_DOUBLE_EQ (b.bar.getMaximum(), b.maximum);
            EXPECT_DOUBLE_EQ (b.bar.getInterval(), b.interval);
            EXPECT_EQ (shownText (b.bar), b.text);
        }
        EXPECT_NEAR (editor->getWidthBar().valueToProportionOfLength (1.0), 0.5, 1e-9);
        EXPECT_DOUBLE_EQ (editor->getTransparent().getValue(), 1.0);
        EXPECT_DOUBLE_EQ (editor->getLoop().getValue(), 1.0);

        auto& picker = editor->getPicker();
        EXPECT_FALSE (picker.isVisible());
        EXPECT_EQ (picker.getBounds(), R (0, 0, 1020, 250));
        EXPECT_EQ (tileNames (picker), juce::StringArray ("red.webm")) << "videos only";
        savePicture (*editor, "fx-editor-video");

        // The controls write their keys: speed as a plain number, the switches by a click.
        typeInto (editor->getSpeed(), "1.5");
        EXPECT_NEAR (stored (video, "speed"), 1.5, 1e-6);
        click (editor->getLoop(), {25.0f, 18.0f});
        ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (video, "loop") == 0.0; }));
        click (editor->getTransparent(), {25.0f, 18.0f});
        ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (video, "transparent") == 0.0; }));
    }
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, APicturePickPreviewsOnAClickAndKeepsOrCancels)
{
    makeShowFolder();
    writeSolidPicture ("red.png", "red");
    writeSolidPicture ("lime.png", "lime");
    writeSolidPicture ("blue.png", "blue");
    writeClip ("clip.webm", 81, 90, 240);

    auto& image = addToScene (std::make_unique<FxImage>());
    image.setPath ("red.png");
    ASSERT_TRUE (shows (image, juce::Colours::red));

    auto editor = editorFor<FxImagePanel> (image);
    ASSERT_NE (editor, nullptr);
    auto& picker = editor->getPicker();
    EXPECT_EQ (tileNames (picker).size(), 3) << tileNames (picker).joinIntoString (", ");
    runMessageLoop (50);
    EXPECT_FALSE (picker.isVisible()) << "a layer with a file opens no window by itself";

    // The button opens the window over the editor once the library is ready, the layer's tile
    // selected.
    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_EQ (editor->getRememberedName(), "red.png");
    EXPECT_EQ (picker.getGrid().getSelectedName(), "red.png");
    auto* overButton =
        editor->getComponentAt (editor->getLocalPoint (&editor->getChooseButton(), juce::Point<int> (5, 5)));
    EXPECT_TRUE (overButton == &picker || picker.isParentOf (overButton)) << "the window covers the button";
    savePicture (*editor, "fx-editor-image-picker");

    // A click previews and keeps the window open; a second one previews another.
    clickTile (*editor, "lime.png");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return storedPath (image) == "lime.png"; }, longWait));
    EXPECT_TRUE (shows (image, juce::Colours::lime));
    EXPECT_TRUE (picker.isProvisional());
    EXPECT_TRUE (picker.isVisible());
    EXPECT_EQ (image.getName(), "Image: lime");

    clickTile (*editor, "blue.png");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return storedPath (image) == "blue.png"; }, longWait));
    EXPECT_TRUE (shows (image, juce::Colours::blue));
    EXPECT_TRUE (picker.isVisible());

    // "Cancel" goes back to the file the layer had when the window opened.
    press (pickerButton (picker, "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (image), "red.png");
    EXPECT_TRUE (shows (image, juce::Colours::red));
    EXPECT_EQ (image.getName(), "Image: red");

    // A double click keeps the file and closes the window.
    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_FALSE (picker.isCancelled());
    clickTile (*editor, "lime.png", true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (image), "lime.png");
    EXPECT_TRUE (shows (image, juce::Colours::lime));

    // "Use selected" keeps the selected tile's file and closes the window; "Cancel" afterwards
    // (another opening) goes back to it.
    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_EQ (editor->getRememberedName(), "lime.png");
    EXPECT_EQ (picker.getGrid().getSelectedName(), "lime.png");
    clickTile (*editor, "blue.png");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return storedPath (image) == "blue.png"; }, longWait));
    press (pickerButton (picker, "useBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (image), "blue.png");
    EXPECT_TRUE (shows (image, juce::Colours::blue));

    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    press (pickerButton (picker, "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (image), "blue.png");
    EXPECT_TRUE (shows (image, juce::Colours::blue));
    EXPECT_EQ (dialogs->getNumPending(), 0);
}

TEST_F (FxMediaLayerPanelsTest, CancellingANewPictureLayersPickShowsItsPlaceholderAgain)
{
    makeShowFolder();
    writeSolidPicture ("red.png", "red");
    writeSolidPicture ("blue.png", "blue");
    const juce::Colour placeholder (FxImage::placeholderColour);

    // A new layer opens the window at once, with no tile selected.
    auto& image = addToScene (std::make_unique<FxImage>());
    ASSERT_TRUE (shows (image, placeholder));
    const auto before = image.tree.createCopy();
    auto editor = editorFor<FxImagePanel> (image);
    ASSERT_NE (editor, nullptr);
    auto& picker = editor->getPicker();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_EQ (picker.getGrid().getSelectedName(), "");
    EXPECT_EQ (editor->getRememberedName(), "");

    // A preview, then "Cancel": the placeholder, no path, the layer's own name.
    clickTile (*editor, "red.png");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shows (image, juce::Colours::red); }, longWait));
    EXPECT_EQ (storedPath (image), "red.png");
    press (pickerButton (picker, "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_TRUE (shows (image, placeholder, 2)) << shownColour (image).toString();
    EXPECT_FALSE (image.tree.hasProperty ("path"));
    EXPECT_FALSE (image.hasLoadedFile());
    EXPECT_EQ (image.getName(), "Image");
    EXPECT_TRUE (image.tree.isEquivalentTo (before)) << image.tree.toXmlString() << before.toXmlString();

    // "Use selected" with no tile selected applies nothing.
    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    press (pickerButton (picker, "useBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_TRUE (shows (image, placeholder, 2));
    EXPECT_FALSE (image.tree.hasProperty ("path"));

    // A layer whose file is missing opens the window too; cancelling a preview keeps the path it
    // stored, so that the scene does not lose it.
    const auto element = juce::XmlDocument::parse (R"(<FxImage name="Old picture" path="gone.png"/>)");
    auto& missing = addToScene (std::make_unique<FxImage> (element.get()));
    ASSERT_FALSE (missing.hasLoadedFile());
    auto second = editorFor<FxImagePanel> (missing);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return second->getPicker().isVisible(); }, longWait));
    clickTile (*second, "blue.png");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shows (missing, juce::Colours::blue); }, longWait));
    press (pickerButton (second->getPicker(), "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !second->getPicker().isVisible(); }, longWait));
    EXPECT_EQ (storedPath (missing), "gone.png");
    EXPECT_EQ (missing.getName(), "Old picture");
    EXPECT_TRUE (shows (missing, placeholder, 2));
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, AVideoPickPlaysTheClipAndCancelGoesBack)
{
    makeShowFolder();
    writeClip ("red.webm", 81, 90, 240);
    writeClip ("blue.webm", 41, 240, 110);
    writeSolidPicture ("still.png", "lime");

    auto reddish = [] (juce::Colour c) { return c.getRed() > 180 && c.getBlue() < 90; };
    auto bluish = [] (juce::Colour c) { return c.getBlue() > 180 && c.getRed() < 90; };
    auto playing = [] (FxVPX& video, auto colourTest, int handedOverBefore)
    {
        return runMessageLoopUntil (
            [&]
            {
                video.update (0.0f);
                return video.getPicturesHandedOver() > handedOverBefore && colourTest (shownColour (video));
            },
            longWait);
    };

    // A new layer: the window opens at once, with the clips only.
    auto& video = addToScene (std::make_unique<FxVPX>());
    auto editor = editorFor<FxVPXPanel> (video);
    ASSERT_NE (editor, nullptr);
    auto& picker = editor->getPicker();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    auto names = tileNames (picker);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"blue.webm", "red.webm"}));
    savePicture (*editor, "fx-editor-video-picker");

    // A click plays the clip at once and keeps the window; a double click keeps the other.
    int handedOver = video.getPicturesHandedOver();
    clickTile (*editor, "red.webm");
    ASSERT_TRUE (playing (video, reddish, handedOver)) << shownColour (video).toString();
    EXPECT_EQ (storedPath (video), "red.webm");
    EXPECT_TRUE (picker.isVisible());

    handedOver = video.getPicturesHandedOver();
    clickTile (*editor, "blue.webm", true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (video), "blue.webm");
    EXPECT_EQ (video.getName(), "Video: blue");
    ASSERT_TRUE (playing (video, bluish, handedOver));

    // Opened again: a preview of red, then "Cancel" plays blue again.
    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_EQ (picker.getGrid().getSelectedName(), "blue.webm");
    handedOver = video.getPicturesHandedOver();
    clickTile (*editor, "red.webm");
    ASSERT_TRUE (playing (video, reddish, handedOver));
    handedOver = video.getPicturesHandedOver();
    press (pickerButton (picker, "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !picker.isVisible(); }, longWait));
    EXPECT_EQ (storedPath (video), "blue.webm");
    ASSERT_TRUE (playing (video, bluish, handedOver));
    EXPECT_TRUE (video.getResolvedPath().endsWith ("/blue.webm")) << video.getResolvedPath();

    // A second new layer: a preview, then "Cancel": no clip plays any more, and the placeholder
    // stays (no late frame of the clip covers it).
    auto& fresh = addToScene (std::make_unique<FxVPX>());
    auto second = editorFor<FxVPXPanel> (fresh);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return second->getPicker().isVisible(); }, longWait));
    handedOver = fresh.getPicturesHandedOver();
    clickTile (*second, "red.webm");
    ASSERT_TRUE (playing (fresh, reddish, handedOver));
    press (pickerButton (second->getPicker(), "cancelBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !second->getPicker().isVisible(); }, longWait));
    EXPECT_FALSE (fresh.isPlaying());
    EXPECT_FALSE (fresh.tree.hasProperty ("path"));
    EXPECT_EQ (fresh.getName(), "Video");
    EXPECT_TRUE (fresh.getResolvedPath().isEmpty());
    const int afterCancel = fresh.getPicturesHandedOver();
    runMessageLoop (400);
    EXPECT_EQ (fresh.getPicturesHandedOver(), afterCancel);
    EXPECT_TRUE (shows (fresh, juce::Colour (FxVPX::placeholderColour), 2)) << shownColour (fresh).toString();
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, TheWindowOpensOnlyOnceTheMediaLibraryIsReady)
{
    // No media folder for the show: the check asks first.
    auto& image = addToScene (std::make_unique<FxImage>());
    auto editor = editorFor<FxImagePanel> (image, 1020, 250);
    ASSERT_NE (editor, nullptr);
    auto& picker = editor->getPicker();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs->getNumPending() == 1; }, longWait));
    EXPECT_TRUE (wasAsked (oldShowTitle));
    EXPECT_FALSE (picker.isVisible());

    // "No": the window stays closed and the layer as it was; so for the button.
    ASSERT_TRUE (dialogs->answerPending (1));
    runMessageLoop (50);
    EXPECT_TRUE (wasAsked ("Operation cancelled"));
    EXPECT_FALSE (picker.isVisible());
    EXPECT_FALSE (image.tree.hasProperty ("path"));

    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs->getNumPending() == 1; }, longWait));
    ASSERT_TRUE (dialogs->answerPending (1));
    runMessageLoop (50);
    EXPECT_FALSE (picker.isVisible());

    // "Yes" on an older show: its presets' pictures are copied into the new media folder, and the
    // window opens showing them.
    const auto outside = folders.root().getChildFile ("pictures/old.png");
    ASSERT_TRUE (outside.getParentDirectory().createDirectory());
    runCommand ("convert -size 20x20 xc:orange '" + outside.getFullPathName().toStdString() + "'");
    const auto preset = folders.dataFolder().getChildFile ("Presets/Bank/p.prt");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset name=\"p\"><DmxUniverse><SpaceFx>"
        "<FxImage name=\"Old\" path=\"" +
        outside.getFullPathName() + "\"/></SpaceFx></DmxUniverse></FenwoldPreset>\n"));

    press (&editor->getChooseButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs->getNumPending() == 1; }, longWait));
    ASSERT_TRUE (dialogs->answerPending (0));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));
    EXPECT_TRUE (showFolder.getChildFile ("old.png").existsAsFile());
    EXPECT_EQ (tileNames (picker), juce::StringArray ("old.png"));
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, APicturePickedInTheEditorShowsInTheRenderedScene)
{
    // Four coloured quarters, drawn by ImageMagick.
    makeShowFolder();
    writePicture ("quarters.png",
                  "-size 32x32 xc:red xc:lime +append \\( -size 32x32 xc:blue xc:white +append \\) -append");
    writeSolidPicture ("other.png", "yellow");

    auto& image = addToScene (std::make_unique<FxImage>());
    auto editor = std::unique_ptr<FxImagePanel> (dynamic_cast<FxImagePanel*> (image.createPanel()));
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor, {40, 40, 1020, 250}));
    auto& picker = editor->getPicker();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.isVisible(); }, longWait));

    // Real clicks: a tile (a preview in the scene), then "Use selected".
    auto* tile = tileOf (picker, "quarters.png");
    ASSERT_NE (tile, nullptr);
    ASSERT_TRUE (realClick (
        *tile, tile->getLocalBounds().getCentre(), [&] { return storedPath (image) == "quarters.png"; }, longWait));

    // The layer covers (16, 12, 128, 96) of a 160 x 120 frame: each quarter's middle shows its colour.
    auto checkQuarters = [] (const juce::Image& frame)
    {
        EXPECT_TRUE (pixelNear (frame, 48, 36, juce::Colours::red, 8));
        EXPECT_TRUE (pixelNear (frame, 112, 36, juce::Colours::lime, 8));
        EXPECT_TRUE (pixelNear (frame, 48, 84, juce::Colours::blue, 8));
        EXPECT_TRUE (pixelNear (frame, 112, 84, juce::Colours::white, 8));
        EXPECT_TRUE (pixelNear (frame, 8, 6, juce::Colours::black, 2));
        EXPECT_TRUE (pixelNear (frame, 152, 114, juce::Colours::black, 2));
    };

    checkQuarters (renderScene());
    EXPECT_TRUE (picker.isVisible());

    auto* use = pickerButton (picker, "useBtn");
    ASSERT_NE (use, nullptr);
    ASSERT_TRUE (realClick (
        *use, use->getLocalBounds().getCentre(), [&] { return !picker.isVisible(); }, longWait));
    const auto frame = renderScene();
    savePng (frame, "fx-editor-image-picked-scene");
    checkQuarters (frame);
    EXPECT_EQ (image.getName(), "Image: quarters");
    savePicture (*editor, "fx-editor-image-picked");
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, EditsAndPicksWhileTheRenderThreadDrawsTheScene)
{
    makeShowFolder();
    writeSolidPicture ("red.png", "red");
    writeSolidPicture ("blue.png", "blue");

    auto& text = addToScene (std::make_unique<FxText>());
    auto& image = addToScene (std::make_unique<FxImage>());
    auto textEditor = editorFor<FxTextPanel> (text);
    auto imageEditor = editorFor<FxImagePanel> (image);
    ASSERT_NE (textEditor, nullptr);
    ASSERT_NE (imageEditor, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return imageEditor->getPicker().isVisible(); }, longWait));
    SceneRenderLoop renderer;

    auto& list = textEditor->getFontList();

    for (int round = 0; round < 10; ++round)
    {
        typeText (textEditor->getTextBox(), juce::String (round));
        list.selectRow (round % list.getModel()->getNumRows());
        clickTile (*imageEditor, round % 2 == 0 ? "red.png" : "blue.png");
        runMessageLoop (5);
    }

    press (pickerButton (imageEditor->getPicker(), "useBtn"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !imageEditor->getPicker().isVisible(); }, longWait));
    const int target = renderer.frames() + 5;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return renderer.frames() >= target; }, longWait));
    renderer.stop();

    EXPECT_TRUE (text.getText().endsWith ("0123456789")) << text.getText();
    EXPECT_EQ (text.getFont(), textEditor->getFontNames()[9 % list.getModel()->getNumRows()]);
    EXPECT_EQ (storedPath (image), "blue.png");
    EXPECT_TRUE (shows (image, juce::Colours::blue));
}

//==============================================================================
TEST_F (FxMediaLayerPanelsTest, TheBrowserAddsPictureAndVideoLayersOnlyOnceTheLibraryIsReady)
{
    FxEditorBrowser browser;
    browser.setBounds (0, 0, 460, 292);
    ASSERT_EQ (numLayers(), 1) << "the projected area";

    auto pressButton = [&browser] (const char* text)
    {
        auto* button = browser.findButton (text);
        ASSERT_NE (button, nullptr) << text;
        browser.buttonClicked (button);
    };

    // No media folder: the question comes first, nothing is added before it is answered, and
    // nothing after "No".
    for (auto* text : {"Image", "Video"})
    {
        SCOPED_TRACE (text);
        pressButton (text);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs->getNumPending() == 1; }, longWait));
        EXPECT_EQ (numLayers(), 1);
        ASSERT_TRUE (dialogs->answerPending (1));
        runMessageLoop (50);
        EXPECT_EQ (numLayers(), 1);
    }

    // "Yes" sets the library up (the show has a preset folder) and then adds the layer.
    ASSERT_TRUE (folders.dataFolder().getChildFile ("Presets").createDirectory());
    pressButton ("Image");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs->getNumPending() == 1; }, longWait));
    EXPECT_EQ (numLayers(), 1);
    ASSERT_TRUE (dialogs->answerPending (0));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return numLayers() == 2; }, longWait));
    EXPECT_TRUE (showFolder.isDirectory());
    EXPECT_TRUE (wasAsked ("Media library initialised successfully"));

    // With the folder there, no question: the layer comes once the check has answered.
    const auto asked = dialogs->getRecords().size();
    pressButton ("Video");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return numLayers() == 3; }, longWait));
    EXPECT_EQ (dialogs->getRecords().size(), asked);

    const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);
    EXPECT_EQ (edit.displayed().getLayer (0)->type, FxShape::vpxLayer);
    EXPECT_EQ (edit.displayed().getLayer (1)->type, FxShape::imageLayer);
    EXPECT_EQ (edit.displayed().selectedIndex, 0);
}
} // namespace
} // namespace lumora::test
