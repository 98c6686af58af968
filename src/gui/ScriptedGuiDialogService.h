#pragma once

#include "gui/GuiDialogService.h"

#include <deque>
#include <vector>

namespace gui
{

/**
    Menus, content dialogs and file choosers that a test answers in place of a person. It records
    every menu and answers it with the next queued item id, or keeps it waiting until answerMenu();
    it keeps each content dialog's content (on no window) until the test closes it as the close
    button would (closeContentDialog(), closeOldestContentDialog()); it answers each file chooser
    with the next queued list of files, or keeps it waiting until answerChooser(). A waiting menu
    or chooser, or an open dialog, whose owner goes is dropped without its callback, as the real
    service closes it.

    Message thread only (the thread the test runs on).
*/
class ScriptedGuiDialogService final : public GuiDialogService
{
public:
    /** One menu that was shown, in the order shown. */
    struct MenuRecord
    {
        juce::PopupMenu menu;
        juce::Component* target = nullptr;
        platform::DialogOwner* owner = nullptr;
        int standardItemHeight = 0;
    };

    /** One content dialog that was shown, in the order shown. */
    struct ContentRecord
    {
        juce::String title;
        int width = 0;
        int height = 0;
        bool resizable = false;
        std::optional<juce::Colour> background;
        platform::DialogOwner* owner = nullptr;

        /** The content while the dialog is open; null once it has closed. */
        juce::Component::SafePointer<juce::Component> content;
    };

    ScriptedGuiDialogService() = default;
    ~ScriptedGuiDialogService() override;

    void showMenu (const MenuRequest& request, std::function<void (int)> onChosen) override;
    void showContentDialog (ContentDialogRequest request, std::function<void()> onClosed) override;
    bool closeContentDialog (juce::Component& content) override;
    void chooseFilesToOpen (const FileChooserRequest& request,
                            std::function<void (const juce::Array<juce::File>&)> onChosen) override;

    //==============================================================================
    /**
        Queues the answer to the next menu: the id of the item to choose, or 0 to dismiss it. An id
        the menu has no enabled item for (searching its sub-menus) dismisses the menu, as a person
        could not choose it, and is logged.
    */
    void queueMenuAnswer (int itemId);

    /** Answers the oldest waiting menu as queueMenuAnswer() describes; false when none waits. */
    bool answerMenu (int itemId);

    /** The number of menus waiting for an answer. */
    int getNumPendingMenus() const noexcept { return (int) menus.size(); }

    /** Every menu shown so far. */
    const std::vector<MenuRecord>& getMenus() const noexcept { return menuRecords; }

    //==============================================================================
    /** Closes the oldest open content dialog as its close button would; false when none is open. */
    bool closeOldestContentDialog();

    /** The number of content dialogs open. */
    int getNumOpenContentDialogs() const noexcept { return (int) dialogs.size(); }

    /** Every content dialog shown so far. */
    const std::vector<ContentRecord>& getContentDialogs() const noexcept { return contentRecords; }

    //==============================================================================
    /**
        Queues the answer to the next file chooser: the files chosen, or none for "Cancel". A
        chooser of one file given more is answered with the first, as a person could choose only
        one, and that is logged.
    */
    void queueFiles (juce::Array<juce::File> files);

    /** Answers the oldest waiting chooser as queueFiles() describes; false when none waits. */
    bool answerChooser (juce::Array<juce::File> files);

    /** The number of file choosers waiting for an answer. */
    int getNumPendingChoosers() const noexcept { return (int) choosers.size(); }

    /** Every file chooser shown so far. */
    const std::vector<FileChooserRequest>& getChoosers() const noexcept { return chooserRecords; }

private:
    struct PendingMenu
    {
        int id = 0;
        platform::DialogOwner::Ticket ticket;
        juce::PopupMenu menu;
        std::function<void (int)> onChosen;
    };

    struct OpenDialog
    {
        int id = 0;
        platform::DialogOwner::Ticket ticket;
        std::unique_ptr<juce::Component> content;
        std::function<void()> onClosed;
    };

    struct PendingChooser
    {
        int id = 0;
        platform::DialogOwner::Ticket ticket;
        bool multipleSelection = false;
        std::function<void (const juce::Array<juce::File>&)> onChosen;
    };

    platform::DialogOwner::Ticket openFor (platform::DialogOwner* owner, int id);
    void forget (int id);
    void deliver (PendingMenu&& menu, int itemId);
    static void deliver (PendingChooser&& chooser, juce::Array<juce::File> files);
    void close (std::vector<OpenDialog>::iterator dialog);

    std::vector<MenuRecord> menuRecords;
    std::vector<ContentRecord> contentRecords;
    std::deque<int> menuAnswers;
    std::deque<PendingMenu> menus;
    std::vector<OpenDialog> dialogs;
    std::vector<FileChooserRequest> chooserRecords;
    std::deque<juce::Array<juce::File>> fileAnswers;
    std::deque<PendingChooser> choosers;
    int nextId = 1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedGuiDialogService)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedGuiDialogService)
};

} // namespace gui
