#pragma once

#include "platform/DialogOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace gui
{

/**
    The dialog owner of a view: a view keeps one as a member, constructed with itself, and names it
    in the dialogs and menus it opens. They are shown over the view, and when the view is destroyed
    the member closes them and their callbacks never run.

    Message thread only.
*/
class ComponentDialogOwner final : public platform::DialogOwner
{
public:
    explicit ComponentDialogOwner (juce::Component& viewToShowOver) noexcept : component (viewToShowOver) {}

    /** The view the dialogs are shown over. */
    juce::Component& getComponent() const noexcept { return component; }

private:
    juce::Component& component;
};

/** The component a dialog of this owner is shown over, or null (a null owner, or one that is not a
    ComponentDialogOwner). */
juce::Component* componentOf (platform::DialogOwner* owner) noexcept;

//==============================================================================
/** A popup menu to show: its items, where it drops from, and its owner. */
struct MenuRequest
{
    juce::PopupMenu menu{};

    /** The component the menu drops from; null shows it at the mouse pointer. */
    juce::Component* target = nullptr;

    /** Dismisses the menu, unanswered, when it goes; may be null. */
    platform::DialogOwner* owner = nullptr;

    /** The height of a plain item in pixels; 0 keeps the look-and-feel's own. */
    int standardItemHeight = 0;
};

/** A window around a component of the caller's: a panel shown as a dialog. */
struct ContentDialogRequest
{
    juce::String title{};

    /** What the window shows; the dialog owns it and deletes it once the window has closed. */
    std::unique_ptr<juce::Component> content{};

    /** The size of the content; 0 keeps the content's own width or height. */
    int width = 0;
    int height = 0;

    /** Whether the user may resize the window (by its border; there is no corner resizer). */
    bool resizable = false;

    /** The window's background; without one, the look-and-feel's window background. */
    std::optional<juce::Colour> background{};

    /** Closes the window, without running onClosed, when it goes; may be null. The window is
        centred over the owner's view when the owner is a ComponentDialogOwner. */
    platform::DialogOwner* owner = nullptr;
};

/** A chooser of files to open. */
struct FileChooserRequest
{
    juce::String title{};

    /** The folder it starts in. */
    juce::File startFolder{};

    /** The files offered, as wildcards separated by ";" ("*.png;*.jpg"); empty offers every file. */
    juce::String patterns{};

    /** Whether more than one file may be chosen. */
    bool multipleSelection = false;

    /** Closes the chooser, unanswered, when it goes; may be null. */
    platform::DialogOwner* owner = nullptr;
};

//==============================================================================
/**
    Menus and windows of the GUI, the part of the dialog service that needs GUI types (the rest is
    platform::DialogService). Every call returns at once; the answer arrives later through the
    callback, on the message thread.

    The GUI uses one service at a time (getGuiDialogService()); until another is installed it is
    the one that shows JUCE's popup menus and windows. Tests install a ScriptedGuiDialogService.

    Message thread only.
*/
class GuiDialogService
{
public:
    virtual ~GuiDialogService() = default;

    /**
        Shows a popup menu. onChosen runs once with the id of the chosen item, or 0 when the menu
        is dismissed (an empty menu is dismissed at once).
    */
    virtual void showMenu (const MenuRequest& request, std::function<void (int itemId)> onChosen) = 0;

    /**
        Shows the content in a window of its own, beside the others (not modal). Its close button
        and the Escape key close it, and so does closeContentDialog(). onClosed, which may be empty,
        runs once when it closes, while the content still exists; the content is deleted after.
    */
    virtual void showContentDialog (ContentDialogRequest request, std::function<void()> onClosed) = 0;

    /**
        Closes the dialog that shows this content, as its close button would (onClosed runs); for
        the content itself or its owner. False when the content is in no open dialog.
    */
    virtual bool closeContentDialog (juce::Component& content) = 0;

    /**
        Lets the user choose files to open. onChosen runs once with the files chosen, in the
        chooser's order, or with none when it is cancelled.
    */
    virtual void chooseFilesToOpen (const FileChooserRequest& request,
                                    std::function<void (const juce::Array<juce::File>& files)> onChosen) = 0;
};

/** The service in use. Message thread only. */
GuiDialogService& getGuiDialogService();

/**
    Installs a service (taking ownership) and returns the previous one; a null pointer puts back the
    one that shows JUCE's menus and windows. Message thread only.
*/
std::unique_ptr<GuiDialogService> setGuiDialogService (std::unique_ptr<GuiDialogService> service);

} // namespace gui
