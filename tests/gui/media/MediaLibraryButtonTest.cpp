// The "Manage media" button of the editor of a real processor: it opens the "Media Files" dialog
// with the media window managing the show's library once the show's media folder is ready, and
// when the dialog closes the other media windows read the library again.

#include "editor/CommonControls.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "gui/MainView.h"
#include "plugin/PluginProcessor.h"

#include "MediaWindowTestSupport.h"

namespace lumora::test::mediawindow
{
namespace
{
class MediaLibraryButtonTest : public GuiTest
{
protected:
    MediaLibraryButtonTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        createSettings();
        setSetting (Setting::mediaFolder, folders.root().getChildFile ("Media Library").getFullPathName());
        setSetting (Setting::mediaWinTip, 1);
        setSetting ("width", 1200);
        setSetting ("height", 700);
        releaseSettings();
        MediaPanel::forgetTipShown();
        fx::usedMediaPaths().clear();
    }

    ~MediaLibraryButtonTest() override
    {
        EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }, 30000));
        editor.reset();
        processor.reset();
        services.reset();
        releaseSettings();
        fx::usedMediaPaths().clear();
    }

    void openEditor()
    {
        processor = std::make_unique<PluginAudioProcessor>();
        services = std::make_unique<ScriptedServices>();
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isInitialised());
    }

    /** The current show's folder of the media library. */
    static juce::File showMedia() { return fx::showMediaFolderPath (ShowManager::instance().getCurrentShowName()); }

    /** Clicks "Manage media" and lets the message loop run until nothing more happens. */
    void clickManageMedia()
    {
        view->getPanelTree()->getHorPanel().getCommonControls().getMediaButton().triggerClick();
        runMessageLoopUntil ([this] { return view->getMediaLibraryPanel() != nullptr; }, 3000);
        EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }, 30000));
    }

    static juce::Component* child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return c;

        return nullptr;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ScriptedServices> services;
    OrvixV2View* view = nullptr;
};

TEST_F (MediaLibraryButtonTest, ManageMediaOpensTheMediaFilesDialogInManageMode)
{
    openEditor();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (showMedia().createDirectory());
    writePicture (showMedia().getChildFile ("photo.png"), 40, 30, juce::Colours::red);

    // A pick-mode window of a layer editor, open meanwhile.
    MediaPanel picker;
    picker.setMode (true, true, false);
    ASSERT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }));
    ASSERT_EQ (picker.getGrid().getContent().getTiles().size(), 1u);

    clickManageMedia();
    auto* panel = view->getMediaLibraryPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (services->windows->getNumOpenContentDialogs(), 1);
    const auto& record = services->windows->getContentDialogs().back();
    EXPECT_EQ (record.title, "Media Files");
    EXPECT_TRUE (record.resizable);
    EXPECT_EQ (record.background, juce::Colour (0xff808080));
    EXPECT_EQ (record.content.getComponent(), panel);
    EXPECT_TRUE (services->titles().isEmpty()) << services->titles().joinIntoString (" | ");

    // Manage mode with pictures and videos: its own buttons, the pick buttons hidden, the tile.
    for (const auto* name : {"importBtn", "deleteBtn", "smallBtn", "medBtn", "largeBtn", "listBtn"})
    {
        ASSERT_NE (child (*panel, name), nullptr) << name;
        EXPECT_TRUE (child (*panel, name)->isVisible()) << name;
    }

    for (const auto* name : {"useBtn", "cancelBtn", "hintLbl"})
    {
        ASSERT_NE (child (*panel, name), nullptr) << name;
        EXPECT_FALSE (child (*panel, name)->isVisible()) << name;
    }

    EXPECT_FALSE (panel->isPickMode());
    EXPECT_EQ (tileNames (panel->getGrid().getContent()), juce::StringArray ({"photo.png"}));
    EXPECT_TRUE (panel->getGrid().getContent().getImagesHeading().isVisible());
    EXPECT_EQ (MediaPanel::getLivePanels(), juce::Array<MediaPanel*> (&picker, panel));

    // A second click brings the same dialog forward.
    clickManageMedia();
    EXPECT_EQ (view->getMediaLibraryPanel(), panel);
    EXPECT_EQ (services->windows->getNumOpenContentDialogs(), 1);

    // What changed in the library while it was open shows in the picker once it closes.
    writePicture (showMedia().getChildFile ("added.png"), 40, 30, juce::Colours::blue);
    ASSERT_TRUE (services->windows->closeOldestContentDialog());
    EXPECT_TRUE (runMessageLoopUntil ([this] { return view->getMediaLibraryPanel() == nullptr; }));
    EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }));
    EXPECT_EQ (tileNames (picker.getGrid().getContent()), juce::StringArray ({"added.png", "photo.png"}));
    EXPECT_EQ (MediaPanel::getLivePanels(), juce::Array<MediaPanel*> (&picker));
}

TEST_F (MediaLibraryButtonTest, ADeclinedSetUpOfAnOlderShowOpensNothing)
{
    openEditor();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_FALSE (showMedia().exists());

    services->dialogs->queueAnswer (1);
    view->getPanelTree()->getHorPanel().getCommonControls().getMediaButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return services->titles().size() == 2; }));
    runMessageLoop (200);

    EXPECT_EQ (services->titles(),
               juce::StringArray ({"Old show detected (media library is empty)", "Operation cancelled"}));
    EXPECT_EQ (view->getMediaLibraryPanel(), nullptr);
    EXPECT_EQ (services->windows->getNumOpenContentDialogs(), 0);
    EXPECT_TRUE (MediaPanel::getLivePanels().isEmpty());
}
} // namespace
} // namespace lumora::test::mediawindow
