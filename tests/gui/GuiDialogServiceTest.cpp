// The GUI's menus, content dialogs and file choosers as JUCE shows them under Xvfb: a menu chosen
// with the real pointer, content dialogs closed by their button, their key and by code, a file
// chosen or the chooser cancelled, and all of them closed with the view that opened them.

#include "gui/GuiDialogService.h"
#include "gui/GuiTest.h"
#include "gui/JuceGuiDialogService.h"

namespace lumora::test
{
namespace
{
/** A view with a button that drops a menu: the owner of what it opens. */
class View final : public juce::Component
{
public:
    View()
    {
        setName ("Device panel");
        addAndMakeVisible (bucket);
    }

    void resized() override { bucket.setBounds (20, 20, 120, 30); }

    juce::TextButton bucket{"Colour"};
    // Declared after the button, so it is destroyed before it: whatever the owner closes as the
    // view goes, the button a menu dropped from still exists.
    gui::ComponentDialogOwner dialogs{*this};
};

/** The colour menu of the device panel: a header, a separator and six colours with ids 2 to 7. */
juce::PopupMenu colourMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Set icon colour");
    menu.addSeparator();

    // The ids start at 2 and rise by one per colour, giving Red 2, Green 3 and so on to Cyan 7.
    // None may be 0, because that is the answer of a menu in which nothing was chosen.
    int id = 2;

    for (auto* name : {"Red", "Green", "Blue", "Yellow", "Purple", "Cyan"})
        menu.addItem (id++, name);

    return menu;
}

// Each test has its own service, and they mostly follow one pattern: open something, find its
// window among JUCE's modal or desktop components, close it, then run the message loop and count
// the answers. The last test alone deals with the service the whole program shares.
class GuiDialogServiceTest : public GuiTest
{
protected:
    /** The menu's window: the modal component on top. */
    static juce::Component* topModal() { return juce::Component::getCurrentlyModalComponent(); }

    /** The window of a content dialog, by its title. */
    static juce::DocumentWindow* findWindow (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        // Content dialogs are windows of their own on the desktop, not children of the view, so
        // the search goes through the desktop's components. The first exact title match wins; null
        // is how the tests see that a dialog has gone.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
                if (window->getName() == title)
                    return window;

        return nullptr;
    }

    /** A plain content of the given size that says when it goes. */
    static std::unique_ptr<juce::Component> content (bool& deleted)
    {
        struct Content final : juce::Component
        {
            // Creating the content clears the caller's flag and destroying it sets the flag. The
            // flag is held by reference and must therefore outlive the content, which the dialog
            // owns once it is shown.
            explicit Content (bool& d) : deletedFlag (d) { deletedFlag = false; }
            ~Content() override { deletedFlag = true; }
            bool& deletedFlag;
        };

        return std::make_unique<Content> (deleted);
    }

