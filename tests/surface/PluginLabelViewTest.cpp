// The label view: its font, what it reports, what it draws, and the labels' look-and-feel.

#include "SurfaceTestSupport.h"

#include "gui/GuiTest.h"
#include "surface/look/LabelLF.h"
#include "surface/PluginLabelView.h"
#include "editor/look/GuiColours.h"

#include <memory>

namespace lumora::test
{
namespace
{
// Checks label views from three sides: the properties of the inner juce::Label, the calls kept by
// a recording listener, and the pixels of rendered snapshots. Views from makeLabel sit at (10,
// 20), measure 80 by 18 and have red text, which is where many expected numbers come from. Input
// is simulated by calling the handlers of the label or its text editor directly, and the message
// loop is run before typed text is judged. Tests that install a look-and-feel take it out again
// before that object goes away.
class PluginLabelViewTest : public GuiTest
{
protected:
    std::unique_ptr<PluginLabelView> makeLabel (const juce::String& text, bool editable, bool background = false,
                                                float fontHeight = 12.0f)
    {
        return std::make_unique<PluginLabelView> (&listener, 10, 20, 80, 18, text, editable, juce::Colours::red,
                                                  fontHeight, background);
    }

    // The views keep its address, so it lives in the fixture and outlasts the views, which are
    // locals of the test bodies.
    RecordingListener listener;
};

// The tolerance is inclusive, so a distance equal to it still counts. With 0 the result can be
// compared with an exact area, such as 80 * 18.
int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;

    return count;
}

TEST_F (PluginLabelViewTest, TheLabelIsBuiltAsAsked)
{
    auto view = makeLabel ("Level", true);

    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (10, 20, 80, 18));
    auto& label = view->getLabel();
    EXPECT_EQ (label.getName(), "PluginLabelView");
    EXPECT_EQ (label.getText(), "Level");
    // Child bounds are relative to the view, so the label starts at (0, 0) although the view is at
    // (10, 20).
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 80, 18));
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_EQ (label.getMinimumHorizontalScale(), 0.1f);
    EXPECT_EQ (&label.getLookAndFeel(), &LabelLF::shared());
    EXPECT_EQ (label.getFont().getTypefaceName(), "Liberation Sans");
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (view->getBackgroundColour(), juce::Colour (0xFF6060A0));

    view->setReadOnly();
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());

    view->setJustification (juce::Justification::bottomLeft);
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::bottomLeft));

    // The label has to follow the view's size, or presses and text would keep to the old area.
    view->setSize (40, 30);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
}

TEST_F (PluginLabelViewTest, TheFontHeightIsKeptWithinRange)
{
    struct Case
    {
        float given, used;
    };

    // Zero and negative heights select the default of 14, while positive ones are limited to 0.1
    // to 10000. So 0.01 becomes 0.1 and not 14.
    for (const auto& c :
         {Case{0.0f, 14.0f}, Case{-3.0f, 14.0f}, Case{12.0f, 12.0f}, Case{0.01f, 0.1f}, Case{50000.0f, 10000.0f}})
        EXPECT_FLOAT_EQ (makeLabel ("x", false, false, c.given)->getLabel().getFont().getHeight(), c.used) << c.given;
}

TEST_F (PluginLabelViewTest, OnlyTypedTextIsReportedOnce)
{
    auto view = makeLabel ("1.00", true);
    // Text set from code must not come back as a user's change, so the listener stays empty here.
    view->setText ("2.50");
    EXPECT_EQ (view->getText(), "2.50");
    EXPECT_TRUE (listener.calls.empty());

    // A click opens the editor; typing "42" and Return reports the text once.
    auto& label = view->getLabel();
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // With the old text selected, the first digit replaces "2.50"; otherwise the digits would be
    // added to it and the result would not be "42".
    editor->selectAll();

    for (const auto key :
         {juce::KeyPress ('4', {}, '4'), juce::KeyPress ('2', {}, '2'), juce::KeyPress (juce::KeyPress::returnKey)})
        editor->keyPressed (key);

    // Gives pending messages time to arrive, so a late second report would also be caught by the
    // comparison below.
    runMessageLoop (50);

    EXPECT_EQ (view->getText(), "42");
    ASSERT_EQ (listener.kinds(), std::vector<std::string> ({"value"}));
    EXPECT_EQ (listener.calls[0].source, view.get());
    // Return closes the editor and the label gives it up, so the editor pointer taken above must
    // not be used from here on.
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
}

TEST_F (PluginLabelViewTest, APressOnTheTextReachesTheListenerAsTheViewsPress)
{
    auto view = makeLabel ("Level", false);
    auto& label = view->getLabel();

    // The label covers the view from its origin, so (12, 5) stays the same point once the event is
    // expressed relative to the view.
    label.mouseDown (mouseAt (label, 12.0f, 5.0f));

    ASSERT_EQ (listener.kinds(), std::vector<std::string> ({"label"}));
    EXPECT_EQ (listener.calls[0].source, view.get());
    EXPECT_EQ (listener.lastEventComponent, view.get());
    EXPECT_EQ (listener.lastEvent, juce::Point<float> (12.0f, 5.0f));

    // Without a listener a press goes nowhere.
    PluginLabelView lonely (nullptr, 0, 0, 20, 10, "x", false, juce::Colours::white, 0.0f, false);
    lonely.getLabel().mouseDown (mouseAt (lonely.getLabel(), 1.0f, 1.0f));
}

