// The scripted twin of the GUI's menus, content dialogs and file choosers: what tests of the panels
// answer with.

#include "gui/ScriptedGuiDialogService.h"
#include "gui/GuiTest.h"
#include "platform/Log.h"

namespace lumora::test
{
namespace
{
/** Installs a scripted service for one test and puts back the previous one. */
class ScriptedGuiDialogServiceTest : public GuiTest
{
protected:
    ScriptedGuiDialogServiceTest()
    {
        // The raw pointer must be taken before the service is moved away. The installed service
        // stays reachable through it for queueing answers and reading records.
        auto service = std::make_unique<gui::ScriptedGuiDialogService>();
        scripted = service.get();
        previous = gui::setGuiDialogService (std::move (service));
    }

    // The scripted service is replaced here, so nothing may use the raw pointer after this.
    ~ScriptedGuiDialogServiceTest() override { gui::setGuiDialogService (std::move (previous)); }

    gui::ScriptedGuiDialogService* scripted = nullptr;

private:
    std::unique_ptr<gui::GuiDialogService> previous;
};

/** A fixture library of two folders: items 1000 and 1001 in "Generic", 1002 in "Moving" (which
    answers 1003 when its own entry is clicked), and a disabled item 5. */
juce::PopupMenu libraryMenu()
{
    juce::PopupMenu generic, moving, menu;
    generic.addItem (1000, "Par 64");
    generic.addItem (1001, "LED Bar");
    moving.addItem (1002, "Spot 250");
    menu.addSubMenu ("Generic", generic);
    menu.addSubMenu ("Moving", moving, true, std::unique_ptr<juce::Drawable>(), false, 1003);
    menu.addItem (5, "Rescan", false);
    return menu;
}

TEST_F (ScriptedGuiDialogServiceTest, MenusAnswerQueuedOrWhenTheTestSays)
{
    juce::Component button;
    std::vector<int> answers;
    // Asks through the global service, as a panel would, so the test also covers the installation
    // done by the fixture. Each call builds a new menu.
    const auto show = [&] (juce::Component* target) {
        gui::getGuiDialogService().showMenu ({libraryMenu(), target}, [&] (int id) { answers.push_back (id); });
    };

    // One queued answer is used up per menu, in order: an item inside a folder, a dismissal (0),
    // and the folder entry itself.
    scripted->queueMenuAnswer (1002);
    scripted->queueMenuAnswer (0);
    scripted->queueMenuAnswer (1003);
    show (&button);
    show (nullptr);
    show (nullptr);
    EXPECT_EQ (answers, (std::vector<int>{1002, 0, 1003}));

    // The queue is empty now, so this menu stays pending until answerMenu() is called. The second
    // call finds none waiting and returns false.
    show (&button);
    EXPECT_EQ (scripted->getNumPendingMenus(), 1);
    EXPECT_TRUE (scripted->answerMenu (1000));
    EXPECT_FALSE (scripted->answerMenu (1000));
    EXPECT_EQ (answers, (std::vector<int>{1002, 0, 1003, 1000}));

    const auto& menus = scripted->getMenus();
    // Answered menus stay on record: three from the queue and one answered by hand.
    ASSERT_EQ (menus.size(), 4u);
    EXPECT_EQ (menus[0].target, &button);
    EXPECT_EQ (menus[1].target, nullptr);
    // Counts the top level only: two folders and the disabled item, not the three items inside the
    // folders.
    EXPECT_EQ (menus[0].menu.getNumItems(), 3);
}

TEST_F (ScriptedGuiDialogServiceTest, AnItemAPersonCouldNotChooseDismissesTheMenu)
{
    // Not in the menu, and disabled.
    for (const int id : {77, 5})
    {
        // Made before the menu is shown and anew for each id, so a line logged for the first id
        // cannot satisfy the check for the second.
        platform::ScopedLogCapture log;
        // Tells a callback that never ran (-1) from a dismissed menu (0).
        int answer = -1;
        scripted->queueMenuAnswer (id);
        gui::getGuiDialogService().showMenu ({libraryMenu()}, [&] (int chosen) { answer = chosen; });

        EXPECT_EQ (answer, 0) << id;
        EXPECT_TRUE (log.contains ("no item " + juce::String (id))) << id;
    }
}

TEST_F (ScriptedGuiDialogServiceTest, ContentDialogsStayOpenUntilTheTestClosesThem)
{
    std::vector<juce::String> closed;
    const auto show = [&] (const juce::String& title)
    {
        gui::ContentDialogRequest request;
        request.title = title;
        request.content = std::make_unique<juce::TextButton> ("Close");
        request.content->setSize (50, 40);
        // A width of 0 keeps the content's own. Of the 50 x 40 buttons, "Remote Control" becomes
        // 500 x 40 and "Media Files" stays 50 wide.
        request.width = title == "Remote Control" ? 500 : 0;
        // Moved, because the request owns its content. The callback keeps its own copy of the
        // title, since it runs long after this call has returned.
        gui::getGuiDialogService().showContentDialog (std::move (request),
                                                      [&closed, title] { closed.push_back (title); });
    };

    show ("Remote Control");
    show ("Media Files");
    EXPECT_EQ (scripted->getNumOpenContentDialogs(), 2);

    // A reference to the service's own list, so the checks further down see the content pointers
    // turn null as the dialogs go.
    const auto& records = scripted->getContentDialogs();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].title, "Remote Control");
    ASSERT_NE (records[0].content, nullptr);
    EXPECT_EQ (records[0].content->getWidth(), 500);
    EXPECT_EQ (records[0].content->getHeight(), 40);
    EXPECT_EQ (records[1].content->getWidth(), 50);

