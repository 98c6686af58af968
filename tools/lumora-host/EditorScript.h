#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/**
    One step of an editor script: what a user does with the open editor and a MIDI controller
    while the plug-in plays. Pixels are the editor's, or those of the plug-in's window with the
    given title (a dialog it opened).
*/
struct ScriptStep
{
    enum class Kind
    {
        wait,  // seconds
        click, // x, y [window]
        drag,  // x, y, dx, dy [window]
        key,   // text: an X key name
        keyDown,
        keyUp,
        midi,   // message
        png,    // text: the file [window]
        window, // window: wait until it is on the screen
        gone,   // window: wait until it has left the screen
        focus,  // window: wait until it is on the screen, then give it the keyboard focus
        say     // text: printed as "script: <text>"
    };

    Kind kind = Kind::wait;
    int line = 0;
    double seconds = 0.0;
    int x = 0, y = 0, dx = 0, dy = 0;
    juce::String text;
    juce::String window;
    juce::MidiMessage message;
};

/** Reads a script, one step a line ("#" starts a comment); on failure returns false and sets the error. */
bool parseEditorScript (const juce::String& script, std::vector<ScriptStep>& steps, juce::String& error);

/** The script's lines as the host's help lists them. */
juce::String editorScriptUsage();

/**
    Runs a script's steps on the message thread, one at a time as they fall due: call advance()
    from the host's message loop while the plug-in plays.
*/
class EditorScriptRunner
{
public:
    struct Actions
    {
        /** Lets the plug-in handle what the X server delivered (between pointer steps, say). */
        std::function<void()> settle;
        /** Sends a MIDI message into the plug-in with the next block. */
        std::function<void (const juce::MidiMessage&)> sendMidi;
        /** Writes a picture of the X window (of the given size) to the file; false on failure. */
        std::function<bool (unsigned long window, int width, int height, const juce::String& file)> writePicture;
        /** Gives the X window the keyboard focus; false on failure. */
        std::function<bool (unsigned long window)> focusWindow;
        /** The editor's window and size. */
        std::function<void (unsigned long& window, int& width, int& height)> editorWindow;
    };

    EditorScriptRunner (std::vector<ScriptStep> steps, Actions actions);

    /** Runs the steps that are due at this time (milliseconds on any steady clock); false once a
        step failed (see getError). */
    bool advance (double nowMs);

    bool isFinished() const noexcept { return next >= steps.size(); }
    const juce::String& getError() const noexcept { return error; }

private:
    bool run (const ScriptStep& step);
    bool windowOrigin (const ScriptStep& step, int& x, int& y, unsigned long& window, int& width, int& height);

    std::vector<ScriptStep> steps;
    Actions actions;
    size_t next = 0;
    double dueMs = -1.0;
    juce::String error;
};
