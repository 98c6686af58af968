#pragma once

#include "TempFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>

namespace lumora::test
{
/**
    The base of the GUI tests: JUCE's GUI set up on this thread (which becomes the message thread)
    against the Xvfb server of the test's runner, the folders of a fresh user account (TempFolders),
    and helpers that look at what a component draws.

    Components are drawn in software: snapshot() renders a component the way its window would show
    it, without a window. savePng() writes a picture into the test's output folder for a person to
    look at.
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

    TempFolders folders;

private:
    juce::ScopedJuceInitialiser_GUI gui;
};

/** How far two colours are apart: the largest difference of their alpha, red, green and blue. */
int colourDistance (juce::Colour a, juce::Colour b) noexcept;

/**
    Checks the pixel at (x, y) against an expected colour, each channel within the tolerance, and
    says which pixel and which colours when it fails.
*/
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2);

} // namespace lumora::test
