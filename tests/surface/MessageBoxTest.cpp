// The message box: its geometry from the DIALOGBOX look, its background colours, and its answers by
// buttons, Return and Escape.

#include "surface/PluginKnobView.h"
#include "surface/PluginUserMessage.h"


#include "SurfaceTestSupport.h"
#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
/** Presses and releases a button of the box the way a click does. */
void pressButton (PluginKnobView& button)
{
    // The handlers are called directly and not through a window, so the press reaches a hidden
    // button too. The tests use that to show that a box already answered ignores further presses.
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    button.mouseDown (mouseAt (button, centre.x, centre.y));
    button.mouseUp (mouseAt (button, centre.x, centre.y));
}

// The design text is set before a test builds its box, because the box takes its sizes and colours
// from it. Boxes are locals of the tests, so they are gone before the parent and the callback they
// refer to.
class MessageBoxTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE (folders.isValid());
        setDesignText (builtInDesignText());
        parent.setSize (800, 600);
    }

    // The design text outlives the fixture object, so it is emptied here to keep it from reaching
    // the next test.
    void TearDown() override { setDesignText ({}); }

    juce::Component parent;
    std::vector<int> answers;
    // Holds this, so a box must not call it after the fixture is gone. The answers are kept in
    // order, which lets tests check both their number and their sequence.
    PluginUserMessage::AnswerCallback record = [this] (int answer) { answers.push_back (answer); };
};

TEST_F (MessageBoxTest, TheBuiltInLookGivesTheLayoutsGeometry)
{
    PluginUserMessage box (&parent);

    EXPECT_EQ (box.getParentComponent(), &parent);
    EXPECT_FALSE (box.isVisible());
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 790, 250));
    // The panel is centred: (790 - 316) / 2 = 237 and (250 - 187) / 2 = 31.5, cut to 31.
    EXPECT_EQ (box.getPanelBounds(), juce::Rectangle<int> (237, 31, 316, 187));

    struct Button
    {
        PluginKnobView& view;
        juce::Rectangle<int> bounds;
        const char* caption;
    };

    // The single OK is centred on x 395, the middle of the box. The question's pair spans 317 to
    // 473, which has the same middle. All three end 10 above the panel's bottom: 31 + 187 - 30 -
    // 10 = 178.
    const Button buttons[] = {
        {box.getOkButton(), {370, 178, 50, 30}, "OK"},
        {box.getQuestionOkButton(), {317, 178, 50, 30}, "OK"},
        {box.getCancelButton(), {423, 178, 50, 30}, "Cancel"},
    };

    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.view.getBounds(), b.bounds) << b.caption;
        EXPECT_EQ (b.view.getParentComponent(), &box);
        EXPECT_FALSE (b.view.isVisible());
        EXPECT_EQ (b.view.getLabel(), b.caption);
        EXPECT_EQ (b.view.getTag(), 4);
        EXPECT_EQ (b.view.getDrawStyle(), 2);
        EXPECT_EQ (b.view.getStyleColour(), juce::Colour (0xFF5060A0u));
        // The buttons stand for no parameter; a press reaches the box through the listener checked
        // below.
        EXPECT_EQ (b.view.getParam(), nullptr);
        EXPECT_EQ (b.view.getListener(), &box);
    }

    // The input field: hidden, (w/2 - panel w/3, h/2 - font, 2 panel w/3, 2 font).
    EXPECT_EQ (box.getInputField().getBounds(), juce::Rectangle<int> (395 - 105, 125 - 14, 210, 28));
    EXPECT_FALSE (box.getInputField().isVisible());

    // A one-line title is drawn in (247, 41, 296, 30); a title with a line break gets 3 lines of 14.
    box.showMessage ("Title", "Text");
    // The title is inset by 10 from the panel: 237 + 10, 31 + 10 and 316 - 20.
    EXPECT_EQ (box.getTitleBounds(), juce::Rectangle<int> (247, 41, 296, 30));
    box.showMessage ("Two\nlines", "Text");
    EXPECT_EQ (box.getTitleBounds(), juce::Rectangle<int> (247, 41, 296, 42));
}

