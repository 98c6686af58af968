// The remote display: the preset line and its change mark, bank changes, held values with their DMX
// suffix, flash and timed texts with the timed text's expiry, its place and caption from the design
// text, a MIDI note's text as the editor hands it on, and what it draws.

#include "surface/PluginRemoteDisplayView.h"
#include "surface/PluginViewContainer.h"

#include "dmx/modules/DmxChannelParam.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/params/ParamTweaks.h"
#include "platform/Log.h"

#include "../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "gui/GuiTest.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lumora::test
{
namespace
{
/** Restores the process-wide design text. */
struct ScopedDesignText
{
    explicit ScopedDesignText (std::string_view text) : previous (getDesignText()) { setDesignText (text); }
    ~ScopedDesignText() { setDesignText (previous); }

    std::string previous;
};

/** A module with what a text-view record lists: the bank and preset choices, a held knob with a
    label, one without, a trim, a DMX channel of the second universe, and one parameter left out. */
struct DisplayParams
{
    DisplayParams()
    {
        static const char* const banks[] = {"Club", "Festival"};
        static const char* const presets[] = {"Warm", "Strobe", "Blackout"};
        module.addParam (bank = new EnumParam (&module, "Bank", banks, 2));
        module.addParam (preset = new EnumParam (&module, "Preset", presets, 3));
        module.addParam (level = new ADspParam (&module, "Level", 0.0f, 100.0f, 0.0f, false, false));
        module.addParam (speed = new ADspParam (&module, "Speed", 0.0f, 10.0f, 0.0f, false, false));
        module.addParam (trim = new ADspParam (&module, "Trim", -12.0f, 12.0f, 0.0f, false, false));
        module.addParam (hidden = new ADspParam (&module, "Hidden", 0.0f, 1.0f, 0.0f, false, false));
        module.addParam (channel =
                             new DmxChannelParam (44100.0f, 517, &module, "2:5", DmxChannelParam::defaultValueNames()));
        level->setLabel ("Level %");
        channel->setLabel (" ");

        record.addParam (bank);
        record.addParam (preset);
        record.addParam (level);
        record.addParam (speed);
        record.addParam (trim);
        record.addParam (channel);
    }

    TestRoot root;
    PassModule module{&root, "Presets"};
    EnumParam* bank = nullptr;
    EnumParam* preset = nullptr;
    ADspParam* level = nullptr;
    ADspParam* speed = nullptr;
    ADspParam* trim = nullptr;
    ADspParam* hidden = nullptr;
    DmxChannelParam* channel = nullptr;
    TextViewTweak record;
};

class RemoteDisplayTest : public GuiTest
{
protected:
    /** A display with no design text: at (0, 0), 300 × 40 as a test sets it, no caption. */
    std::unique_ptr<PluginRemoteDisplayView> makeDisplay (bool caption = false)
    {
        design::RemoteDisplay settings;
        settings.width = 300;
        settings.height = 40;
        settings.showLastPreset = caption;
        return std::make_unique<PluginRemoteDisplayView> (params.record, settings);
    }

    /** How many pixels of the area are in the text colour. */
    static int greenPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (image.getPixelAt (x, y), juce::Colour (PluginRemoteDisplayView::textColour)) <= 8)
                    ++count;

        return count;
    }

    /** The view over a black ground, as a panel shows it. */
    static juce::Image picture (PluginRemoteDisplayView& display)
    {
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (snapshot (display), 0, 0);
        return image;
    }

    DisplayParams params;
};

TEST_F (RemoteDisplayTest, APresetChangeBecomesTheMainLineAndAHeldControlMarksItOnce)
{
    auto display = makeDisplay (true);
    EXPECT_EQ (display->getMainText(), "Signature preset");
    EXPECT_EQ (display->getShownText(), "Signature preset");

    // The state found when the display is made is not news.
    runMessageLoop (3 * PluginRemoteDisplayView::pollMilliseconds);
    EXPECT_EQ (display->getShownText(), "Signature preset");

    params.preset->setIndex (1, ChangeCode::valueChanged);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getMainText() == "Strobe"; }));
    EXPECT_EQ (display->getTimedText(), "Strobe");

    params.level->setValue (42.0f, ChangeCode::valueChanged);
    display->showHeldValue (*params.level);
    EXPECT_EQ (display->getShownText(), "Level %: 42.00");
    EXPECT_EQ (display->getMainText(), "Strobe *");

    display->showHeldValue (*params.speed); // a blank label: the name stands for it
    EXPECT_EQ (display->getShownText(), "Speed: 0.00");
    EXPECT_EQ (display->getMainText(), "Strobe *");

    // Loading a preset again, even the same one, clears the mark.
    params.preset->forceIndex (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getMainText() == "Strobe"; }));
}

