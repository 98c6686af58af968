/*
 * Reads a line-based script into a list of steps and plays those steps against the plug-in's
 * editor and windows. parseEditorScript() refuses a script at its first bad line, so mistakes in
 * the text show before any step runs. EditorScriptRunner then owns the list, and its advance() is
 * called again and again with the current time: it runs steps until a wait puts dueMs in the
 * future. run() carries out one step through the Actions callbacks and the window, key and pointer
 * helpers, using windowOrigin() to find the window a step refers to. A failed step leaves its
 * reason in error, which ends the run.
 */
#include "EditorScript.h"

#include "WindowPicture.h"

#include <iostream>

namespace
{
/** Whole numbers only; false for anything else. */
bool parseWhole (const juce::String& text, int& value)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;

    // Checked first because getIntValue() does not report bad text. Six digits at most keep the
    // result between -999999 and 999999, well inside an int. The minus is stripped for this test
    // only; a plus sign is refused.
    if (digits.isEmpty() || !digits.containsOnly ("0123456789") || digits.length() > 6)
        return false;

    value = t.getIntValue();
    return true;
}

// Takes 0 to 3600 seconds, without sign or exponent. Above the limit value has already been
// written, so it counts only when the result is true.
bool parseSeconds (const juce::String& text, double& value)
{
    const auto t = text.trim();

    // The two searches agree when there is no point (both -1) or just one; "1.2.3" gives 1 and 3
    // and is refused.
    if (t.isEmpty() || !t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;

    value = t.getDoubleValue();
    return value <= 3600.0;
}

/** Reads "CC VALUE [CH]", "NOTE VELOCITY [CH]" or "NOTE [CH]": each number within its range. */
bool parseMidiNumbers (const juce::StringArray& args, int count, std::vector<int>& values)
{
    // count is the number of values before the optional channel, so one more argument is allowed.
    if (args.size() != count && args.size() != count + 1)
        return false;

    values.clear();

    for (int i = 0; i < args.size(); ++i)
    {
        int v = 0;
        // The argument at index count is the channel, 1 to 16; those before it are MIDI data, 0 to
        // 127. In "cc 7 100 2" count is 2, so the last number is the channel.
        const int largest = i == count ? 16 : 127, smallest = i == count ? 1 : 0;

        if (!parseWhole (args[i], v) || v < smallest || v > largest)
            return false;

        values.push_back (v);
    }

    // Fills in channel 1, so that on success values has count + 1 entries and callers can read the
    // channel at index count: "cc 7 100" gives 7, 100, 1.
    if (args.size() == count)
        values.push_back (1);

    return true;
}
} // namespace

// Indented and without an option name, so that it reads as the continuation of an option's entry
// in a larger usage text. A verb added to the parser has to be added here by hand.
juce::String editorScriptUsage()
{
    return "                         one step a line, run in order while the plug-in plays (\"#\" starts\n"
           "                         a comment; pixels are the editor's, or with \"in TITLE\" those of\n"
           "                         the plug-in's window with that title, a dialog say):\n"
           "                           wait S                 wait S seconds\n"
           "                           click X Y [in TITLE]   click the real pointer there\n"
           "                           drag X Y DX DY [in TITLE]  drag the real pointer from X,Y by DX,DY\n"
           "                           key NAME               press and release a key (X key name: F7,\n"
           "                                                  Escape, Return, a)\n"
           "                           keydown NAME, keyup NAME  hold a key (Shift_L, say) and let it go\n"
           "                           cc CC VALUE [CH]       send a controller into the plug-in (channel 1)\n"
           "                           note NOTE VEL [CH]     send a note-on; noteoff NOTE [CH] a note-off\n"
           "                           png FILE [in TITLE]    save a picture of the editor or window\n"
           "                           window TITLE           wait until the plug-in shows a window with\n"
           "                                                  that title (JUCE names a menu's \"menu\")\n"
           "                           gone TITLE             wait until no window has that title\n"
           "                           focus TITLE            wait for the window, then give it the\n"
           "                                                  keyboard focus (before keys for a menu)\n"
           "                           say TEXT               print \"script: TEXT\" (marks the output)\n"
           "                         implies --editor --play --realtime; playing ends when the script\n"
           "                         does (--seconds is the longest it may take, default 60)\n";
}