TEST_F (MessageBoxTest, WithoutADialogBoxElementEveryValueTakesItsDefault)
{
    // An empty text, a root without the element, and XML that breaks off inside the element all
    // have to end in the same defaults.
    for (const auto* text : {"", "<ZARN4PREFS/>", "<ZARN4PREFS><DIALOGBOX"})
    {
        setDesignText (text);
        PluginUserMessage box (&parent);

        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 100, 50)) << text;
        // Centred in 100 × 50 as well: (100 - 90) / 2 = 5 and (50 - 45) / 2 = 2.5, cut to 2.
        EXPECT_EQ (box.getPanelBounds(), juce::Rectangle<int> (5, 2, 90, 45)) << text;
        EXPECT_EQ (box.getLook().fontSize, 14);
        // y = 2 + 45 - 18 - 10; x = 5 + 45 - 18
        EXPECT_EQ (box.getOkButton().getBounds(), juce::Rectangle<int> (32, 19, 36, 18)) << text;
        EXPECT_EQ (box.getOkButton().getStyleColour(), juce::Colour (0xFFFFFF00u));
    }
}

TEST_F (MessageBoxTest, TheBackgroundIsTheBoxColourWithTheGradientPanel)
{
    PluginUserMessage box (&parent);
    // Empty title and text keep letters away from the probed pixels. The OK button starts at x
    // 370, clear of the probes at x 300.
    box.showMessage ({}, {});
    const auto image = snapshot (box);
    savePng (image, "message-box-empty");

    // Outside the panel: the box's own fill, 0xC0000000.
    EXPECT_TRUE (pixelNear (image, 5, 5, juce::Colour (0xC0000000u)));
    EXPECT_TRUE (pixelNear (image, 780, 240, juce::Colour (0xC0000000u)));

    // Inside: a vertical gradient from light at y 0 to dark at y 250 of 0xFF6070B0 with f = 1 / 1.3.
    const double f = 1.0 / 1.3;
    const int base[3] = {0x60, 0x70, 0xB0};
    auto expectedAt = [&] (int y)
    {
        int channel[3];

        for (int i = 0; i < 3; ++i)
        {
            const int light = (int) (255.0 - (255 - base[i]) * f);
            // Cut to an integer after each of the two scalings: blue 176 becomes 135 and then 103,
            // where one cut at the end would give 104.
            const int dark = (int) ((int) (base[i] * f) * f);
            // For red 96, light is 132 and dark is 56, so y 125, half way down, expects 94.
            channel[i] = juce::roundToInt (light + (dark - light) * y / 250.0);
        }

        return juce::Colour ((juce::uint8) channel[0], (juce::uint8) channel[1], (juce::uint8) channel[2]);
    };

    for (int y : {40, 125, 160, 210})
        EXPECT_TRUE (pixelNear (image, 300, y, expectedAt (y), 3)) << "y " << y;

    // The corners are rounded by 30: the panel's corner pixel is the box's fill.
    EXPECT_TRUE (pixelNear (image, 238, 32, juce::Colour (0xC0000000u), 6));
}

TEST_F (MessageBoxTest, AMessageIsAnsweredByItsOkButtonAndHides)
{
    PluginUserMessage box (&parent);
    // Leaves a callback stored, so that the message which follows has to replace the question and
    // drop its callback.
    box.askQuestion ("Earlier", "question", record);
    box.showMessage ("Note", "Saved.");

    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getTitle(), "Note");
    EXPECT_EQ (box.getText(), "Saved.");
    EXPECT_TRUE (box.getOkButton().isVisible());
    EXPECT_FALSE (box.getQuestionOkButton().isVisible());
    EXPECT_FALSE (box.getCancelButton().isVisible());
    EXPECT_FALSE (box.getInputField().isVisible());
    // JUCE draws children in index order, so the last child is the one on top.
    EXPECT_EQ (parent.getIndexOfChildComponent (&box), parent.getNumChildComponents() - 1) << "in front";

    pressButton (box.getOkButton());
    EXPECT_FALSE (box.isVisible());
    EXPECT_TRUE (answers.empty()) << "a message calls nothing, not even an earlier question's callback";

    // A second press after the answer does nothing.
    pressButton (box.getOkButton());
    EXPECT_FALSE (box.isVisible());
    EXPECT_TRUE (answers.empty());
}

