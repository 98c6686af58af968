#include "gui/JuceGuiDialogService.h"

namespace gui
{

namespace
{
using platform::DialogOwner;

/**
    The window of a content dialog. It deletes itself soon after it closes (never inside the click
    or key press that closes it); the owner of the dialog deletes it at once when it goes.
*/
class ContentDialogWindow final : public juce::DialogWindow
{
public:
    ContentDialogWindow (ContentDialogRequest& request, std::function<void()> onClosedToUse)
        : juce::DialogWindow (request.title,
                              request.background.value_or (juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                  juce::ResizableWindow::backgroundColourId)),
                              true),
          onClosed (std::move (onClosedToUse))
    {
        auto* content = request.content.release();
        content->setSize (request.width > 0 ? request.width : content->getWidth(),
                          request.height > 0 ? request.height : content->getHeight());

        setUsingNativeTitleBar (false);
        setContentOwned (content, true);
        setResizable (request.resizable, false);
        centreAroundComponent (componentOf (request.owner), getWidth(), getHeight());
    }

    /** Ties the window to its owner's ticket (made once the window exists). */
    void setTicket (DialogOwner::Ticket ownerTicket) { ticket = std::move (ownerTicket); }

    /** Closes the window: hides it, runs onClosed (unless its owner closed it) and deletes it
        later. Only the first call does anything; it returns true. */
    bool close()
    {
        if (std::exchange (closed, true))
            return false;

        setVisible (false);

        if (DialogOwner::deliver (ticket) && onClosed)
            onClosed();

        juce::MessageManager::callAsync ([window = SafePointer<ContentDialogWindow> (this)]() mutable
                                         { window.deleteAndZero(); });
        return true;
    }

    void closeButtonPressed() override { close(); }

    bool escapeKeyPressed() override
    {
        close();
        return true;
    }

private:
    std::function<void()> onClosed;
    DialogOwner::Ticket ticket;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentDialogWindow)
};

bool isEmpty (const juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator items (menu);
    return !items.next();
}
} // namespace

void JuceGuiDialogService::showMenu (const MenuRequest& request, std::function<void (int)> onChosen)
{
    // JUCE shows no window for an empty menu and never calls back: dismiss it here instead.
    if (isEmpty (request.menu))
    {
        auto ticket = DialogOwner::open (request.owner, {});
        juce::MessageManager::callAsync (
            [ticket, onChosen = std::move (onChosen)]
            {
                if (DialogOwner::deliver (ticket) && onChosen)
                    onChosen (0);
            });
        return;
    }

    // The menu's window is the modal component it makes on top of the others. The owner dismisses
    // it as the Escape key would, which takes any sub-menu down with it.
    auto menuWindow = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    auto ticket = DialogOwner::open (request.owner,
                                     [menuWindow]
                                     {
                                         if (auto* window = menuWindow->getComponent())
                                             window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                                     });

    auto options = request.target != nullptr ? juce::PopupMenu::Options().withTargetComponent (request.target)
                                             : juce::PopupMenu::Options();

    if (request.standardItemHeight > 0)
        options = options.withStandardItemHeight (request.standardItemHeight);

    auto& modalComponents = *juce::ModalComponentManager::getInstance();
    auto* topBefore = modalComponents.getModalComponent (0);

    auto menu = request.menu; // the menu's window copies the items it shows
    menu.showMenuAsync (options,
                        [ticket, onChosen = std::move (onChosen)] (int itemId)
                        {
                            if (DialogOwner::deliver (ticket) && onChosen)
                                onChosen (itemId);
                        });

    if (auto* top = modalComponents.getModalComponent (0); top != topBefore)
        *menuWindow = top;
}

void JuceGuiDialogService::showContentDialog (ContentDialogRequest request, std::function<void()> onClosed)
{
    jassert (request.content != nullptr);

    if (request.content == nullptr)
        return;

    auto* window = new ContentDialogWindow (request, std::move (onClosed)); // deletes itself once closed
    window->setTicket (DialogOwner::open (request.owner, [safe = juce::Component::SafePointer<ContentDialogWindow> (
                                                              window)]() mutable { safe.deleteAndZero(); }));
    window->setVisible (true);
    window->toFront (true);
}

bool JuceGuiDialogService::closeContentDialog (juce::Component& content)
{
    auto* window = content.findParentComponentOfClass<ContentDialogWindow>();
    return window != nullptr && window->close();
}

void JuceGuiDialogService::chooseFilesToOpen (const FileChooserRequest& request,
                                              std::function<void (const juce::Array<juce::File>&)> onChosen)
{
    // The chooser lives until it answers or its owner goes; deleting it takes its window (or the
    // desktop's chooser process) away without an answer. It is a window of its own, not a child of
    // the owner's view.
    struct OpenChooser
    {
        std::unique_ptr<juce::FileChooser> chooser;
    };

    auto open = std::make_shared<OpenChooser>();
    open->chooser = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.patterns, true,
                                                         false, nullptr);

    auto ticket = DialogOwner::open (request.owner,
                                     [weak = std::weak_ptr<OpenChooser> (open)]
                                     {
                                         if (auto chooser = weak.lock())
                                             chooser->chooser.reset();
                                     });

    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                      (request.multipleSelection ? juce::FileBrowserComponent::canSelectMultipleItems : 0);

    open->chooser->launchAsync (flags,
                                [open, ticket, onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                                {
                                    const auto files = chooser.getResults();

                                    // Not inside its own callback: the chooser goes once this returns.
                                    juce::MessageManager::callAsync ([open] { open->chooser.reset(); });

                                    if (DialogOwner::deliver (ticket) && onChosen)
                                        onChosen (files);
                                });
}

} // namespace gui
