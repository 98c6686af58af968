#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>

namespace platform
{

/** The icon a dialog shows. */
enum class DialogIcon
{
    none,
    info,
    warning,
    question
};

/** What a dialog shows: icon, title, message and the texts of its buttons, left to right. */
struct DialogRequest
{
    DialogIcon icon = DialogIcon::none;
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
};

/**
    Shows message boxes and asks questions without blocking: every call returns at once, and the
    answer arrives later through the callback, on the message thread.

    The program uses one service at a time (getDialogService()). The plug-in installs one that shows
    JUCE alert windows; tests install a ScriptedDialogService and answer in its place.

    All calls are for the message thread only.
*/
class DialogService
{
public:
    virtual ~DialogService() = default;

    /**
        Shows a message with one button; request.buttons may hold its text (the toolkit's "OK" when
        empty). onClosed, which may be empty, runs once when the box is closed.
    */
    virtual void showMessage (const DialogRequest& request, std::function<void()> onClosed) = 0;

    /**
        Asks a question with two or three buttons (request.buttons). onAnswer runs once with the
        index of the chosen button in request.buttons (0 for the first); a box closed without a
        button (Escape) answers with the last button, which should therefore be the one that
        changes nothing.
    */
    virtual void askQuestion (const DialogRequest& request, std::function<void (int buttonIndex)> onAnswer) = 0;
};

/**
    The service in use. Until one is installed, a headless service writes every message and question
    to the log, closes messages at once and leaves questions unanswered, so that nothing is decided
    without a person. Message thread only.
*/
DialogService& getDialogService();

/**
    Installs a service (taking ownership) and returns the previous one (the caller's to keep or
    drop); a null pointer puts back the headless service. Message thread only; no dialog of the
    previous service may still be waiting when the previous one is destroyed.
*/
std::unique_ptr<DialogService> setDialogService (std::unique_ptr<DialogService> service);

/** Shows a message box with an "OK" button through the service in use. Message thread only. */
void showMessageBox (DialogIcon icon, const juce::String& title, const juce::String& message,
                     std::function<void()> onClosed = {});

/**
    Asks a question with the buttons "Yes" and "No" through the service in use; onAnswer receives
    true for "Yes". Message thread only.
*/
void askYesNo (DialogIcon icon, const juce::String& title, const juce::String& message,
               std::function<void (bool yes)> onAnswer);

} // namespace platform