TEST_F (MessageBoxTest, AQuestionIsAnsweredByItsButtonsReturnAndEscape)
{
    PluginUserMessage box (&parent);

    struct Case
    {
        const char* how;
        std::function<void (PluginUserMessage&)> answer;
        int expected;
        bool takesText;
    };

    // OK and Return answer 1 and take over the input field's text; Cancel and Escape answer 0 and
    // leave the entered text as it was.
    const Case cases[] = {
        {"OK", [] (PluginUserMessage& b) { pressButton (b.getQuestionOkButton()); }, 1, true},
        {"Cancel", [] (PluginUserMessage& b) { pressButton (b.getCancelButton()); }, 0, false},
        {"Return",
         [] (PluginUserMessage& b) { EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); }, 1,
         true},
        {"Escape",
         [] (PluginUserMessage& b) { EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, 0,
         false},
    };

    int round = 0;

    for (const auto& c : cases)
    {
        answers.clear();
        const auto before = box.getEnteredText();
        // The text differs per round, so an old one cannot pass for a new one: round 1 enters
        // "Live 1", round 2 is cancelled and keeps it, round 3 enters "Live 3" and round 4 keeps
        // that. askQuestion must leave the field's text alone.
        box.getInputField().setText ("Live " + juce::String (++round));
        box.askQuestion ("Delete bank?", "Bank \"Live\" will be deleted.", record);

        EXPECT_TRUE (box.isVisible()) << c.how;
        EXPECT_FALSE (box.getOkButton().isVisible()) << c.how;
        EXPECT_TRUE (box.getQuestionOkButton().isVisible()) << c.how;
        EXPECT_TRUE (box.getCancelButton().isVisible()) << c.how;

        c.answer (box);
        EXPECT_FALSE (box.isVisible()) << c.how;
        EXPECT_EQ (answers, std::vector<int>{c.expected}) << c.how;
        EXPECT_EQ (box.getEnteredText(), c.takesText ? "Live " + juce::String (round) : before) << c.how;

        // Hidden, nothing answers any more: neither the buttons nor the keys.
        pressButton (box.getQuestionOkButton());
        pressButton (box.getCancelButton());
        // Returning false lets JUCE offer the key to other components, which a hidden box must not
        // prevent.
        EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << c.how;
        EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << c.how;
        EXPECT_EQ (answers.size(), 1u) << c.how;
    }

    // Other keys are not taken, and other sources answer nothing.
    box.askQuestion ("Q", "T", record);
    answers.clear();
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('x')));
    juce::Component stranger;
    // The box tells its buttons apart by the component passed in, so a component that is none of
    // them must neither answer nor hide it.
    box.valueChanged (&stranger);
    EXPECT_TRUE (box.isVisible());
    EXPECT_TRUE (answers.empty());
}

TEST_F (MessageBoxTest, AnAnswerMayAskTheNextQuestion)
{
    PluginUserMessage box (&parent);
    // The callback asks again while the box is still delivering the first answer. The box
    // therefore has to hide before it calls; hiding afterwards would close the second question.
    box.askQuestion ("First", "?",
                     [&] (int answer)
                     {
                         answers.push_back (answer);
                         box.askQuestion ("Second", "?", record);
                     });

    pressButton (box.getQuestionOkButton());
    EXPECT_TRUE (box.isVisible()) << "the second question is showing";
    EXPECT_EQ (box.getTitle(), "Second");

    pressButton (box.getCancelButton());
    EXPECT_FALSE (box.isVisible());
    // 1 comes from the first question's OK and 0 from the second one's Cancel, so each answer went
    // to the callback of its own question.
    EXPECT_EQ (answers, (std::vector<int>{1, 0}));
}

} // namespace
} // namespace lumora::test