TEST_F (RemoteDisplayTest, WhatShowsButNeverMarksTheMainLine)
{
    auto display = makeDisplay();
    params.preset->setIndex (2, ChangeCode::valueChanged);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getMainText() == "Blackout"; }));

    // The trim shows its value and leaves the line alone.
    params.trim->setValue (-3.0f, ChangeCode::valueChanged);
    display->showHeldValue (*params.trim);
    EXPECT_EQ (display->getTimedText(), "Trim: -3.00");
    EXPECT_EQ (display->getMainText(), "Blackout");

    // A bank change shows the bank's name for a while, the line stays.
    params.bank->setIndex (1, ChangeCode::valueChanged);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getTimedText() == "Festival"; }));
    EXPECT_EQ (display->getMainText(), "Blackout");

    // A parameter the record does not list shows nothing.
    display->showHeldValue (*params.hidden);
    EXPECT_EQ (display->getTimedText(), "Festival");
    EXPECT_EQ (display->getMainText(), "Blackout");

    // Without a line there is nothing to mark.
    auto empty = makeDisplay();
    empty->showHeldValue (*params.level);
    EXPECT_EQ (empty->getMainText(), "");
    EXPECT_EQ (empty->getShownText(), "Level %: 0.00");
}

TEST_F (RemoteDisplayTest, AHeldDmxChannelShowsItsValueAndItsChannelWithinTheUniverse)
{
    auto display = makeDisplay();
    params.channel->setIndex (128, ChangeCode::valueChanged);
    display->showHeldValue (*params.channel);
    EXPECT_EQ (display->getShownText(), "2:5: 128 | DMX 128 | Ch 5");

    params.channel->setLabel ("Pan");
    display->showHeldValue (*params.channel);
    EXPECT_EQ (display->getShownText(), "Pan: 128 | DMX 128 | Ch 5");
}

TEST_F (RemoteDisplayTest, AFlashStaysUntilATimedTextWhichClearsAfterItsTime)
{
    auto display = makeDisplay();
    params.preset->setIndex (0, ChangeCode::valueChanged);
    params.preset->setIndex (1, ChangeCode::valueChanged);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getMainText() == "Strobe"; }));

    display->showFlashText ("Offline - unknown box connected!");
    EXPECT_EQ (display->getShownText(), "Offline - unknown box connected!");

    // Outlives the timed text's time, and a newer flash replaces it.
    runMessageLoop (PluginRemoteDisplayView::timedTextMilliseconds + 300);
    EXPECT_EQ (display->getShownText(), "Offline - unknown box connected!");
    display->showFlashText ("Could not save DmxConfig.xml");
    EXPECT_EQ (display->getShownText(), "Could not save DmxConfig.xml");

    // A timed text clears the flash, shows, and gives the line back after its time.
    display->showTimedText ("USB connected!");
    EXPECT_EQ (display->getFlashText(), "");
    EXPECT_EQ (display->getShownText(), "USB connected!");
    runMessageLoop (PluginRemoteDisplayView::timedTextMilliseconds / 2);
    EXPECT_EQ (display->getShownText(), "USB connected!");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getTimedText().isEmpty(); }, 5000));
    EXPECT_EQ (display->getShownText(), "Strobe");

    // A newer timed text starts the time again.
    display->showTimedText ("Note 60:100 (Ch 1)");
    runMessageLoop (PluginRemoteDisplayView::timedTextMilliseconds * 2 / 3);
    display->showTimedText ("CC 7:100 (Ch 16)");
    runMessageLoop (PluginRemoteDisplayView::timedTextMilliseconds * 2 / 3);
    EXPECT_EQ (display->getShownText(), "CC 7:100 (Ch 16)");

    // An empty flash clears the flash only.
    display->showFlashText ("TUNER 2 A");
    display->showFlashText ({});
    EXPECT_EQ (display->getShownText(), "CC 7:100 (Ch 16)");
}

