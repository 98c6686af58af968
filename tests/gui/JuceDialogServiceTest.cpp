// The dialog service's JUCE alert windows under Xvfb: messages, questions, text prompts and forms,
// answered with the keys a person would press, and closed with the view that opened them.

#include "gui/JuceDialogService.h"
#include "gui/GuiDialogService.h"
#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
using platform::DialogIcon;
using platform::FormField;

/** A view that opens dialogs: their owner, shown over it. */
class OwnerView final : public juce::Component
{
public:
    OwnerView() { setName ("Preset panel"); }

    // A member, so it is destroyed together with the view; that is what closes the view's open
    // dialogs.
    gui::ComponentDialogOwner dialogs{*this};
};

class JuceDialogServiceTest : public GuiTest
{
protected:
    /** The alert window on top, if one is. */
    static juce::AlertWindow* topAlert()
    {
        // Null both when nothing is modal and when the modal component is not an alert window.
        // With several alerts open this gives only the newest.
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Runs the message loop until no alert window is on top any more. */
    static bool waitUntilClosed()
    {
        // The answer can arrive before the window has gone. A test that opens another alert waits
        // here first, so that topAlert() cannot return the old one.
        return runMessageLoopUntil ([] { return topAlert() == nullptr; });
    }

    gui::JuceDialogService service;
};

// Results count the buttons from 1, except that the last one returns 0: of three buttons, 2 gives
// index 1 and 0 gives index 2. A result outside the range, such as 5 or -1 of two, counts as the
// last button, index 1. The mapping is static and needs no window, hence no fixture.
TEST (JuceDialogService, AlertWindowResultsBecomeButtonIndices)
{
    struct Case
    {
        int result;
        int numButtons;
        int expected;
    };

    // JUCE's alert windows: one button returns 0; two return 1, 0; three return 1, 2, 0;
    // Escape returns 0.
    const Case cases[] = {
        {0, 1, 0}, {1, 2, 0}, {0, 2, 1}, {1, 3, 0}, {2, 3, 1}, {0, 3, 2}, {5, 2, 1}, {-1, 2, 1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (gui::JuceDialogService::buttonIndexFromResult (c.result, c.numButtons), c.expected)
            << "result " << c.result << " of " << c.numButtons;
}

TEST_F (JuceDialogServiceTest, APromptOverItsViewTakesTheTypedNameOnReturn)
{
    OwnerView view;
    ASSERT_TRUE (showOnDesktop (view, {400, 300, 600, 400}));

    // The outer optional tells whether the callback ran, the inner one whether a text was given. A
    // cancelled prompt therefore has a value, and that value is nullopt.
    std::optional<std::optional<juce::String>> answer;
    service.askText ({.title = "Enter the new name of the bank:", .initialText = "Live", .owner = &view.dialogs},
                     [&] (std::optional<juce::String> text) { answer = text; });

    // Read without running the message loop in between, so the alert must already be modal when
    // askText() returns.
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (waitUntilShown (*alert));
    EXPECT_EQ (alert->getName(), "Enter the new name of the bank:");

    // Centred over the view that asked.
    EXPECT_LE (alert->getScreenBounds().getCentre().getDistanceFrom (view.getScreenBounds().getCentre()), 2)
        << alert->getScreenBounds().toString();

    // The field "Name" has the focus with its text selected, so typing replaces the old name.
    auto* field = alert->getTextEditor ("Name");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_EQ (field->getText(), "Live");

    typeText (*alert, "Stage 2");
    EXPECT_EQ (field->getText(), "Stage 2");
    // Taken before Return is pressed, since the window closes after that and the alert and field
    // pointers must not be used any more.
    savePng (snapshot (*alert), "text-prompt");

    EXPECT_TRUE (pressKey (*alert, juce::KeyPress (juce::KeyPress::returnKey)));
    // The key press being used does not mean that the answer is there yet; the callback may need
    // the message loop.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, juce::String ("Stage 2"));
    EXPECT_TRUE (waitUntilClosed());
}

TEST_F (JuceDialogServiceTest, RealKeysAnswerAPromptAndEscapeCancelsIt)
{
    struct Case
    {
        std::vector<const char*> keys;
        std::optional<juce::String> expected;
    };

    // Escape throws away the typed "bar" and gives nullopt, while Return on an untouched field
    // gives an empty string. A caller can thus tell a cancelled prompt from an empty name.
    const Case cases[] = {
        {{"b", "a", "r", "Return"}, juce::String ("bar")},
        {{"b", "a", "r", "Escape"}, std::nullopt},
        {{"Return"}, juce::String()}, // an empty name is the caller's to refuse
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys.back());
        std::optional<std::optional<juce::String>> answer;
        service.askText ({.title = "Enter the name of the new preset:"}, [&] (auto text) { answer = text; });

        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_TRUE (waitUntilShown (*alert));

        for (auto* key : c.keys)
            ASSERT_TRUE (realKey (key)) << key;

        ASSERT_TRUE (runMessageLoopUntil ([&] { return answer.has_value(); }));
        EXPECT_EQ (*answer, c.expected);
        EXPECT_TRUE (waitUntilClosed());
    }
}

TEST_F (JuceDialogServiceTest, AFormAnswersWithItsFieldsAndTheButton)
{
    platform::FormRequest form;
    form.title = "Grid layout";
    // The trailing 1 preselects "Horizontal zig-zag", counted from 0. The corner field names no
    // choice and starts at its first, "Top left".
    form.fields = {
        FormField::textField ("rowsize", "Row size", "3"),
        FormField::choiceField ("corner", "Start corner", {"Top left", "Top right", "Bottom left", "Bottom right"}),
        FormField::choiceField ("layout", "Direction",
                                {"Horizontal", "Horizontal zig-zag", "Vertical", "Vertical zig-zag"}, 1)};

    struct Case
    {
        juce::KeyPress key;
        int expectedButton;
    };

    // The form names no buttons of its own, so this also checks the default pair: Return gives
    // button 0 and Escape button 1.
    for (const auto& c :
         {Case{juce::KeyPress (juce::KeyPress::returnKey), 0}, Case{juce::KeyPress (juce::KeyPress::escapeKey), 1}})
    {
        SCOPED_TRACE (c.key.getTextDescription());
        std::optional<platform::FormAnswer> answer;
        // Both rounds pass the same request, so the second must start from the original values
        // again and not from what was entered in the first.
        service.showForm (form, [&] (const platform::FormAnswer& a) { answer = a; });

        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_TRUE (waitUntilShown (*alert));

        // The fields as asked, the first text field with the focus.
        ASSERT_NE (alert->getTextEditor ("rowsize"), nullptr);
        EXPECT_TRUE (alert->getTextEditor ("rowsize")->hasKeyboardFocus (false));
        ASSERT_NE (alert->getComboBoxComponent ("corner"), nullptr);
        EXPECT_EQ (alert->getComboBoxComponent ("corner")->getText(), "Top left");
        EXPECT_EQ (alert->getComboBoxComponent ("layout")->getText(), "Horizontal zig-zag");

        // One picture is enough, and it is taken before the fields are changed.
        if (c.expectedButton == 0)
            savePng (snapshot (*alert), "form");

        typeText (*alert, "5");
        // An index from 0, not one of JUCE's item ids, which cannot be 0: index 3 is "Bottom
        // right", as the answer reports below.
        alert->getComboBoxComponent ("corner")->setSelectedItemIndex (3);
        pressKey (*alert, c.key);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return answer.has_value(); }));
        EXPECT_EQ (answer->buttonIndex, c.expectedButton);
        // The entered values come back with button 1 too. A caller must look at the button index
        // before it uses them.
        EXPECT_EQ (answer->getText ("rowsize"), "5");
        EXPECT_EQ (answer->getChoice ("corner"), 3);
        EXPECT_EQ (answer->getText ("corner"), "Bottom right");
        EXPECT_EQ (answer->getChoice ("layout"), 1);
        EXPECT_TRUE (waitUntilClosed());
    }
}

