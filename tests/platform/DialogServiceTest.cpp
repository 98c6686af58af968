/*
 * Exercises the dialog service installed behind platform::getDialogService(), mostly with a
 * scripted one that plays the user. A queued answer reaches the callback during the call itself;
 * without one the dialog waits until the test answers it. Questions, text prompts and forms wait
 * separately, and a DialogOwner withdraws its own waiting dialogs of all three kinds. The fixture
 * swaps the process-wide service before each test and puts the old one back afterwards. The last
 * test installs null instead and checks the logging fallback.
 */
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace
{
using platform::DialogIcon;
using platform::FormField;

/** Installs a scripted service for one test and puts back the previous one. */
class DialogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto service = std::make_unique<platform::ScriptedDialogService>();
        // The raw pointer is taken before the move, since the installed service is owned elsewhere
        // from then on.
        scripted = service.get();
        previous = platform::setDialogService (std::move (service));
    }

    // The returned scripted service is discarded and so destroyed here, which leaves the raw
    // pointer invalid.
    void TearDown() override { platform::setDialogService (std::move (previous)); }

    // Not owned. It is valid while the service made in SetUp stays installed, so a test that
    // replaces the service must stop using it.
    platform::ScriptedDialogService* scripted = nullptr;

private:
    std::unique_ptr<platform::DialogService> previous;
};

TEST_F (DialogServiceTest, QueuedAnswersReachTheCallers)
{
    // Answers are button indices and are used in the order queued: 0 is Yes for the first
    // question, 1 is No for the second.
    scripted->queueAnswer (0);
    scripted->queueAnswer (1);

    std::vector<bool> answers;
    platform::askYesNo (DialogIcon::question, "", "Really delete the selected effect?",
                        [&] (bool yes) { answers.push_back (yes); });
    platform::askYesNo (DialogIcon::question, "", "Overwrite preset 'A' with the current settings?",
                        [&] (bool yes) { answers.push_back (yes); });

    // Nothing has to be pumped or waited for: both callbacks ran before askYesNo returned.
    EXPECT_EQ (answers, (std::vector<bool>{true, false}));

    const auto& records = scripted->getRecords();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_TRUE (records[0].isQuestion);
    EXPECT_EQ (records[0].request.icon, DialogIcon::question);
    EXPECT_EQ (records[0].request.message, "Really delete the selected effect?");
    EXPECT_EQ (records[0].request.buttons, juce::StringArray ("Yes", "No"));
}

TEST_F (DialogServiceTest, UnansweredQuestionsWaitForTheTest)
{
    // -1 is no valid button index, so it shows that the callback has not run yet.
    int answer = -1;
    platform::getDialogService().askQuestion (
        {DialogIcon::question, "", "Really delete bank 'B' and all its presets?", {"No", "Yes, delete the bank"}},
        [&] (int buttonIndex) { answer = buttonIndex; });

    EXPECT_EQ (answer, -1);
    EXPECT_EQ (scripted->getNumPending(), 1);

    EXPECT_TRUE (scripted->answerPending (1));
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (scripted->getNumPending(), 0);
    // With nothing left waiting, the call reports false instead of answering a question twice.
    EXPECT_FALSE (scripted->answerPending (0));
}

TEST_F (DialogServiceTest, MessagesCloseAtOnce)
{
    bool closed = false;
    platform::showMessageBox (DialogIcon::warning, "Delete failed", "'a.png' is in use and cannot be deleted.",
                              [&] { closed = true; });

    // A message offers no choice, so it needs no queued answer and its callback runs during the
    // call.
    EXPECT_TRUE (closed);
    ASSERT_EQ (scripted->getRecords().size(), 1u);
    EXPECT_FALSE (scripted->getRecords()[0].isQuestion);
    EXPECT_EQ (scripted->getRecords()[0].request.title, "Delete failed");
}