    gui::JuceGuiDialogService service;
};

TEST_F (GuiDialogServiceTest, AMenuDropsFromItsButtonAndAnswersTheItemClicked)
{
    View view;
    ASSERT_TRUE (showOnDesktop (view, {300, 200, 400, 300}));

    // Every answer is kept, not just the last, so that a menu answering twice would fail the
    // comparison below.
    std::vector<int> answers;
    service.showMenu ({colourMenu(), &view.bucket, &view.dialogs}, [&] (int id) { answers.push_back (id); });

    // No message loop has run since the request: the menu's window is already modal when showMenu
    // returns, and only its answer comes later.
    auto* menu = topModal();
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (waitUntilShown (*menu, false));

    // Below the button, and holding the header, the separator and the six colours in that order.
    EXPECT_GE (menu->getScreenY(), view.bucket.getScreenBounds().getBottom() - 1);
    ASSERT_EQ (menu->getNumChildComponents(), 8);
    savePng (snapshot (*menu), "colour-menu");

    // JUCE ignores a release in the first 250 ms of a menu.
    runMessageLoop (300);
    // Child 0 is the header, 1 the separator, 2 Red and 3 Green. Green's id is also 3, because the
    // ids start at 2 where the colours start at child 2.
    auto& green = *menu->getChildComponent (3);
    EXPECT_TRUE (realClick (green, green.getLocalBounds().getCentre(), [&] { return !answers.empty(); }));
    // Time for a second answer to arrive, if there were one, before the answers are compared.
    runMessageLoop (100);
    EXPECT_EQ (answers, std::vector<int>{3});
    EXPECT_EQ (topModal(), nullptr);
    EXPECT_EQ (view.dialogs.getNumOpen(), 0);
}

TEST_F (GuiDialogServiceTest, AMenuTakesTheItemHeightItAsksFor)
{
    View view;
    ASSERT_TRUE (showOnDesktop (view, {300, 200, 400, 300}));

    // Two different heights, so that a fixed default height could not pass both rounds.
    for (const int height : {20, 31})
    {
        SCOPED_TRACE (height);
        // Only plain items, since every child of the window is measured below and a header or
        // separator need not have the item height.
        juce::PopupMenu menu;
        menu.addItem (1, "Strobe");
        menu.addItem (2, "Chase");

        gui::MenuRequest request{menu, &view.bucket, &view.dialogs};
        request.standardItemHeight = height;
        int calls = 0;
        service.showMenu (request, [&] (int) { ++calls; });

        auto* window = topModal();
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (waitUntilShown (*window, false));
        ASSERT_EQ (window->getNumChildComponents(), 2);

        for (auto* item : window->getChildren())
            EXPECT_EQ (item->getHeight(), height);

        // Closing through the owner is not a choice by the user: the callback must stay uncalled,
        // unlike after Escape, which answers 0.
        view.dialogs.closeAll();
        // The next round takes whatever is modal on top as its menu, so this one has to be gone
        // first.
        runMessageLoopUntil ([] { return topModal() == nullptr; });
        EXPECT_EQ (calls, 0);
    }
}

TEST_F (GuiDialogServiceTest, DismissedAndEmptyMenusAnswerZero)
{
    std::vector<int> answers;
    // Neither a button nor an owner is given: a menu can be shown without both.
    service.showMenu ({colourMenu()}, [&] (int id) { answers.push_back (id); });

    auto* menu = topModal();
    ASSERT_NE (menu, nullptr);
    pressKey (*menu, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.size() == 1; }));
    EXPECT_EQ (answers[0], 0);

    // An empty fixture library gives an empty menu: answered later, as any menu is.
    service.showMenu ({juce::PopupMenu()}, [&] (int id) { answers.push_back (id); });
    // Still one answer straight after the call: the callback must not run inside showMenu, even
    // when there is nothing to show, so callers can rely on the same order for every menu.
    EXPECT_EQ (answers.size(), 1u);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.size() == 2; }));
    EXPECT_EQ (answers[1], 0);
}

TEST_F (GuiDialogServiceTest, ADestroyedViewDismissesItsMenusUnanswered)
{
    auto view = std::make_unique<View>();
    ASSERT_TRUE (showOnDesktop (*view, {300, 200, 400, 300}));

    int calls = 0;
    service.showMenu ({colourMenu(), &view->bucket, &view->dialogs}, [&] (int) { ++calls; });

    // A safe pointer turns null when the menu's window is deleted, which happens at a time the
    // test does not control; a raw pointer could not be checked after the view has gone.
    juce::Component::SafePointer<juce::Component> menu (topModal());
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (waitUntilShown (*menu, false));

    // An empty menu is answered later too: not once its view has gone.
    service.showMenu ({juce::PopupMenu(), nullptr, &view->dialogs}, [&] (int) { ++calls; });
    // The visible menu and the empty one whose answer is still pending both count as open.
    EXPECT_EQ (view->dialogs.getNumOpen(), 2);

    view.reset();

    // Directly after the view's destruction the window may be either deleted or just hidden; the
    // next line lets the message loop finish the deletion.
    EXPECT_TRUE (menu == nullptr || !menu->isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return menu == nullptr; }));
    // The empty menu's answer was already pending when the view went. Without this wait the count
    // would be read before a stray answer could arrive.
    runMessageLoop (200);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (topModal(), nullptr);
}