TEST_F (RemoteDisplayTest, ATimedTextUnderAFlashStillEndsOnTime)
{
    auto display = makeDisplay();
    display->showTimedText ("Fade override ON");
    display->showFlashText ("TUNER 1 E");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getTimedText().isEmpty(); }, 5000));

    // Once the flash goes, no stale text comes back.
    display->showFlashText ({});
    EXPECT_EQ (display->getShownText(), "");
}

TEST_F (RemoteDisplayTest, APollThatFindsNothingChangedAllocatesNothing)
{
    auto display = makeDisplay();
    params.preset->setIndex (1, ChangeCode::valueChanged);
    display->pollPresetAndBank();
    ASSERT_EQ (display->getMainText(), "Strobe");

    AllocationCounter scope;

    for (int i = 0; i < 20; ++i)
        display->pollPresetAndBank();

    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (RemoteDisplayTest, ARebuiltRecordIsFollowedAndItsOldParametersAreNotRead)
{
    auto display = makeDisplay();

    // The compound empties the record before its parameters go; the display then reads nothing.
    params.record.clearParams();
    display->pollPresetAndBank();
    EXPECT_EQ (display->getShownText(), "");
    display->showHeldValue (*params.level);
    EXPECT_EQ (display->getShownText(), "");

    // A new algorithm's "Preset" is taken up; its state at that moment is not news, its changes are.
    static const char* const presets[] = {"Dawn", "Dusk"};
    auto* other = new EnumParam (&params.module, "Preset", presets, 2);
    params.module.addParam (other);
    params.record.addParam (params.level);
    params.record.addParam (other);
    display->pollPresetAndBank();
    EXPECT_EQ (display->getShownText(), "");

    other->setIndex (1, ChangeCode::valueChanged);
    display->pollPresetAndBank();
    EXPECT_EQ (display->getMainText(), "Dusk");
}

TEST_F (RemoteDisplayTest, ThePlaceAndCaptionComeFromTheDesignText)
{
    {
        ScopedDesignText text (
            "<ZARN4PREFS><remotedisp xPos=\"357\" yPos=\"22\" width=\"300\" showlastpreset=\"1\"/></ZARN4PREFS>");
        PluginRemoteDisplayView display (params.record);
        EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (357, 22, 300, 100));
        EXPECT_EQ (display.getMainText(), "Signature preset");
    }

    struct Case
    {
        const char* what;
        std::string text;
        bool logged;
    };

    int size = 0;
    const auto* builtIn = findEmbeddedResource ("Lumora_prefs", size);
    ASSERT_NE (builtIn, nullptr);

    const Case cases[] = {
        {"none", "", false},
        {"built in", std::string (builtIn, (size_t) size), false},
        {"not XML", "<ZARN4PREFS><REMOTEDISP width=\"300\"", true},
        {"bad numbers", "<ZARN4PREFS><REMOTEDISP xPos=\"left\" width=\"-40\" height=\"huge\"/></ZARN4PREFS>", false},
    };

    for (const auto& c : cases)
    {
        ScopedDesignText text (c.text);
        platform::ScopedLogCapture log;
        PluginRemoteDisplayView display (params.record);

        const auto expected = c.what == std::string ("bad numbers") ? juce::Rectangle<int> (0, 0, 0, 100)
                                                                    : juce::Rectangle<int> (0, 0, 100, 100);
        EXPECT_EQ (display.getBounds(), expected) << c.what;
        EXPECT_EQ (display.getMainText(), "") << c.what;
        EXPECT_EQ (log.contains ("Design text: not readable as XML"), c.logged) << c.what;
    }
}

TEST_F (RemoteDisplayTest, AMidiNoteShowsAsTheEditorHandsItOn)
{
    auto display = makeDisplay();

    // The processor reports a note-on on the message line; the editor drops "Timeout:".
    const juce::String message = "Timeout:Note 60:100 (Ch 1)";
    ASSERT_TRUE (message.startsWith ("Timeout:"));
    display->showTimedText (message.fromFirstOccurrenceOf ("Timeout:", false, false));
    EXPECT_EQ (display->getShownText(), "Note 60:100 (Ch 1)");
    EXPECT_GT (greenPixels (picture (*display), {30, 0, 270, 40}), 20);
}