TEST_F (DialogServiceTest, AnAnswerNamingNoButtonGivesTheLastButton)
{
    platform::ScopedLogCapture log;
    // A yes/no question has buttons 0 and 1, so 7 names neither. The service logs this and takes
    // the last button, which is No.
    scripted->queueAnswer (7);

    // Starts as true so that a callback that never ran would fail the check as well.
    bool answeredYes = true;
    platform::askYesNo (DialogIcon::question, "", "Proceed?", [&] (bool yes) { answeredYes = yes; });

    EXPECT_FALSE (answeredYes);
    EXPECT_TRUE (log.contains ("no button 7"));
}

TEST_F (DialogServiceTest, PromptsAnswerWithTextOrNothing)
{
    scripted->queueText ("Live");
    // An empty optional stands for a prompt closed without an answer, which differs from an empty
    // text.
    scripted->queueText (std::nullopt);

    std::vector<std::optional<juce::String>> answers;
    const auto ask = [&] (const juce::String& prompt)
    {
        platform::getDialogService().askText ({prompt, "", "", "Old"},
                                              [&] (std::optional<juce::String> text) { answers.push_back (text); });
    };

    // Two answers are queued for three prompts, so the third one finds none and stays pending.
    ask ("Enter the name of the new bank:");
    ask ("Enter the new name of the preset:");
    ask ("Enter the name of the new preset:");

    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (answers[0], juce::String ("Live"));
    EXPECT_FALSE (answers[1].has_value());

    // The third waits for the test.
    EXPECT_EQ (scripted->getNumPendingTexts(), 1);
    // An empty string still counts as an answer: the callback gets a text that is present but has
    // no characters.
    EXPECT_TRUE (scripted->answerPendingText (juce::String()));
    ASSERT_EQ (answers.size(), 3u);
    EXPECT_EQ (answers[2], juce::String());
    EXPECT_FALSE (scripted->answerPendingText ("again"));

    ASSERT_EQ (scripted->getPrompts().size(), 3u);
    EXPECT_EQ (scripted->getPrompts()[1].title, "Enter the new name of the preset:");
    EXPECT_EQ (scripted->getPrompts()[1].initialText, "Old");
}

/** The grid form of the device panel: a text field and two choices. */
platform::FormRequest gridForm()
{
    platform::FormRequest form;
    form.title = "Grid layout";
    // The starting values matter to the tests below: row size "3", and the first item of each
    // choice because no index is given.
    form.fields = {
        FormField::textField ("rowsize", "Row size", "3"),
        FormField::choiceField ("corner", "Start corner", {"Top left", "Top right", "Bottom left", "Bottom right"}),
        FormField::choiceField ("layout", "Direction",
                                {"Horizontal", "Horizontal zig-zag", "Vertical", "Vertical zig-zag"})};
    return form;
}

TEST_F (DialogServiceTest, FormsAnswerWithTheButtonAndTheFieldsAsLeft)
{
    std::vector<platform::FormAnswer> answers;
    const auto show = [&]
    { platform::getDialogService().showForm (gridForm(), [&] (const auto& a) { answers.push_back (a); }); };

    // The script names fields by id and choices by their item text. The corner is left out and
    // must keep its starting item.
    scripted->queueFormAnswer (0, {{"rowsize", "4"}, {"layout", "Vertical zig-zag"}});
    show();

    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].buttonIndex, 0);
    EXPECT_EQ (answers[0].getText ("rowsize"), "4");
    EXPECT_EQ (answers[0].getChoice ("corner"), 0);
    EXPECT_EQ (answers[0].getText ("corner"), "Top left");
    // "Vertical zig-zag" is the fourth item, so its index is 3. The answer offers both the index
    // and the text of a choice.
    EXPECT_EQ (answers[0].getChoice ("layout"), 3);
    EXPECT_EQ (answers[0].getText ("layout"), "Vertical zig-zag");
    // A text field has no choice index and gives -1, the same as an id the form does not have.
    EXPECT_EQ (answers[0].getChoice ("rowsize"), -1);
    EXPECT_EQ (answers[0].getChoice ("missing"), -1);
    EXPECT_EQ (answers[0].getText ("missing"), "");

    // The queued answer is used up, so the second form waits.
    show();
    EXPECT_EQ (scripted->getNumPendingForms(), 1);
    // Button 1 is Cancel, yet the answer still carries the fields as they were left.
    EXPECT_TRUE (scripted->answerPendingForm (1, {{"corner", "Bottom right"}}));
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (answers[1].buttonIndex, 1);
    EXPECT_EQ (answers[1].getChoice ("corner"), 3);
    EXPECT_EQ (scripted->getForms().size(), 2u);
    EXPECT_EQ (scripted->getForms()[0].buttons, juce::StringArray ("OK", "Cancel"));
}

