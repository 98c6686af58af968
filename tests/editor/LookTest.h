#pragma once

#include "editor/look/GuiColours.h"
#include "gui/GuiTest.h"
#include "platform/Settings.h"

#include "XErrorHandler.h"

namespace lumora::test
{
/**
    A GUI test of the editor's look: fresh folders and settings, the process-wide GUI colours back
    at their defaults before and after the test, and the tolerant X error handler (the bare test
    server lacks some of the window manager's atoms JUCE names when a window goes on the desktop).
*/
class LookTest : public GuiTest
{
protected:
    LookTest()
    {
        releaseSettings();
        resetGuiColours();
    }

    ~LookTest() override
    {
        releaseSettings();
        resetGuiColours();
    }

    /** Stores the two colour settings as the settings file holds them (null leaves a key out). */
    static void setColourSettings (const char* colour, const char* contrast)
    {
        if (colour != nullptr)
            setSetting (Setting::guiColour, juce::String (colour));

        if (contrast != nullptr)
            setSetting (Setting::guiContrast, juce::String (contrast));
    }

private:
    ScopedXErrorHandler xErrors;
};

} // namespace lumora::test
