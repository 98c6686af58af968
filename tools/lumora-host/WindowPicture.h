#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/**
    Reads what the X server shows in a window (with the windows inside it, such as a plug-in's
    editor) as 0xAARRGGBB pixels, row by row, alpha opaque. False when there is no display or the
    window cannot be read.
*/
bool readWindowPixels (unsigned long window, int width, int height, std::vector<std::uint32_t>& pixels);

/** Reads the whole screen (the root window with every window on it) as readWindowPixels() does,
    and its size. False without a display. */
bool readScreenPixels (int& width, int& height, std::vector<std::uint32_t>& pixels);

/**
    Keeps X errors from ending the host from now on, as a desktop host does: each is a line on
    stderr. Without a window manager a window on the desktop (the plug-in's editor, its FX
    renderer's carrier, its projector window) draws errors for the atoms it names. Also makes the
    window manager's state atom exist on the server; call it before JUCE's windowing starts.
*/
void tolerateXErrors();

/**
    Drags with the real pointer through the X server's test extension, in screen pixels: moves to
    the start, presses the left button, moves to the end in steps (calling betweenSteps after each,
    so the host's message loop delivers the events), and releases it. False without a display or
    the extension.
*/
bool dragWithPointer (int startX, int startY, int endX, int endY, const std::function<void()>& betweenSteps);

/** Gives the X window the keyboard focus (as a window manager does when a window is clicked); false
    without a display. */
bool focusWindow (unsigned long window);

/**
    Moves the real pointer one pixel and back. A plug-in that reads its X events when its
    connection becomes readable can leave an event it has already read (a late button release)
    queued until the next one arrives; this gives it one, as a user's hand does.
*/
void nudgePointer();

/**
    Finds a top-level window on the screen whose title is the given text (a dialog the plug-in
    opened, say) and sets the screen position of its top-left corner. False when there is none.
*/
bool findWindowByTitle (const char* title, unsigned long& window, int& screenX, int& screenY, int& width, int& height);

/** Clicks the left button of the real pointer at a point on the screen; false without the X test extension. */
bool clickWithPointer (int x, int y, const std::function<void()>& betweenSteps);

/**
    Presses and/or releases a key through the X test extension, by its X key name ("F7", "Escape",
    "Return", "Shift_L", "a"). False without the extension or for a name the server does not know.
*/
bool pressKey (const char* keyName, bool press, bool release, const std::function<void()>& betweenSteps);
