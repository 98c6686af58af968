#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/ScriptedDialogService.h"
#include "platform/gui/JuceDialogService.h"

#include <gtest/gtest.h>

namespace
{
using platform::DialogIcon;

/** Installs a scripted service for one test and puts back the previous one. */
class DialogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto service = std::make_unique<platform::ScriptedDialogService>();
        scripted = service.get();
        previous = platform::setDialogService (std::move (service));
    }

    void TearDown() override { platform::setDialogService (std::move (previous)); }

    platform::ScriptedDialogService* scripted = nullptr;

private:
    std::unique_ptr<platform::DialogService> previous;
};

TEST_F (DialogServiceTest, QueuedAnswersReachTheCallers)
{
    scripted->queueAnswer (0);
    scripted->queueAnswer (1);

    std::vector<bool> answers;
    platform::askYesNo (DialogIcon::question, "", "Really delete the selected effect?",
                        [&] (bool yes) { answers.push_back (yes); });
    platform::askYesNo (DialogIcon::question, "", "Overwrite preset 'A' with the current settings?",
                        [&] (bool yes) { answers.push_back (yes); });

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
    int answer = -1;
    platform::getDialogService().askQuestion (
        {DialogIcon::question, "", "Really delete bank 'B' and all its presets?", {"No", "Yes, delete the bank"}},
        [&] (int buttonIndex) { answer = buttonIndex; });

    EXPECT_EQ (answer, -1);
    EXPECT_EQ (scripted->getNumPending(), 1);

    EXPECT_TRUE (scripted->answerPending (1));
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (scripted->getNumPending(), 0);
    EXPECT_FALSE (scripted->answerPending (0));
}

TEST_F (DialogServiceTest, MessagesCloseAtOnce)
{
    bool closed = false;
    platform::showMessageBox (DialogIcon::warning, "Delete failed", "'a.png' is in use and cannot be deleted.",
                              [&] { closed = true; });

    EXPECT_TRUE (closed);
    ASSERT_EQ (scripted->getRecords().size(), 1u);
    EXPECT_FALSE (scripted->getRecords()[0].isQuestion);
    EXPECT_EQ (scripted->getRecords()[0].request.title, "Delete failed");
}

TEST_F (DialogServiceTest, AnAnswerNamingNoButtonGivesTheLastButton)
{
    platform::ScopedLogCapture log;
    scripted->queueAnswer (7);

    bool answeredYes = true;
    platform::askYesNo (DialogIcon::question, "", "Proceed?", [&] (bool yes) { answeredYes = yes; });

    EXPECT_FALSE (answeredYes);
    EXPECT_TRUE (log.contains ("no button 7"));
}

TEST (HeadlessDialogService, LogsAndDecidesNothing)
{
    auto previous = platform::setDialogService (nullptr);
    platform::ScopedLogCapture log;

    bool closed = false;
    bool answered = false;
    platform::showMessageBox (DialogIcon::info, "USB Output", "This release supports exactly one USB-DMX output box",
                              [&] { closed = true; });
    platform::askYesNo (DialogIcon::question, "Old show detected", "Proceed?", [&] (bool) { answered = true; });

    EXPECT_TRUE (closed);
    EXPECT_FALSE (answered);
    EXPECT_TRUE (log.contains ("This release supports exactly one USB-DMX output box"));
    EXPECT_TRUE (log.contains ("Proceed?"));

    platform::setDialogService (std::move (previous));
}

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
        EXPECT_EQ (platform::JuceDialogService::buttonIndexFromResult (c.result, c.numButtons), c.expected)
            << "result " << c.result << " of " << c.numButtons;
}

} // namespace