TEST_F (JuceDialogServiceTest, QuestionsAndMessagesAnswerTheirKeys)
{
    // No button has the index -1, so a value of 0 or more means that the callback ran.
    int answer = -1;
    platform::DialogRequest question{
        DialogIcon::question, "", "Really delete bank 'Live' and all its presets?", {"Yes", "No"}};

    for (const auto& [key, expected] :
         {std::pair (juce::KeyPress::returnKey, 0), std::pair (juce::KeyPress::escapeKey, 1)})
    {
        // Without this reset the second round would see the 0 left by the first and stop waiting
        // at once.
        answer = -1;
        service.askQuestion (question, [&] (int button) { answer = button; });
        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        ASSERT_TRUE (waitUntilShown (*alert));
        pressKey (*alert, juce::KeyPress (key));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return answer >= 0; }));
        EXPECT_EQ (answer, expected);
        EXPECT_TRUE (waitUntilClosed());
    }

    int closed = 0;
    service.showMessage ({DialogIcon::warning, "Error", "Name cannot be empty!", {"OK"}}, [&] { ++closed; });
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (waitUntilShown (*alert));
    pressKey (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return closed > 0; }));
    // Time for a second callback to arrive, so that the count shows the message closed exactly
    // once.
    runMessageLoop (100);
    EXPECT_EQ (closed, 1);
}

