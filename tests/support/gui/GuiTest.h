#pragma once

#include "TempFolders.h"
#include "XErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumora::test
{
class XInput;

/**
    The base of the GUI tests: JUCE's GUI set up on this thread (which becomes the message thread)
    against the Xvfb server of the test's runner with the tolerant X error handler, the folders of
    a fresh user account (TempFolders), and helpers that look at what a component draws.

    Components are drawn in software: snapshot() renders a component the way its window would show
    it, without a window. savePng() writes a picture into the test's output folder for a person to
    look at.

    Input comes two ways. Constructed events (mouseDown(), click(), pressKey(), ...) are JUCE events
    handed straight to a component, for exact positions and modifiers. Real input (showOnDesktop(),
    realClick(), realKey(), ...) goes through the X server's XTest extension to a window on the
    desktop and through JUCE's own event handling, for one end-to-end path per panel.
*/
class GuiTest : public ::testing::Test
{
protected:
    GuiTest();
    ~GuiTest() override;

    /** The component as it draws itself (and its children) at scale 1, in software. */
    static juce::Image snapshot (juce::Component& component);

    /** Writes the image as <output folder>/<name>.png and returns the file. The output folder is
        $LUMORA_TEST_OUTPUT_DIR, or "gui-output" in the working folder (CTest runs each test in the
        build folder of its tests). */
    static juce::File savePng (const juce::Image& image, const juce::String& name);

    /** Runs the message loop for the given time, so that timers and asynchronous calls run. */
    static void runMessageLoop (int milliseconds);

    /** Runs the message loop until the condition holds, for at most timeoutMs; whether it came true. */
    static bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    //==============================================================================
    /*  Constructed input. Mouse events come from the desktop's main mouse source at a point of the
        component (its own coordinates). Without a mouse button in the modifiers, they carry the
        left one. The pointer itself does not move, so what asks where the real pointer is (a
        button's "over" state, which decides whether a release clicks it) needs real input.
    */

    /** A mouse event on the component at position, for a press that began at downPosition. */
    static juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                            juce::Point<float> downPosition, juce::ModifierKeys modifiers = {},
                                            int numberOfClicks = 1);

    /** Sends the component a press at the position. */
    static void mouseDown (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {});

    /** Sends the component a drag to position, for a press that began at from. */
    static void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> position,
                           juce::ModifierKeys modifiers = {});

    /** Sends the component a release at position, for a press that began at from. */
    static void mouseUp (juce::Component& component, juce::Point<float> from, juce::Point<float> position,
                         juce::ModifierKeys modifiers = {});

    /** A press and a release at the same position. */
    static void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {});

    /** A press at from, a drag to to and a release there. */
    static void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                      juce::ModifierKeys modifiers = {});

    /**
        Sends a key press as a window would: on the desktop, through the component's window to the
        component with the keyboard focus (or the modal one) and up its parents, key listeners
        first; elsewhere to the component and up its parents. Whether a component used it.
    */
    static bool pressKey (juce::Component& component, const juce::KeyPress& key);

    /** Sends each character of the text as a key press (pressKey()). */
    static void typeText (juce::Component& component, const juce::String& text);

    //==============================================================================
    /*  Real input through the X server (XTest). The test's Xvfb has no window manager, so these
        helpers give a window the keyboard focus as one would when it appears. Positions are points
        of a component in its own coordinates. Each returns false (and the test should fail) when
        the server or XTest is missing or the window does not appear.
    */

    /** Puts the component on the desktop as a window with these screen bounds and waits until it
        is shown and has the keyboard focus (waitUntilShown()). */
    bool showOnDesktop (juce::Component& component, juce::Rectangle<int> screenBounds);

    /** Runs the message loop until the component's window is shown on the screen; with focus, then
        gives it the keyboard focus and waits until it has it. For windows JUCE opens itself. */
    bool waitUntilShown (juce::Component& window, bool focus = true, int timeoutMs = 5000);

    /** Moves the pointer over a point of the component. */
    bool realMouseMove (juce::Component& component, juce::Point<int> position);

    /** Presses or releases a mouse button where the pointer is (1 left, 2 middle, 3 right). */
    bool realMouseButton (bool down, int button = 1);

    /** Moves the pointer over a point of the component, presses and releases the left button, and
        runs the message loop until seen() holds (false when it does not in time). */
    bool realClick (juce::Component& component, juce::Point<int> position, const std::function<bool()>& seen,
                    int timeoutMs = 5000);

    /** Presses and releases a key given by its X key-symbol name ("Return", "Escape", "a"); the
        window with the keyboard focus gets it. */
    bool realKey (const char* keysymName);

    TempFolders folders;

private:
    XInput* getXInput();

    // JUCE installs no X error handler of its own in a plug-in (or a test): this one keeps the
    // test alive through the errors a window without a window manager draws, through JUCE's
    // shutdown too.
    ScopedXErrorHandler xErrors;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<XInput> xinput;
};

/** How far two colours are apart: the largest difference of their alpha, red, green and blue. */
int colourDistance (juce::Colour a, juce::Colour b) noexcept;

/**
    Checks the pixel at (x, y) against an expected colour, each channel within the tolerance, and
    says which pixel and which colours when it fails.
*/
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2);

} // namespace lumora::test