TEST_F (RemoteDisplayTest, WhatItDraws)
{
    auto display = makeDisplay();

    // Nothing at all to show: nothing is drawn, not even the selection outline.
    display->setSelected (true);
    auto image = snapshot (*display);
    EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colours::transparentBlack, 0));
    EXPECT_TRUE (pixelNear (image, 150, 20, juce::Colours::transparentBlack, 0));

    // A text: green, centred within the area right of the first 30 pixels; the outline while selected.
    display->showTimedText ("Note 60:100 (Ch 1)");
    image = picture (*display);
    EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colour (PluginObjectView::selectionColour), 0));
    EXPECT_TRUE (pixelNear (image, 299, 39, juce::Colour (PluginObjectView::selectionColour), 0));
    EXPECT_EQ (greenPixels (image, {1, 1, 29, 38}), 0);
    const int left = greenPixels (image, {30, 1, 135, 38});
    const int right = greenPixels (image, {165, 1, 134, 38});
    EXPECT_GT (left, 10);
    EXPECT_GT (right, 10);
    savePng (image, "remote-display-timed");

    display->setSelected (false);
    display->showFlashText ("Offline - unknown box connected!");
    image = picture (*display);
    EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colours::black, 0));
    EXPECT_GT (greenPixels (image, {30, 0, 270, 40}), 20);
    savePng (image, "remote-display-flash");

    display->showTimedText ("Level %: 42.00");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getTimedText().isEmpty(); }, 5000));
    params.preset->setIndex (1, ChangeCode::valueChanged);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getMainText() == "Strobe"; }));
    display->showHeldValue (*params.level);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getTimedText().isEmpty(); }, 5000));
    EXPECT_EQ (display->getShownText(), "Strobe *");
    image = picture (*display);
    EXPECT_GT (greenPixels (image, {30, 0, 270, 40}), 20);
    savePng (image, "remote-display-preset");
}

TEST_F (RemoteDisplayTest, InDesignModeItIsSelectedButNeverMoved)
{
    PluginViewContainer container ({}, false, false, 400, 300);
    auto owned = makeDisplay();
    owned->setTopLeftPosition (20, 30);
    auto* display = owned.get();
    container.addView (std::move (owned));
    display->showTimedText ("USB connected!");

    container.setActive (false);
    mouseDown (container, {40.0f, 50.0f});
    EXPECT_TRUE (display->isSelected());
    EXPECT_EQ (container.getDraggedView(), display);

    mouseDrag (container, {40.0f, 50.0f}, {120.0f, 90.0f});
    container.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &container);
    container.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &container);
    EXPECT_EQ (display->getPosition(), juce::Point<int> (20, 30));
}

TEST_F (RemoteDisplayTest, TheTunerLightsTheSquareOfItsOffset)
{
    design::RemoteDisplay settings;
    settings.width = 300;
    settings.height = 45;
    PluginRemoteDisplayView display (params.record, settings);

    // third = 15, size = 15: inner squares at x = 150 - 20 - 7 = 123 and 150 + 20 - 7 = 163, each
    // next one 18 further out; their centres at y = 22.
    auto squareCentre = [] (int offset)
    {
        const int step = (std::abs (offset) - 1) * 18;
        const int x = offset < 0 ? 123 - step : 163 + step;
        return juce::Point<int> (x + 7, 22);
    };

    struct Case
    {
        const char* text;
        std::vector<int> lit;
    };

    const Case cases[] = {
        {"TUNER 3 A", {3}}, {"TUNER -5 C#", {-5}}, {"TUNER 0 E", {-1, 1}},
        {"TUNER", {-1, 1}}, {"TUNER 999", {}},     {"TUNER 7 G", {}},
    };

    for (const auto& c : cases)
    {
        display.showFlashText (c.text);
        const auto image = picture (display);

        for (int offset = -5; offset <= 5; ++offset)
        {
            if (offset == 0)
                continue;

            const bool lit = std::find (c.lit.begin(), c.lit.end(), offset) != c.lit.end();
            const auto centre = squareCentre (offset);
            EXPECT_TRUE (pixelNear (
                image, centre.x, centre.y,
                juce::Colour (lit ? PluginRemoteDisplayView::tunerLitColour : PluginRemoteDisplayView::tunerDarkColour),
                0))
                << c.text << " offset " << offset;
        }

        if (c.text == std::string ("TUNER 3 A"))
        {
            EXPECT_GT (greenPixels (image, {140, 0, 20, 45}), 5); // the note between the inner squares
            savePng (image, "remote-display-tuner");
        }

        if (c.text == std::string ("TUNER 999"))
        {
            EXPECT_EQ (greenPixels (image, {0, 0, 300, 45}), 0);
        }
    }
}

} // namespace
} // namespace lumora::test