// Appends to steps without clearing it, so after a false return it may still hold the steps before
// the bad line.
bool parseEditorScript (const juce::String& script, std::vector<ScriptStep>& steps, juce::String& error)
{
    const auto lines = juce::StringArray::fromLines (script);

    for (int n = 0; n < lines.size(); ++n)
    {
        // A '#' cuts the line wherever it stands, even inside a title, a file name or the text of
        // a say: "say take #2" prints "take".
        auto text = lines[n].upToFirstOccurrenceOf ("#", false, false).trim();

        if (text.isEmpty())
            continue;

        ScriptStep step;
        // Counts blank and comment lines too, so the number matches what a text editor shows.
        step.line = n + 1;
        const auto where = "script line " + juce::String (n + 1) + ": ";

        // "click|drag|png ... in TITLE": the rest of the line names the window.
        const auto firstWord = text.upToFirstOccurrenceOf (" ", false, false);
        // Only these verbs give " in " a meaning; in the text of a say it stays ordinary words.
        const bool takesWindow = firstWord == "click" || firstWord == "drag" || firstWord == "png";

        // Taken from the line before it is split into words, so spaces inside a title survive.
        if (firstWord == "window" || firstWord == "gone" || firstWord == "focus")
            step.window = text.fromFirstOccurrenceOf (" ", false, false).trim();

        // Splits at the first " in ": "click 10 20 in My Dialog" leaves "click 10 20" and the
        // title "My Dialog". A title may therefore contain " in " itself, but a picture's file
        // name cannot.
        if (const int in = text.indexOf (" in "); takesWindow && in > 0)
        {
            step.window = text.substring (in + 4).trim();
            text = text.substring (0, in).trim();
        }

        // Two spaces in a row produce an empty token, which would upset the argument counts below.
        // The line is known to hold text, so there is a verb at index 0.
        auto args = juce::StringArray::fromTokens (text, " \t", "");
        args.removeEmptyStrings();
        const auto verb = args[0];
        args.remove (0);

        // Fills x, y, dx and dy in that order, so count must not exceed 4. A click asks for two
        // and leaves dx and dy as ScriptStep set them.
        auto wholes = [&] (int count) -> bool
        {
            int* fields[] = {&step.x, &step.y, &step.dx, &step.dy};

            if (args.size() != count)
                return false;

            for (int i = 0; i < count; ++i)
                if (!parseWhole (args[i], *fields[i]))
                    return false;

            return true;
        };

        std::vector<int> midi;
        bool ok = true;

        if (verb == "wait")
        {
            step.kind = ScriptStep::Kind::wait;
            ok = args.size() == 1 && parseSeconds (args[0], step.seconds);
        }
        else if (verb == "click")
        {
            step.kind = ScriptStep::Kind::click;
            ok = wholes (2);
        }
        else if (verb == "drag")
        {
            step.kind = ScriptStep::Kind::drag;
            ok = wholes (4);
        }
        else if (verb == "key")
        {
            step.kind = ScriptStep::Kind::key;
            // Read before the count is tested, which works because a StringArray gives an empty
            // string for an index out of range.
            step.text = args[0];
            ok = args.size() == 1;
        }
        else if (verb == "keydown" || verb == "keyup")
        {
            step.kind = verb == "keydown" ? ScriptStep::Kind::keyDown : ScriptStep::Kind::keyUp;
            step.text = args[0];
            ok = args.size() == 1;
        }
        else if (verb == "cc")
        {
            step.kind = ScriptStep::Kind::midi;
            ok = parseMidiNumbers (args, 2, midi);
            // JUCE wants the channel first, while the script puts it last: "cc 7 100 2" becomes
            // controllerEvent (2, 7, 100).
            if (ok)
                step.message = juce::MidiMessage::controllerEvent (midi[2], midi[0], midi[1]);
        }
        else if (verb == "note")
        {
            step.kind = ScriptStep::Kind::midi;
            ok = parseMidiNumbers (args, 2, midi);
            // The cast picks the overload with a velocity of 0 to 127; the other one takes a float
            // from 0 to 1.
            if (ok)
                step.message = juce::MidiMessage::noteOn (midi[2], midi[0], (juce::uint8) midi[1]);
        }
        else if (verb == "noteoff")
        {
            step.kind = ScriptStep::Kind::midi;
            ok = parseMidiNumbers (args, 1, midi);
            // Only the note precedes the channel here, so the channel is at index 1.
            if (ok)
                step.message = juce::MidiMessage::noteOff (midi[1], midi[0]);
        }
        else if (verb == "png")
        {
            step.kind = ScriptStep::Kind::png;
            // Joins a file name with spaces together again, with one space wherever the line had
            // several.
            step.text = args.joinIntoString (" ");
            ok = args.size() >= 1;
        }
        else if (verb == "window" || verb == "gone" || verb == "focus")
        {
            step.kind = verb == "window" ? ScriptStep::Kind::window
                        : verb == "gone" ? ScriptStep::Kind::gone
                                         : ScriptStep::Kind::focus;
            ok = step.window.isNotEmpty();
        }
        else if (verb == "say")
        {
            step.kind = ScriptStep::Kind::say;
            step.text = text.fromFirstOccurrenceOf ("say", false, false).trim();
        }
        else
        {
            error = where + "unknown step '" + verb + "'";
            return false;
        }

        if (!ok)
        {
            // Quotes the line as written, because text may have lost its comment and window title
            // by now.
            error = where + "cannot read '" + lines[n].trim() + "'";
            return false;
        }

        steps.push_back (step);
    }

    return true;
}

//==============================================================================
EditorScriptRunner::EditorScriptRunner (std::vector<ScriptStep> stepsToRun, Actions actionsToUse)
    : steps (std::move (stepsToRun)), actions (std::move (actionsToUse))
{
}