TEST_F (PluginLabelViewTest, ALookAndFeelChangeGivesTheTextTheGuiTextColour)
{
    auto view = makeLabel ("Level", false);
    // Makes sure the colour differs beforehand; otherwise the check after the change would prove
    // nothing.
    ASSERT_NE (view->getLabel().findColour (juce::Label::textColourId), guiTextColour());

    juce::LookAndFeel_V4 other;
    view->setLookAndFeel (&other);
    EXPECT_EQ (view->getLabel().findColour (juce::Label::textColourId), guiTextColour());
    // The look is declared after the view and is destroyed first, so the view must let go of it
    // here.
    view->setLookAndFeel (nullptr);
}

TEST_F (PluginLabelViewTest, TheBackgroundIsDrawnOnlyWhenAsked)
{
    const juce::Colour colour (0xFF6060A0);

    {
        SCOPED_TRACE ("no background");
        auto view = makeLabel ({}, false, false);
        view->setBackgroundColour (juce::Colours::green);
        view->setOutlined (true);
        // Colour and outline have no effect without a background: all 1440 pixels stay fully
        // transparent.
        EXPECT_EQ (countPixelsNear (snapshot (*view), juce::Colours::transparentBlack, 0), 80 * 18);

        view->setSelected (true);
        const auto image = snapshot (*view);
        EXPECT_TRUE (pixelNear (image, 0, 9, juce::Colour (0xFFFFFF00), 0));
        // The selection outline is drawn even without a background. It is one pixel wide, which
        // leaves 78 * 16 = 1248 pixels untouched.
        EXPECT_EQ (countPixelsNear (image, juce::Colours::transparentBlack, 0), 78 * 16);
    }

    {
        SCOPED_TRACE ("background");
        auto view = makeLabel ({}, false, true);
        auto image = snapshot (*view);
        EXPECT_TRUE (pixelNear (image, 40, 9, colour, 0));
        EXPECT_TRUE (pixelNear (image, 2, 9, colour, 0));
        EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colours::transparentBlack, 40)); // the rounded corner

        // Outlined: 2 pixels inside, each component two thirds of the way to 255.
        view->setOutlined (true);
        image = snapshot (*view);
        // From 0xFF6060A0: 96 + (255 - 96) * 2/3 = 202 for red and green, and 160 + 95 * 2/3 = 223
        // for blue. The same pixel had the plain colour before the outline was switched on.
        EXPECT_TRUE (pixelNear (image, 2, 9, juce::Colour (202, 202, 223), 1));
        EXPECT_TRUE (pixelNear (image, 40, 9, colour, 0));
    }
}

TEST_F (PluginLabelViewTest, TheTextIsDrawnInItsColourAndTheEditorTakesTheGuiColours)
{
    auto view = makeLabel ("WWWW", false);
    const auto image = snapshot (*view);
    // Smoothed glyph edges blend with what is behind them, so the test asks for a minimum of
    // nearly red pixels instead of an exact count.
    EXPECT_GT (countPixelsNear (image, juce::Colours::red, 30), 10);

    auto& label = view->getLabel();
    EXPECT_EQ (label.findColour (juce::TextEditor::textColourId), guiTextColour());
    EXPECT_EQ (label.findColour (juce::TextEditor::highlightColourId), guiTextColour());
    EXPECT_EQ (label.findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::black);
    EXPECT_EQ (label.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFFFFA500));
}

TEST_F (PluginLabelViewTest, TheLabelsLookDrawsEvenWhenItIsTheDefault)
{
    struct DerivedLook : public LabelLF
    {
    };

    DerivedLook derived;

    // The casts give both entries one pointer type, which the braced list needs. The loop covers
    // the shared look and an object of a derived class.
    for (juce::LookAndFeel* look : {(juce::LookAndFeel*) &LabelLF::shared(), (juce::LookAndFeel*) &derived})
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look);
        auto view = makeLabel ("WWWW", false);
        EXPECT_GT (countPixelsNear (snapshot (*view), juce::Colours::red, 30), 10);
        // The view goes before the default look is reset, and the reset comes before the derived
        // look is destroyed at the end of the test.
        view.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST_F (PluginLabelViewTest, PictureOfLabels)
{
    juce::Component panel;
    panel.setSize (300, 140);
    // Owns the views, as the panel only refers to its children. Being declared after the panel,
    // they are destroyed first and leave a panel that still exists.
    std::vector<std::unique_ptr<PluginLabelView>> views;

    const auto add = [&] (int x, int y, int w, int h, const char* text, bool background, bool outlined, float font,
                          juce::Colour textColour)
    {
        auto view =
            std::make_unique<PluginLabelView> (&listener, x, y, w, h, text, false, textColour, font, background);
        view->setOutlined (outlined);
        panel.addAndMakeVisible (*view);
        views.push_back (std::move (view));
    };

    add (10, 10, 120, 15, "Grand Master", false, false, 12.0f, juce::Colours::white);
    add (10, 30, 120, 15, "-6.00 dB", true, false, 12.0f, juce::Colours::white);
    add (10, 50, 120, 24, "Outlined", true, true, 14.0f, juce::Colours::white);
    add (10, 80, 60, 15, "A very long caption squeezed", false, false, 12.0f, juce::Colours::yellow);
    add (150, 10, 140, 40, "Big", true, false, 30.0f, juce::Colours::white);
    add (150, 60, 140, 15, "default height", false, false, 0.0f, juce::Colours::lightblue);
    // Selects the view added last, "default height", whose font height of 0 gives 14.
    views.back()->setSelected (true);

    juce::Image picture (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        // The inner scope ends the drawing context before the picture is saved.
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xFF303848));
        g.drawImageAt (snapshot (panel), 0, 0);
    }

    EXPECT_TRUE (savePng (picture, "label-views").existsAsFile());
}

} // namespace
} // namespace lumora::test