TEST_F (GuiDialogServiceTest, AContentDialogShowsItsContentOverItsView)
{
    View view;
    ASSERT_TRUE (showOnDesktop (view, {200, 100, 800, 600}));

    bool deleted = false;
    int closed = 0;
    gui::ContentDialogRequest request;
    request.title = "Remote Control";
    request.content = content (deleted);
    // The size asked for is that of the content, not of the window: the content is checked to be
    // exactly 400 x 300 inside the window's frame.
    request.width = 400;
    request.height = 300;
    request.resizable = true;
    request.background = juce::Colour (0xff808080);
    request.owner = &view.dialogs;
    // Taken before the request is moved from, as the content pointer in it is empty afterwards.
    auto* shown = request.content.get();

    service.showContentDialog (std::move (request), [&] { ++closed; });

    auto* window = findWindow ("Remote Control");
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (waitUntilShown (*window));
    EXPECT_FALSE (window->isCurrentlyModal());
    EXPECT_EQ (window->getContentComponent(), shown);
    EXPECT_EQ (shown->getWidth(), 400);
    EXPECT_EQ (shown->getHeight(), 300);
    EXPECT_TRUE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    // Centred over the view, whose centre is at (600, 400) on the screen; 2 pixels are allowed for
    // rounding.
    EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (view.getScreenBounds().getCentre()), 2)
        << window->getScreenBounds().toString();

    // The empty content shows the window's mid-grey background.
    const auto picture = snapshot (*window);
    savePng (picture, "content-dialog");
    // The middle of the 400 x 300 content, converted to the window's coordinates because the title
    // bar and border shift it within the picture.
    const auto inContent = window->getLocalPoint (shown, juce::Point<int> (200, 150));
    EXPECT_TRUE (pixelNear (picture, inContent.x, inContent.y, juce::Colour (0xff808080)));

    // The close button, clicked with the real pointer, closes it once.
    auto* closeButton = window->getCloseButton();
    ASSERT_NE (closeButton, nullptr);
    EXPECT_TRUE (realClick (*closeButton, closeButton->getLocalBounds().getCentre(), [&] { return closed > 0; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return deleted; }));
    EXPECT_EQ (findWindow ("Remote Control"), nullptr);
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (view.dialogs.getNumOpen(), 0);
}

TEST_F (GuiDialogServiceTest, EscapeAndCodeCloseAContentDialogOnce)
{
    for (const bool byCode : {false, true})
    {
        SCOPED_TRACE (byCode ? "by code" : "Escape");
        bool deleted = false;
        int closed = 0;
        bool contentThereWhenClosed = false;

        gui::ContentDialogRequest request;
        request.title = "Media Files";
        request.content = content (deleted);
        // The request leaves width and height unset here, and the dialog then takes the size the
        // content already has.
        request.content->setSize (300, 200);
        auto* shown = request.content.get();

        service.showContentDialog (std::move (request),
                                   [&]
                                   {
                                       ++closed;
                                       // Records whether the content still exists while the
                                       // callback runs: a caller may read its state there, and the
                                       // deletion comes after.
                                       contentThereWhenClosed = !deleted;
                                   });

        auto* window = findWindow ("Media Files");
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (shown->getWidth(), 300);

        if (byCode)
        {
            EXPECT_TRUE (service.closeContentDialog (*shown));
            // A dialog that is already closed is no longer known to the service: the second call
            // answers false and does not run the callback again.
            EXPECT_FALSE (service.closeContentDialog (*shown));
        }
        else
        {
            ASSERT_TRUE (waitUntilShown (*window));
            EXPECT_TRUE (pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey)));
            // A second Escape on the closing window must not count as a second close. Whether the
            // key is taken does not matter, so the result is not checked.
            pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
        }

        // When closed by code no message loop has run yet, so the callback was called within
        // closeContentDialog itself.
        EXPECT_EQ (closed, 1);
        EXPECT_TRUE (contentThereWhenClosed);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return deleted; }));
        EXPECT_EQ (findWindow ("Media Files"), nullptr);
        EXPECT_EQ (closed, 1);
    }

    juce::Component stranger;
    // A component that was never shown in a dialog is refused, not treated as an error.
    EXPECT_FALSE (service.closeContentDialog (stranger));
}

TEST_F (GuiDialogServiceTest, ADestroyedViewClosesItsContentDialogsUnanswered)
{
    auto view = std::make_unique<View>();
    bool deleted = false;
    int closed = 0;

    gui::ContentDialogRequest request;
    request.title = "Configure Universes";
    request.content = content (deleted);
    request.width = 200;
    request.height = 100;
    request.owner = &view->dialogs;
    service.showContentDialog (std::move (request), [&] { ++closed; });

    ASSERT_NE (findWindow ("Configure Universes"), nullptr);
    view.reset();

    // Checked without running the message loop: the content is deleted during the view's own
    // destruction, unlike a menu's window, which may go later.
    EXPECT_TRUE (deleted);
    EXPECT_EQ (findWindow ("Configure Universes"), nullptr);
    runMessageLoop (200);
    EXPECT_EQ (closed, 0);
}

/** The open file chooser window of that title (JUCE's own, as this machine has no desktop
    chooser program), if any. */