TEST_F (DialogServiceTest, AFormScriptThatDoesNotFitCancelsTheForm)
{
    struct Case
    {
        int button;
        platform::ScriptedDialogService::FieldValues values;
        const char* logged;
    };

    // Each row breaks one rule: a button beyond OK and Cancel, an unknown field id, and an item
    // its choice does not offer.
    const Case cases[] = {
        {2, {}, "no button 2"},
        {0, {{"rows", "4"}}, "no field 'rows'"},
        {0, {{"rowsize", "5"}, {"corner", "Middle"}}, "no item 'Middle'"},
    };

    for (const auto& c : cases)
    {
        platform::ScopedLogCapture log;
        scripted->queueFormAnswer (c.button, c.values);

        platform::FormAnswer answer;
        answer.buttonIndex = -1;
        platform::getDialogService().showForm (gridForm(), [&] (const auto& a) { answer = a; });

        // The form ends as cancelled with its starting values. In the last case the valid row size
        // "5" came before the bad item and is dropped too: a script applies as a whole or not at
        // all.
        EXPECT_EQ (answer.buttonIndex, 1) << c.logged;
        EXPECT_EQ (answer.getText ("rowsize"), "3") << c.logged;
        EXPECT_EQ (answer.getChoice ("corner"), 0) << c.logged;
        EXPECT_TRUE (log.contains (c.logged)) << c.logged;
    }
}

TEST (FormField, AChoiceStartsOnAnItemItHas)
{
    const juce::StringArray items{"Horizontal", "Vertical", "Grid", "Circle"};

    EXPECT_EQ (FormField::choiceField ("layout", "", items, 2).text, "Grid");
    // An index past the end is held at the last item, here 9 to 3, and a negative one at the
    // first. An empty list gives 0, although no item stands behind it.
    EXPECT_EQ (FormField::choiceField ("layout", "", items, 9).choice, 3);
    EXPECT_EQ (FormField::choiceField ("layout", "", items, -1).choice, 0);
    EXPECT_EQ (FormField::choiceField ("layout", "", {}, 1).choice, 0);
}

TEST_F (DialogServiceTest, AGoneOwnerDropsItsWaitingDialogsUnanswered)
{
    int calls = 0;
    // Held by pointer so that the test can end the owner's life while its dialogs are still
    // waiting.
    auto owner = std::make_unique<platform::DialogOwner>();
    platform::DialogOwner other;

    platform::askYesNo (
        DialogIcon::question, "", "Really delete bank 'Live'?", [&] (bool) { ++calls; }, owner.get());
    platform::getDialogService().askText ({"Enter the name of the new bank:", "", "", "", owner.get()},
                                          [&] (auto) { ++calls; });
    auto form = gridForm();
    form.owner = owner.get();
    platform::getDialogService().showForm (form, [&] (const auto&) { ++calls; });

    // Another owner's question and one without an owner stay.
    int otherAnswer = -1;
    platform::askYesNo (
        DialogIcon::question, "", "Overwrite?", [&] (bool yes) { otherAnswer = yes ? 1 : 0; }, &other);
    platform::askYesNo (DialogIcon::question, "", "Proceed?", [&] (bool) {});

    // The count spans all kinds of dialog: one question, one text prompt and one form.
    EXPECT_EQ (owner->getNumOpen(), 3);
    EXPECT_EQ (other.getNumOpen(), 1);

    owner.reset();

    // The question of the other owner and the one without an owner remain.
    EXPECT_EQ (scripted->getNumPending(), 2);
    EXPECT_EQ (scripted->getNumPendingTexts(), 0);
    EXPECT_EQ (scripted->getNumPendingForms(), 0);
    EXPECT_FALSE (scripted->answerPendingText ("Live"));
    // The dropped dialogs must not call back, not even with a cancel, because such a callback may
    // use objects that went away with the owner.
    EXPECT_EQ (calls, 0);

    // The next answer goes to the other owner's question, which then is no longer open.
    EXPECT_TRUE (scripted->answerPending (0));
    EXPECT_EQ (otherAnswer, 1);
    EXPECT_EQ (other.getNumOpen(), 0);
}