    EXPECT_TRUE (scripted->closeOldestContentDialog());
    EXPECT_EQ (closed, std::vector<juce::String>{"Remote Control"});

    // The content's own button closes its dialog; the content goes after the click has returned.
    auto* button = dynamic_cast<juce::TextButton*> (records[1].content.getComponent());
    ASSERT_NE (button, nullptr);
    button->onClick = [button] { EXPECT_TRUE (gui::getGuiDialogService().closeContentDialog (*button)); };
    // triggerClick() only posts the click, so onClick runs in the message loop below.
    button->triggerClick();
    runMessageLoopUntil ([&] { return closed.size() == 2; });

    EXPECT_EQ (closed, (std::vector<juce::String>{"Remote Control", "Media Files"}));
    // Waited for separately, because the close callback may run before the content is deleted.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return records[1].content == nullptr && records[0].content == nullptr; }));
    EXPECT_EQ (scripted->getNumOpenContentDialogs(), 0);
    EXPECT_FALSE (scripted->closeOldestContentDialog());
}

TEST_F (ScriptedGuiDialogServiceTest, FileChoosersAnswerQueuedFilesOrWhenTheTestSays)
{
    const juce::File a ("/media/a.png"), b ("/media/b.png");
    std::vector<juce::Array<juce::File>> answers;
    auto choose = [&] (bool multiple)
    {
        gui::FileChooserRequest request;
        request.title = "Choose one or more media files";
        request.startFolder = juce::File ("/media");
        request.multipleSelection = multiple;
        gui::getGuiDialogService().chooseFilesToOpen (request, [&] (const juce::Array<juce::File>& files)
                                                      { answers.push_back (files); });
    };

    // Queued answers are given at once, in order; an empty list is "Cancel".
    scripted->queueFiles ({a, b});
    scripted->queueFiles ({});
    choose (true);
    choose (true);
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (answers[0], juce::Array<juce::File> (a, b));
    EXPECT_TRUE (answers[1].isEmpty());

    // Without a queued answer the chooser waits; a chooser of one file takes the first only.
    choose (false);
    EXPECT_EQ (scripted->getNumPendingChoosers(), 1);
    EXPECT_EQ (answers.size(), 2u);
    // The order given decides which file a single chooser takes: b comes first here, so a is
    // dropped.
    EXPECT_TRUE (scripted->answerChooser ({b, a}));
    ASSERT_EQ (answers.size(), 3u);
    EXPECT_EQ (answers[2], juce::Array<juce::File> (b));
    EXPECT_FALSE (scripted->answerChooser ({a}));

    // Answered choosers stay on record too, in the order they were opened.
    ASSERT_EQ (scripted->getChoosers().size(), 3u);
    EXPECT_EQ (scripted->getChoosers()[0].title, "Choose one or more media files");
    EXPECT_EQ (scripted->getChoosers()[0].startFolder, juce::File ("/media"));
    EXPECT_TRUE (scripted->getChoosers()[0].multipleSelection);
    EXPECT_FALSE (scripted->getChoosers()[2].multipleSelection);
}

TEST_F (ScriptedGuiDialogServiceTest, AGoneOwnerDropsItsMenusAndDialogsUnanswered)
{
    // The view outlives its owner object here, so it is the end of the ComponentDialogOwner that
    // drops the dialogs, not the end of the component.
    juce::Component view;
    auto owner = std::make_unique<gui::ComponentDialogOwner> (view);
    int calls = 0;

    // The menu, the content dialog and the chooser share one owner and one counter, which must
    // still be 0 at the end.
    gui::getGuiDialogService().showMenu ({libraryMenu(), nullptr, owner.get()}, [&] (int) { ++calls; });
    gui::ContentDialogRequest request;
    request.title = "Remote Control";
    request.content = std::make_unique<juce::Component>();
    request.owner = owner.get();
    gui::getGuiDialogService().showContentDialog (std::move (request), [&] { ++calls; });

    gui::FileChooserRequest chooser;
    chooser.owner = owner.get();
    gui::getGuiDialogService().chooseFilesToOpen (chooser, [&] (const juce::Array<juce::File>&) { ++calls; });

    // A fourth request without an owner, to show that only the owner's own are dropped.
    int otherAnswer = -1;
    gui::getGuiDialogService().showMenu ({libraryMenu()}, [&] (int id) { otherAnswer = id; });

    EXPECT_EQ (owner->getNumOpen(), 3);
    owner.reset();

    // What still waits is the menu without an owner.
    EXPECT_EQ (scripted->getNumPendingMenus(), 1);
    EXPECT_EQ (scripted->getNumPendingChoosers(), 0);
    EXPECT_EQ (scripted->getNumOpenContentDialogs(), 0);
    // The record itself remains; only its content has been deleted.
    EXPECT_EQ (scripted->getContentDialogs()[0].content, nullptr);

    EXPECT_TRUE (scripted->answerMenu (1001));
    EXPECT_EQ (otherAnswer, 1001);
    // Gives a late callback of a dropped dialog the chance to run before the counter is checked.
    runMessageLoop (50);
    EXPECT_EQ (calls, 0);
}

} // namespace
} // namespace lumora::test