// nowMs must come from the same clock as getMillisecondCounterHiRes(), which replaces it inside
// the loop. One call runs all steps up to the next wait, and a step looking for a window can hold
// it up for about 30 seconds. After a failure error stays set, so later calls run nothing and
// return false again.
bool EditorScriptRunner::advance (double nowMs)
{
    while (!isFinished() && error.isEmpty() && nowMs >= dueMs)
    {
        // next moves on before the step runs, so a failed step is not tried again.
        const auto& step = steps[next++];

        if (!run (step))
        {
            // run() leaves only the bare reason; the script line is put in front here.
            error = "script line " + juce::String (step.line) + ": " + error;
            return false;
        }

        // A step that took a while (a drag, a picture) delays the next wait, not the ones before.
        if (step.kind == ScriptStep::Kind::wait)
            dueMs = nowMs + 1000.0 * step.seconds;
        else
            nowMs = juce::Time::getMillisecondCounterHiRes();
    }

    return error.isEmpty();
}

// Finds the window a step refers to and gives its handle, screen position and size. Returns false,
// with error set, when a titled window does not turn up in time.
bool EditorScriptRunner::windowOrigin (const ScriptStep& step, int& x, int& y, unsigned long& window, int& width,
                                       int& height)
{
    if (step.window.isEmpty())
    {
        // The host shows the editor at the screen's corner.
        x = y = 0;
        actions.editorWindow (window, width, height);
        return true;
    }

    // A window the plug-in has just been asked to open may take a moment to appear.
    const auto giveUpMs = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    bool found = false;

    // Searching comes before the clock, so a window already open is found without settling, and
    // there is one more search after the last settle().
    while (!(found = findWindowByTitle (step.window.toRawUTF8(), window, x, y, width, height)) &&
           juce::Time::getMillisecondCounterHiRes() < giveUpMs)
        actions.settle();

    if (!found)
    {
        error = "no window titled '" + step.window + "'";
        return false;
    }

    return true;
}

// Each path that returns false sets error first, which advance() needs for its message and to stop
// the run.
bool EditorScriptRunner::run (const ScriptStep& step)
{
    int originX = 0, originY = 0, width = 0, height = 0;
    unsigned long window = 0;

    switch (step.kind)
    {
        case ScriptStep::Kind::wait:
            return true;

        case ScriptStep::Kind::say:
            // endl flushes, so the mark is written out before the next step starts.
            std::cout << "script: " << step.text << std::endl;
            return true;

        case ScriptStep::Kind::midi:
            actions.sendMidi (step.message);
            return true;

        case ScriptStep::Kind::key:
        case ScriptStep::Kind::keyDown:
        case ScriptStep::Kind::keyUp:
            // The two flags are press and release: key passes true and true, keydown true and
            // false, keyup false and true.
            if (!pressKey (step.text.toRawUTF8(), step.kind != ScriptStep::Kind::keyUp,
                           step.kind != ScriptStep::Kind::keyDown, actions.settle))
            {
                error = "cannot press the key '" + step.text + "'";
                return false;
            }
            return true;

        case ScriptStep::Kind::click:
        case ScriptStep::Kind::drag:
        {
            if (!windowOrigin (step, originX, originY, window, width, height))
                return false;

            // Script pixels count from the window's corner and the pointer moves in screen pixels.
            // With the window at 100,200 "drag 20 30 5 -10" goes from 120,230 to 125,220.
            const int x = originX + step.x, y = originY + step.y;

            if (!dragWithPointer (x, y, x + step.dx, y + step.dy, actions.settle))
            {
                error = "cannot move the pointer: no X display with the test extension";
                return false;
            }

            // A plug-in may leave the release it has read queued until the next event comes.
            nudgePointer();
            actions.settle();
            return true;
        }

        case ScriptStep::Kind::window:
            // The waiting inside windowOrigin() is the whole step, and the position is dropped.
            // The parser refuses this verb without a title, so the search for a titled window is
            // the path taken.
            return windowOrigin (step, originX, originY, window, width, height);

        case ScriptStep::Kind::focus:
            if (!windowOrigin (step, originX, originY, window, width, height))
                return false;

            if (!actions.focusWindow (window))
            {
                error = "cannot give the window '" + step.window + "' the keyboard focus";
                return false;
            }

            actions.settle();
            return true;

        case ScriptStep::Kind::gone:
        {
            // The reverse of the wait above: searches until the title is no longer found, with the
            // same limit of 30 seconds. A window that was never open counts as gone at once.
            const auto giveUpMs = juce::Time::getMillisecondCounterHiRes() + 30000.0;

            while (findWindowByTitle (step.window.toRawUTF8(), window, originX, originY, width, height))
            {
                if (juce::Time::getMillisecondCounterHiRes() >= giveUpMs)
                {
                    error = "the window '" + step.window + "' is still open";
                    return false;
                }

                actions.settle();
            }

            return true;
        }

        case ScriptStep::Kind::png:
            // Needed for the handle and size; the picture does not use the position.
            if (!windowOrigin (step, originX, originY, window, width, height))
                return false;

            if (!actions.writePicture (window, width, height, step.text))
            {
                error = "cannot write the picture " + step.text;
                return false;
            }
            return true;
    }

    return true;
}