TEST_F (JuceDialogServiceTest, ADestroyedViewClosesItsDialogsUnanswered)
{
    // On the heap, so that the view can be destroyed in the middle of the test while its dialogs
    // are open.
    auto view = std::make_unique<OwnerView>();
    ASSERT_TRUE (showOnDesktop (*view, {400, 300, 600, 400}));

    int calls = 0;
    int otherAnswer = -1;

    // Another window's question stays.
    service.askQuestion ({DialogIcon::question, "", "Proceed?", {"Yes", "No"}}, [&] (int b) { otherAnswer = b; });
    // A SafePointer turns null when its component is deleted, so it can be compared after the view
    // has gone. Each alert is picked up right after its call, while it is still the top one.
    juce::Component::SafePointer<juce::AlertWindow> other (topAlert());

    service.showMessage ({DialogIcon::warning, "", "Select something in the list first.", {}, &view->dialogs},
                         [&] { ++calls; });
    juce::Component::SafePointer<juce::AlertWindow> message (topAlert());
    service.askText ({.title = "Enter the name of the new bank:", .owner = &view->dialogs}, [&] (auto) { ++calls; });
    juce::Component::SafePointer<juce::AlertWindow> prompt (topAlert());

    ASSERT_NE (other, nullptr);
    ASSERT_NE (message, nullptr);
    ASSERT_NE (prompt, nullptr);
    ASSERT_TRUE (waitUntilShown (*prompt));
    // Only the message and the prompt count; the question was asked without an owner.
    EXPECT_EQ (view->dialogs.getNumOpen(), 2);

    view.reset();

    // Gone at once, and their callbacks never run.
    EXPECT_EQ (message, nullptr);
    EXPECT_EQ (prompt, nullptr);
    EXPECT_NE (other, nullptr);
    // Runs the loop with the view gone, so that a callback still queued would be counted.
    runMessageLoop (300);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (otherAnswer, -1);

    // With the two alerts above it gone, the question is the modal one again and can still be
    // answered: Escape gives "No", index 1.
    ASSERT_EQ (topAlert(), other.getComponent());
    pressKey (*other, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return otherAnswer >= 0; }));
    EXPECT_EQ (otherAnswer, 1);
}

} // namespace
} // namespace lumora::test
