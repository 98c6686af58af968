/*
 * Stands in for real menus, dialogs and file choosers by keeping them as records and list entries.
 * Each request takes an id from one shared counter and a ticket tied to its owner; menus and
 * choosers are then answered at once from a queue or wait in order, while dialogs stay open until
 * closed. Answers pass through the deliver and close helpers, which run a callback only if the
 * ticket still allows it. An owner that goes removes its entry by id.
 */
#include "gui/ScriptedGuiDialogService.h"

#include "platform/Log.h"

#include <algorithm>

namespace gui
{

namespace
{
/** Whether a person could choose the item with this id: an enabled item, in the menu or one of
    its sub-menus (a sub-menu's own entry counts when it has an id). */
bool canChoose (const juce::PopupMenu& menu, int itemId)
{
    juce::PopupMenu::MenuItemIterator items (menu, true);

    while (items.next())
    {
        const auto& item = items.getItem();

        if (item.itemID == itemId && item.isEnabled && !item.isSeparator && !item.isSectionHeader)
            return true;
    }

    return false;
}
} // namespace

ScriptedGuiDialogService::~ScriptedGuiDialogService() = default;

void ScriptedGuiDialogService::showMenu (const MenuRequest& request, std::function<void (int)> onChosen)
{
    menuRecords.push_back ({request.menu, request.target, request.owner, request.standardItemHeight});

    PendingMenu menu;
    menu.id = nextId++;
    menu.ticket = openFor (request.owner, menu.id);
    menu.menu = request.menu;
    menu.onChosen = std::move (onChosen);

    // With an answer queued, the callback runs before showMenu() returns; otherwise the menu joins
    // the waiting list.
    if (menuAnswers.empty())
    {
        menus.push_back (std::move (menu));
        return;
    }

    const auto itemId = menuAnswers.front();
    // Taken off before the callback runs, so a menu it opens gets the next answer: with 5 and 7
    // queued, the outer menu gets 5 and the inner 7.
    menuAnswers.pop_front();
    deliver (std::move (menu), itemId);
}

void ScriptedGuiDialogService::showContentDialog (ContentDialogRequest request, std::function<void()> onClosed)
{
    jassert (request.content != nullptr);

    if (request.content == nullptr)
        return;

    // The reference stays valid after the move below, as only the owning pointer changes hands. A
    // size of 0 keeps the content's own: 400 x 0 for a content of 300 x 200 gives 400 x 200.
    auto& content = *request.content;
    content.setSize (request.width > 0 ? request.width : content.getWidth(),
                     request.height > 0 ? request.height : content.getHeight());

    contentRecords.push_back (
        {request.title, request.width, request.height, request.resizable, request.background, request.owner, &content});

    OpenDialog dialog;
    dialog.id = nextId++;
    dialog.ticket = openFor (request.owner, dialog.id);
    dialog.content = std::move (request.content);
    dialog.onClosed = std::move (onClosed);
    dialogs.push_back (std::move (dialog));
}

bool ScriptedGuiDialogService::closeContentDialog (juce::Component& content)
{
    // Matches the dialog's content itself; a child component inside it finds nothing.
    auto dialog = std::find_if (dialogs.begin(), dialogs.end(),
                                [&] (const OpenDialog& d) { return d.content.get() == &content; });

    if (dialog == dialogs.end())
        return false;

    close (dialog);
    return true;
}

void ScriptedGuiDialogService::chooseFilesToOpen (const FileChooserRequest& request,
                                                  std::function<void (const juce::Array<juce::File>&)> onChosen)
{
    chooserRecords.push_back (request);

    PendingChooser chooser;
    chooser.id = nextId++;
    chooser.ticket = openFor (request.owner, chooser.id);
    chooser.multipleSelection = request.multipleSelection;
    chooser.onChosen = std::move (onChosen);

    if (fileAnswers.empty())
    {
        choosers.push_back (std::move (chooser));
        return;
    }

    auto files = std::move (fileAnswers.front());
    fileAnswers.pop_front();
    deliver (std::move (chooser), std::move (files));
}

void ScriptedGuiDialogService::queueFiles (juce::Array<juce::File> files)
{
    fileAnswers.push_back (std::move (files));
}

bool ScriptedGuiDialogService::answerChooser (juce::Array<juce::File> files)
{
    if (choosers.empty())
        return false;

    // Out of the list before the callback, which may open or answer other choosers.
    auto chooser = std::move (choosers.front());
    choosers.pop_front();
    deliver (std::move (chooser), std::move (files));
    return true;
}

void ScriptedGuiDialogService::queueMenuAnswer (int itemId)
{
    // Serves only menus shown later; one already waiting needs answerMenu().
    menuAnswers.push_back (itemId);
}

bool ScriptedGuiDialogService::answerMenu (int itemId)
{
    if (menus.empty())
        return false;

    auto menu = std::move (menus.front());
    menus.pop_front();
    deliver (std::move (menu), itemId);
    return true;
}

bool ScriptedGuiDialogService::closeOldestContentDialog()
{
    if (dialogs.empty())
        return false;

    close (dialogs.begin());
    return true;
}

platform::DialogOwner::Ticket ScriptedGuiDialogService::openFor (platform::DialogOwner* owner, int id)
{
    // The owner may outlive this service, hence the weak reference; the id is captured because
    // entries move between and within containers.
    return platform::DialogOwner::open (owner,
                                        [service = juce::WeakReference<ScriptedGuiDialogService> (this), id]
                                        {
                                            if (auto* s = service.get())
                                                s->forget (id);
                                        });
}

// Ids are unique across the three lists, so at most one entry goes, and an id already answered
// matches nothing.
void ScriptedGuiDialogService::forget (int id)
{
    menus.erase (std::remove_if (menus.begin(), menus.end(), [id] (const PendingMenu& m) { return m.id == id; }),
                 menus.end());
    choosers.erase (
        std::remove_if (choosers.begin(), choosers.end(), [id] (const PendingChooser& c) { return c.id == id; }),
        choosers.end());

    // The owner is going: its dialogs' contents go with it, unanswered.
    auto dialog = std::find_if (dialogs.begin(), dialogs.end(), [id] (const OpenDialog& d) { return d.id == id; });

    if (dialog != dialogs.end())
    {
        // Held until the entry is erased, so the content's destructor runs with the list already
        // consistent.
        auto content = std::move (dialog->content);
        dialogs.erase (dialog);
    }
}

void ScriptedGuiDialogService::deliver (PendingMenu&& menu, int itemId)
{
    // An unknown or disabled id becomes 0, so the callback still runs, as for a dismissed menu.
    if (itemId != 0 && !canChoose (menu.menu, itemId))
    {
        platform::log ("ScriptedGuiDialogService: the menu has no item " + juce::String (itemId) +
                       " to choose; dismissing it");
        itemId = 0;
    }

    if (platform::DialogOwner::deliver (menu.ticket) && menu.onChosen)
        menu.onChosen (itemId);
}

void ScriptedGuiDialogService::deliver (PendingChooser&& chooser, juce::Array<juce::File> files)
{
    if (!chooser.multipleSelection && files.size() > 1)
    {
        platform::log ("ScriptedGuiDialogService: the chooser takes one file; answering with the first of " +
                       juce::String (files.size()));
        // With three files this removes two from index 1, leaving the first. An empty list passes
        // through as a cancelled choice.
        files.removeRange (1, files.size() - 1);
    }

    if (platform::DialogOwner::deliver (chooser.ticket) && chooser.onChosen)
        chooser.onChosen (files);
}

void ScriptedGuiDialogService::close (std::vector<OpenDialog>::iterator dialog)
{
    // Moved out and erased first: onClosed may open or close dialogs, which could invalidate the
    // iterator. The local keeps the content alive during the callback.
    auto closing = std::move (*dialog);
    dialogs.erase (dialog);

    if (platform::DialogOwner::deliver (closing.ticket) && closing.onClosed)
        closing.onClosed();

    // As a window does, the content goes after the call that closed it (which may be one of its
    // own buttons' clicks) has returned.
    juce::MessageManager::callAsync ([content = std::shared_ptr<juce::Component> (std::move (closing.content))] {});
}

} // namespace gui
