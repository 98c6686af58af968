#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/**
    A view that shows the text scripts write (with `OrvixWrite`): in the plug-in a window holding a
    multi-line text editor. The engine knows it only through this interface.

    Its functions are called by whichever thread runs a script, one call at a time, while that
    thread holds the interpreter lock; a view whose component belongs to the message thread hands
    the work over to it without waiting for it (the message thread may itself be waiting to run a
    script).
*/
class ScriptConsoleView
{
public:
    virtual ~ScriptConsoleView() = default;

    /** The whole text the view shows. */
    virtual juce::String getConsoleText() const = 0;

    /** Replaces the whole text the view shows, telling its listeners of the change. */
    virtual void setConsoleText (const juce::String& text) = 0;
};

/** How many texts the script console keeps while there is no view. */
constexpr int scriptConsoleQueueSize = 100;

/**
    The sink of `OrvixWrite`. When a console view is registered, the queued texts go to it oldest
    first, the queue is emptied, and then the text goes to it. Otherwise the text is queued; when
    the queue already holds 100 texts, the oldest is dropped first.

    The text is taken as UTF-8 bytes; null counts as an empty text. Safe from any thread but the
    audio thread.
*/
void writeScriptConsole (const char* text);

/**
    Appends a text (UTF-8 bytes) to the view's text as it is: no line break or separator is added.
    Bytes that are not valid UTF-8 are taken as Latin-1 characters. Does nothing for a null view.
*/
void appendScriptConsoleText (ScriptConsoleView* console, const char* text);

/**
    Registers the process-wide console view, which from now on owns it, deleting the one registered
    before. Null removes the view. Safe from any thread but the audio thread.
*/
void setScriptConsoleView (std::unique_ptr<ScriptConsoleView> view);

/** The registered console view, or null. */
ScriptConsoleView* getScriptConsoleView();

/** Deletes the registered console view, if any, and clears the pointer (the processor's shutdown). */
void deleteScriptConsoleView();

/** The texts waiting for a console view, oldest first, as the bytes that were written. */
std::vector<std::string> getQueuedScriptConsoleTexts();

/** Drops every queued text. */
void clearScriptConsoleQueue();