juce::FileChooserDialogBox* findChooser (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            if (box->getName() == title && box->isVisible())
                return box;

    return nullptr;
}

/** The first component of that type inside the component (depth first) that matches, or null. */
template <typename Type>
Type* findInside (
    juce::Component& component, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
{
    // A child is tested before its own children, and its whole subtree before its next sibling.
    // The component passed in is not tested itself.
    for (auto* child : component.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && matches (*found))
            return found;

        if (auto* inner = findInside<Type> (*child, matches))
            return inner;
    }

    return nullptr;
}

/** The button with that text inside the component, or null. */
juce::TextButton* findButton (juce::Component& component, const juce::String& text)
{
    return findInside<juce::TextButton> (component,
                                         [&] (juce::TextButton& button) { return button.getButtonText() == text; });
}

TEST_F (GuiDialogServiceTest, AFileChooserAnswersWithTheFilesChosenOrNoneAndGoesWithItsView)
{
    const auto folder = folders.root().getChildFile ("pictures");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("a.png").replaceWithText ("a"));
    ASSERT_TRUE (folder.getChildFile ("b.png").replaceWithText ("b"));
    auto view = std::make_unique<View>();

    std::vector<juce::Array<juce::File>> answers;
    // Reads the view's owner each time it is called, so it may only be used while the view exists.
    auto choose = [&]
    {
        gui::FileChooserRequest request;
        request.title = "Choose one or more media files";
        request.startFolder = folder;
        request.multipleSelection = true;
        request.owner = &view->dialogs;
        service.chooseFilesToOpen (request, [&] (const juce::Array<juce::File>& files) { answers.push_back (files); });
    };

    // A file chosen and "Open" pressed.
    choose();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findChooser ("Choose one or more media files") != nullptr; }));
    auto* box = findChooser ("Choose one or more media files");
    auto* browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder);
    // Names the file as if typed into the browser's file box, relative to the start folder.
    browser->setFileName ("b.png");
    auto* open = findButton (*box, "Open");
    ASSERT_NE (open, nullptr);
    // JUCE delivers a triggered click through the message loop, hence the wait for the answer.
    open->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.size() == 1; }));
    EXPECT_EQ (answers[0], juce::Array<juce::File> (folder.getChildFile ("b.png")));
    EXPECT_EQ (view->dialogs.getNumOpen(), 0);
    // The same title is searched for again below; if this window were still showing, the next wait
    // would end at once with the old chooser.
    EXPECT_TRUE (runMessageLoopUntil ([] { return findChooser ("Choose one or more media files") == nullptr; }));

    // "Cancel" answers with no file.
    choose();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findChooser ("Choose one or more media files") != nullptr; }));
    auto* cancel = findButton (*findChooser ("Choose one or more media files"), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.size() == 2; }));
    // Cancelling still calls back, with an empty list. Only a chooser closed with its view gives
    // no answer.
    EXPECT_TRUE (answers[1].isEmpty());

    // The view going takes its chooser with it, unanswered.
    choose();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findChooser ("Choose one or more media files") != nullptr; }));
    EXPECT_EQ (view->dialogs.getNumOpen(), 1);
    view.reset();
    EXPECT_EQ (findChooser ("Choose one or more media files"), nullptr);
    runMessageLoop (200);
    EXPECT_EQ (answers.size(), 2u);
}

TEST_F (GuiDialogServiceTest, TheServiceInUseIsJucesUntilAnotherIsInstalled)
{
    auto* juceService = &gui::getGuiDialogService();
    EXPECT_NE (dynamic_cast<gui::JuceGuiDialogService*> (juceService), nullptr);

    auto installed = std::make_unique<gui::JuceGuiDialogService>();
    auto* raw = installed.get();
    // Returns the service installed before, and null here because the default was in use: the
    // default is never handed over to the caller.
    EXPECT_EQ (gui::setGuiDialogService (std::move (installed)), nullptr);
    EXPECT_EQ (&gui::getGuiDialogService(), raw);

    // Passing null removes the installed service and gives its ownership back. The returned
    // pointer is a temporary, so the service is deleted at the end of this statement and raw must
    // not be used after it.
    EXPECT_EQ (gui::setGuiDialogService (nullptr).get(), raw);
    // The very same default object is in use again, which also leaves the shared state as the test
    // found it.
    EXPECT_EQ (&gui::getGuiDialogService(), juceService);
}

} // namespace
} // namespace lumora::test