TEST_F (DialogServiceTest, AnOwnerMayCloseItsDialogsAndOpenMore)
{
    platform::DialogOwner owner;
    std::vector<juce::String> answers;

    platform::getDialogService().askText ({"First", "", "", "", &owner},
                                          [&] (auto text) { answers.push_back (*text); });
    // Closing drops the prompt without running its callback, which relies on a text being present.
    // The owner itself stays usable for the next prompt.
    owner.closeAll();
    EXPECT_EQ (owner.getNumOpen(), 0);
    EXPECT_EQ (scripted->getNumPendingTexts(), 0);

    platform::getDialogService().askText ({"Second", "", "", "", &owner},
                                          [&] (auto text) { answers.push_back (*text); });
    EXPECT_EQ (owner.getNumOpen(), 1);
    EXPECT_TRUE (scripted->answerPendingText ("B"));
    EXPECT_EQ (answers, std::vector<juce::String>{"B"});
    EXPECT_EQ (owner.getNumOpen(), 0);
}

TEST_F (DialogServiceTest, AnOwnerOutlivingTheServiceClosesNothingOfIt)
{
    platform::DialogOwner owner;
    platform::askYesNo (
        DialogIcon::question, "", "Proceed?", [] (bool) { ADD_FAILURE(); }, &owner);

    // The test's service goes first; the owner's closing must not reach it.
    platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());
    // Replacing the service destroyed the old one, so the fixture's pointer would dangle.
    scripted = nullptr;
    owner.closeAll();
    EXPECT_EQ (owner.getNumOpen(), 0);
}

TEST (HeadlessDialogService, LogsAndDecidesNothing)
{
    // Passing null still leaves a working service to call: one that writes dialogs to the log.
    auto previous = platform::setDialogService (nullptr);
    platform::ScopedLogCapture log;

    bool closed = false;
    bool answered = false;
    platform::showMessageBox (DialogIcon::info, "USB Output", "This release supports exactly one USB-DMX output box",
                              [&] { closed = true; });
    platform::askYesNo (DialogIcon::question, "Old show detected", "Proceed?", [&] (bool) { answered = true; });
    platform::getDialogService().askText ({.title = "Enter the name of the new bank:"},
                                          [&] (auto) { answered = true; });
    platform::getDialogService().showForm (gridForm(), [&] (const auto&) { answered = true; });

    // A message can be taken as closed since it decides nothing. Questions, prompts and forms stay
    // unanswered, so no action goes ahead without a user.
    EXPECT_TRUE (closed);
    EXPECT_FALSE (answered);
    EXPECT_TRUE (log.contains ("This release supports exactly one USB-DMX output box"));
    EXPECT_TRUE (log.contains ("Proceed?"));
    EXPECT_TRUE (log.contains ("Enter the name of the new bank:"));
    EXPECT_TRUE (log.contains ("Grid layout"));

    // This test runs without the fixture and must put the previous service back itself.
    platform::setDialogService (std::move (previous));
}

} // namespace
