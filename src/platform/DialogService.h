#pragma once

#include "platform/DialogOwner.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Every member of the requests below has an initialiser, so that a caller names only what it needs:
// askText ({.title = "Enter the name of the new bank:", .owner = &dialogs}, ...).

/**
    What a dialog shows: icon, title, message and the texts of its buttons, left to right. A dialog
    with an owner is closed, unanswered, when its owner goes (see DialogOwner).
*/
struct DialogRequest
{
    DialogIcon icon = DialogIcon::none;
    juce::String title{};
    juce::String message{};
    juce::StringArray buttons{};
    DialogOwner* owner = nullptr;
};

/**
    A question answered with a line of text: the title, the message above the field, the field's
    label (shown beside it; may be empty) and the text it starts with. The field is named "Name";
    the buttons are "OK" (the Return key) and "Cancel" (the Escape key).
*/
struct TextPromptRequest
{
    juce::String title{};
    juce::String message{};
    juce::String fieldLabel{};
    juce::String initialText{};
    DialogOwner* owner = nullptr;
};

/** One field of a form: a line of text, or a choice among fixed items. */
struct FormField
{
    enum class Kind
    {
        text,
        choice
    };

    Kind kind = Kind::text;

    /** Names the field in the answer. */
    juce::String name{};

    /** Shown beside the field; may be empty. */
    juce::String label{};

    /** A text field's text; a choice field's chosen item, in an answer. */
    juce::String text{};

    /** A choice field's items, top to bottom. */
    juce::StringArray choices{};

    /** A choice field's chosen item: an index into choices. */
    int choice = 0;

    /** A text field starting with the given text. */
    static FormField textField (const juce::String& name, const juce::String& label, const juce::String& text = {});

    /** A choice field starting at the given item. */
    static FormField choiceField (const juce::String& name, const juce::String& label, const juce::StringArray& choices,
                                  int choice = 0);
};

/**
    A small form: title, message, fields top to bottom and buttons left to right. The first button
    answers the Return key and the last the Escape key, so the last should be the one that changes
    nothing ("Cancel").
*/
struct FormRequest
{
    DialogIcon icon = DialogIcon::none;
    juce::String title{};
    juce::String message{};
    std::vector<FormField> fields{};
    juce::StringArray buttons{"OK", "Cancel"};
    DialogOwner* owner = nullptr;
};

/** How a form was answered: the button chosen and the fields as the form was left. */
struct FormAnswer
{
    /** The index of the chosen button in the request's buttons. */
    int buttonIndex = 0;

    /** The request's fields, in its order, with what was entered and chosen. */
    std::vector<FormField> fields{};

    /** A text field's text or a choice field's chosen item; empty when there is no such field. */
    juce::String getText (const juce::String& name) const;

    /** A choice field's chosen index; -1 when there is no such choice field. */
    int getChoice (const juce::String& name) const;

    /** The field of that name, or null. */
    const FormField* find (const juce::String& name) const noexcept;
};

/**
    Shows message boxes and asks questions without blocking: every call returns at once, and the
    answer arrives later through the callback, on the message thread.

    The program uses one service at a time (getDialogService()). The plug-in installs one that shows
    JUCE alert windows; tests install a ScriptedDialogService and answer in its place.

    Every request may name its owner (DialogOwner): a view that opens a dialog names itself, and when
    it is destroyed its dialogs close and their callbacks never run. An answer arrives later, so a
    callback should capture values (names, indexes), not pointers into what may have changed since.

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

    /**
        Asks for a line of text. onAnswer runs once with the text in the field when "OK" (or
        Return) closes the prompt, or with no value when "Cancel" (or Escape) does.
    */
    virtual void askText (const TextPromptRequest& request,
                          std::function<void (std::optional<juce::String> text)> onAnswer) = 0;

    /**
        Shows a form. onAnswer runs once with the index of the chosen button (Escape chooses the
        last one) and the fields as they were left.
    */
    virtual void showForm (const FormRequest& request, std::function<void (const FormAnswer& answer)> onAnswer) = 0;
};

/**
    The service in use. Until one is installed, a headless service writes every message, question,
    prompt and form to the log, closes messages at once and leaves the rest unanswered, so that
    nothing is decided without a person. Message thread only.
*/
DialogService& getDialogService();

/**
    Installs a service (taking ownership) and returns the previous one (the caller's to keep or
    drop); a null pointer puts back the headless service. Message thread only; no dialog of the
    previous service may still be waiting when the previous one is destroyed.
*/
std::unique_ptr<DialogService> setDialogService (std::unique_ptr<DialogService> service);

/**
    Shows a message box with an "OK" button through the service in use; owner, when given, closes it
    (without running onClosed) when it goes. Message thread only.
*/
void showMessageBox (DialogIcon icon, const juce::String& title, const juce::String& message,
                     std::function<void()> onClosed = {}, DialogOwner* owner = nullptr);

/**
    Asks a question with the buttons "Yes" and "No" through the service in use; onAnswer receives
    true for "Yes". owner, when given, closes the question unanswered when it goes. Message thread
    only.
*/
void askYesNo (DialogIcon icon, const juce::String& title, const juce::String& message,
               std::function<void (bool yes)> onAnswer, DialogOwner* owner = nullptr);

} // namespace platform
